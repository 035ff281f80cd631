#include "ui/VizoSection.h"

namespace vizo::ui {

bool TVizoSection::Read(forms::TIniFile& ini, const std::string& key, bool def) {
  return ini.ReadBool(kVizoSection, key, def);
}
int32_t TVizoSection::Read(forms::TIniFile& ini, const std::string& key, int32_t def) {
  return ini.ReadInteger(kVizoSection, key, def);
}
std::string TVizoSection::Read(forms::TIniFile& ini, const std::string& key, const std::string& def) {
  return ini.ReadString(kVizoSection, key, def);
}
void TVizoSection::Write(forms::TIniFile& ini, const std::string& key, bool value) {
  ini.WriteBool(kVizoSection, key, value);
}
void TVizoSection::Write(forms::TIniFile& ini, const std::string& key, int32_t value) {
  ini.WriteInteger(kVizoSection, key, value);
}
void TVizoSection::Write(forms::TIniFile& ini, const std::string& key, const std::string& value) {
  ini.WriteString(kVizoSection, key, value);
}

void TVizoSection::Load(forms::TIniFile& ini) {
  for (const Option& o : options_) {
    if (!ini.ValueExists(kVizoSection, o.key)) continue;
    kept_ = true;
    o.load(ini, o.key);
  }
}

void TVizoSection::Save(forms::TIniFile& ini) const {
  if (!kept_) return;
  for (const Option& o : options_) o.save(ini, o.key);
}

}  // namespace vizo::ui
