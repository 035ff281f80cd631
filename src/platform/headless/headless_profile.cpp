// Headless settings store: Platform::ReadProfileString, WriteProfileString,
// BeginProfileUpdate, EndProfileUpdate, ProfileLocation and ProfileError, on
// files kept in ProfileDirectory().
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "platform/headless/Headless.h"
#include "platform/profile/ProfileFile.h"

namespace vizo::platform {
namespace {

// The file must be a plain name inside the folder: nothing that could point
// the store somewhere else (separators, a drive, "..").
std::optional<std::filesystem::path> ProfilePath(const std::string& folder, const std::string& file) {
  // For a refused name no path comes back, and the store then reads nothing and fails a write; "."
  // is refused because it names the folder itself.
  if (folder.empty() || file.empty() || file == ".") return std::nullopt;
  // The length 4 is given so that the NUL counts as one of the characters instead of ending the
  // literal. Two dots are refused anywhere, so "a..b" fails too.
  if (file.find_first_of(std::string_view("/\\:\0", 4)) != file.npos || file.find("..") != file.npos)
    return std::nullopt;
  return PathFromUtf8(folder) / PathFromUtf8(file);
}

}  // namespace

std::optional<std::string> HeadlessPlatform::ReadProfileString(const std::string& file,
                                                               const std::string& section,
                                                               const std::string& key) {
  // The store is made on first use and then kept, since it holds the open updates and the last
  // error between calls.
  if (!profiles_) profiles_ = std::make_unique<ProfileFileStore>();
  return profiles_->Read(ProfilePath(profileDir_, file), section, key);
}

bool HeadlessPlatform::WriteProfileString(const std::string& file, const std::string& section,
                                          const std::string& key, const std::string& value) {
  if (!profiles_) profiles_ = std::make_unique<ProfileFileStore>();
  if (!refusedKey_.empty() && key == refusedKey_) {
    // Only the error text changes: neither the file nor an open update sees the value.
    profiles_->Refuse(ENOSPC);  // as a full disk would
    return false;
  }
  return profiles_->Write(ProfilePath(profileDir_, file), section, key, value);
}

void HeadlessPlatform::BeginProfileUpdate(const std::string& file) {
  if (!profiles_) profiles_ = std::make_unique<ProfileFileStore>();
  // Until EndProfileUpdate, writes to this file gather in memory and reads see them; the file is
  // loaded for the update at the first write.
  profiles_->BeginUpdate(ProfilePath(profileDir_, file));
}

bool HeadlessPlatform::EndProfileUpdate(const std::string& file) {
  // Without a store no update was begun, so there is nothing to commit.
  if (!profiles_) return true;
  return profiles_->EndUpdate(ProfilePath(profileDir_, file));
}

std::string HeadlessPlatform::ProfileLocation(const std::string& file) {
  const auto path = ProfilePath(profileDir_, file);
  if (!path) return file;
  const std::u8string text = path->u8string();
  return std::string(text.begin(), text.end());
}

std::string HeadlessPlatform::ProfileError() { return profiles_ ? profiles_->Error() : std::string(); }

}  // namespace vizo::platform
