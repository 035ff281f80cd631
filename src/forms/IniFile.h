// The form framework's settings-file object: named values in sections of one
// settings file, through the platform's profile-string store.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace vizo::forms {

// A write that the store refused.
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Integer text as the settings file holds it: decimal with leading blanks
// and at most one sign, or, without a sign, a 32-bit pattern of one to eight
// hexadecimal digits after "$", "x", "X", "0x" or "0X" ("$FFFFFFFF" is -1);
// leading blanks are allowed before the hexadecimal forms too. Anything else
// (empty text, trailing characters, a decimal beyond the signed 32-bit range)
// is false with value untouched.
bool ParseInt32(std::string_view text, int32_t& value);

// Creating and destroying it touch no file. Every read and every write is one
// call of the store and reaches the file at once; nothing is buffered.
class TIniFile {
 public:
  TIniFile(platform::Platform& platform, std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // Whether the file holds key in section (with any value, the empty one too).
  bool ValueExists(const std::string& section, const std::string& key);
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
  // def when the key is missing or its text is no integer.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
  // Read as an integer with the default 1 or 0; any non-zero value is true.
  bool ReadBool(const std::string& section, const std::string& key, bool def);

  // Each throws EIniFileException "Unable to write to <file>" when the store
  // refuses the write: the file where the user can find it, and the system's
  // reason on a second line.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Decimal, with "-" for negative values.
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  // "1" or "0".
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  friend class TIniUpdate;
  [[noreturn]] void Refused();
  platform::Platform& platform_;
  std::string fileName_;
};

// The writes of an ini file from its making to Commit are one update of the
// file (Platform::BeginProfileUpdate): a second program saving at the same
// moment waits, and the file never holds a mix of the two. Destroyed without
// Commit (a write failed), it still puts the writes before the failure into
// the file, as plain writes would have, and reports nothing more.
class TIniUpdate {
 public:
  explicit TIniUpdate(TIniFile& ini);
  ~TIniUpdate();
  TIniUpdate(const TIniUpdate&) = delete;
  TIniUpdate& operator=(const TIniUpdate&) = delete;
  // Throws EIniFileException as a refused write does.
  void Commit();

 private:
  TIniFile& ini_;
  bool open_ = true;
};

}  // namespace vizo::forms
