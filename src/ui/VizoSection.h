// The settings file's own section of this program, "[Vizo]": the options
// that came after the fourteen keys of "Window" and "State". A file that has
// never held one of them is written back exactly as before: the section is
// written only once the user has changed one of its options, or when the file
// already has it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/IniFile.h"

namespace vizo::ui {

inline constexpr const char* kVizoSection = "Vizo";

class TVizoSection {
 public:
  // Each option is one key of type bool ("1"/"0"), int32_t or std::string,
  // read into and written from the window through the two functions; a key
  // missing from the file, or one whose text cannot be read, leaves the
  // option as the window has it. Keys are written in the order they are added.
  template <class T>
  void Add(std::string key, std::function<T()> get, std::function<void(T)> set) {
    options_.push_back({std::move(key),
                        [get, set](forms::TIniFile& ini, const std::string& k) { set(Read(ini, k, get())); },
                        [get](forms::TIniFile& ini, const std::string& k) { Write(ini, k, get()); }});
  }

  // Applies every stored option; the section is kept when the file holds any
  // of its keys.
  void Load(forms::TIniFile& ini);
  // Writes every option when the section is kept; otherwise touches nothing.
  // A refused write throws as the file's other writes do.
  void Save(forms::TIniFile& ini) const;

  // An option was changed by the user: the section is written from now on.
  void Changed() { kept_ = true; }
  bool Kept() const { return kept_; }

 private:
  static bool Read(forms::TIniFile& ini, const std::string& key, bool def);
  static int32_t Read(forms::TIniFile& ini, const std::string& key, int32_t def);
  static std::string Read(forms::TIniFile& ini, const std::string& key, const std::string& def);
  static void Write(forms::TIniFile& ini, const std::string& key, bool value);
  static void Write(forms::TIniFile& ini, const std::string& key, int32_t value);
  static void Write(forms::TIniFile& ini, const std::string& key, const std::string& value);

  struct Option {
    std::string key;
    std::function<void(forms::TIniFile&, const std::string&)> load;
    std::function<void(forms::TIniFile&, const std::string&)> save;
  };
  std::vector<Option> options_;
  bool kept_ = false;
};

}  // namespace vizo::ui
