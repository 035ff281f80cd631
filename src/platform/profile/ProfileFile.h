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
bool WriteProfileKey(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     std::string_view value);

}  // namespace vizo::platform
