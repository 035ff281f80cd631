/*
 * Stores typed settings as text in the platform's profile store, one store call per read or write.
 * Integer reads pass the text through ParseInt32, and boolean reads go through the integer ones.
 * Integer and boolean writes end in WriteString, which throws through Refused when the store
 * reports failure. A TIniUpdate brackets a run of writes: its constructor begins the update, and
 * Commit or else the destructor ends it.
 */
#include "forms/IniFile.h"

#include <utility>

namespace vizo::forms {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseInt32(std::string_view text, int32_t& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);

  size_t prefix = 0;
  if (text.starts_with("0x") || text.starts_with("0X"))
    prefix = 2;
  else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
    prefix = 1;
  if (prefix > 0) {
    const std::string_view digits = text.substr(prefix);
    // Eight digits fill the 32 bits exactly, so the shift below drops none; a bare prefix such as
    // "$" fails here.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t bits = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      bits = bits << 4 | static_cast<uint32_t>(d);
    }
    // The pattern is taken as two's complement: "$FFFFFFFE" gives -2.
    value = static_cast<int32_t>(bits);
    return true;
  }

  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  constexpr int64_t kLimit = int64_t{1} << 31;  // magnitude of the most negative value
  int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Checking after every digit keeps the next multiplication far inside 64 bits, however long
    // the text is.
    if (magnitude > kLimit) return false;
  }
  // 2147483648 passes the loop for the sake of "-2147483648"; without the minus it is out of
  // range.
  if (!negative && magnitude == kLimit) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

TIniFile::TIniFile(platform::Platform& platform, std::string fileName)
    : platform_(platform), fileName_(std::move(fileName)) {}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) {
  return platform_.ReadProfileString(fileName_, section, key).has_value();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) {
  return platform_.ReadProfileString(fileName_, section, key).value_or(def);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
  const auto text = platform_.ReadProfileString(fileName_, section, key);
  int32_t value = def;
  if (text && ParseInt32(*text, value)) return value;
  return def;
}

// Text that is no integer, such as "yes", gives def rather than false.
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (!platform_.WriteProfileString(fileName_, section, key, value)) Refused();
}

void TIniFile::Refused() {
  std::string text = "Unable to write to " + platform_.ProfileLocation(fileName_);
  // The second line's full stop comes with the error box.
  if (const std::string why = platform_.ProfileError(); !why.empty()) text += ".\n" + why;
  throw EIniFileException(text);
}

TIniUpdate::TIniUpdate(TIniFile& ini) : ini_(ini) { ini_.platform_.BeginProfileUpdate(ini_.fileName_); }

TIniUpdate::~TIniUpdate() {
  // The result is dropped because a destructor may be running during unwinding, where a second
  // exception would end the program.
  if (open_) ini_.platform_.EndProfileUpdate(ini_.fileName_);
}

void TIniUpdate::Commit() {
  // Cleared before the call, so that when Refused throws, the destructor does not end the same
  // update twice.
  open_ = false;
  if (!ini_.platform_.EndProfileUpdate(ini_.fileName_)) ini_.Refused();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace vizo::forms
