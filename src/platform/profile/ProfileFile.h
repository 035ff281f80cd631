// The settings-file store of the backends that have no profile functions of
// their own: the Windows profile-file format and lookup rules on a full path,
// in plain C++, so that a file written here reads the same on Windows.
//
// Format: "[section]" lines open sections; "key=value" lines inside them hold
// the values. Section and key names match without regard to ASCII letter case;
// spaces and tabs around names and values do not count; the first of duplicate
// sections, and within it the first of duplicate keys, is the one read and
// written. Comment lines (";") and lines without "=" are kept and ignored. A
// value enclosed in one matching pair of '"' or '\'' reads without them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vizo::platform {

// A larger file is not ours: it reads as holding none of our keys and is
// never loaded whole to be rewritten.
inline constexpr std::uintmax_t kMaxProfileFileSize = 16u * 1024u * 1024u;

// A path from UTF-8 text, on every system.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The value of key in section, or nullopt when the file, the section or the
// key is missing, or the file cannot be read or is too large. Never creates
// anything.
std::optional<std::string> ReadProfileKey(const std::filesystem::path& file, std::string_view section,
                                          std::string_view key);

// Sets key=value in section: in place of the key's line when it exists, after
// the section's last key line when only the section exists, in a new section
// at the end otherwise; every other byte of the file stays as it was. New
// lines take the file's line end (CR LF for a new file). Creates the file and
// its folder when missing. The new file replaces the old one whole (temporary
// file, flushed to disk, then renamed), so a failure leaves the old file as it
// was. False when the write is refused: a read-only or too large file,
// something else than a file at the path, a name or value that the format
// cannot hold (line breaks, "=" or a leading ";" or "[" in a key, "]" in a
// section, empty names), or any failure of the system.
// why, when given, receives the system's reason for a refusal (one line, may
// be empty).
bool WriteProfileKey(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     std::string_view value, std::string* why = nullptr);

// The writes of one save, put into the file as one replacement: a second
// process saving at the same moment cannot mix its values into ours. The
// first write takes a lock on the file's folder (POSIX systems), which
// the same update of another process waits for (at most a few seconds, then
// it goes on without), and reads the file as it is then; every write checks
// and applies its key as WriteProfileKey would, in memory; Commit replaces the
// file whole. Destroying it releases the lock and writes nothing.
class ProfileUpdate {
 public:
  explicit ProfileUpdate(std::filesystem::path file);
  ~ProfileUpdate();
  ProfileUpdate(const ProfileUpdate&) = delete;
  ProfileUpdate& operator=(const ProfileUpdate&) = delete;

  // The value as the update has it so far (ReadProfileKey before any write).
  std::optional<std::string> Read(std::string_view section, std::string_view key);
  // False (why filled) when WriteProfileKey would refuse it; the update then
  // holds the writes before it.
  bool Write(std::string_view section, std::string_view key, std::string_view value, std::string* why = nullptr);
  // Puts what was written into the file; true when nothing was. False (why
  // filled) when the file could not be replaced: it is then as it was.
  bool Commit(std::string* why = nullptr);

 private:
  bool Open(std::string* why);
  void Unlock();

  std::filesystem::path file_;
  std::filesystem::path target_;  // the file behind a link
  bool opened_ = false;
  bool changed_ = false;
  std::string text_;
  std::optional<std::filesystem::perms> keep_;
  intptr_t lock_ = -1;  // the locked folder's descriptor
};

// A backend's settings store on these files: the updates in progress, by
// path, and the reason of the last refusal. A path of nullopt is refused.
class ProfileFileStore {
 public:
  std::optional<std::string> Read(const std::optional<std::filesystem::path>& file, std::string_view section,
                                  std::string_view key);
  bool Write(const std::optional<std::filesystem::path>& file, std::string_view section, std::string_view key,
             std::string_view value);
  void BeginUpdate(const std::optional<std::filesystem::path>& file);
  bool EndUpdate(const std::optional<std::filesystem::path>& file);
  const std::string& Error() const { return error_; }
  // Records a refusal the caller made itself, with the system's words for err.
  void Refuse(int err);

 private:
  std::map<std::filesystem::path, std::unique_ptr<ProfileUpdate>> updates_;
  std::string error_;
};

}  // namespace vizo::platform
