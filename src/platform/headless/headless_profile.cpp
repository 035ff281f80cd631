// Headless settings store: Platform::ReadProfileString and WriteProfileString,
// on files kept in ProfileDirectory().
#include <filesystem>
#include <string_view>

#include "platform/headless/Headless.h"
#include "platform/profile/ProfileFile.h"

namespace vizo::platform {
namespace {

// The file must be a plain name inside the folder: nothing that could point
// the store somewhere else (separators, a drive, "..").
std::optional<std::filesystem::path> ProfilePath(const std::string& folder, const std::string& file) {
  if (folder.empty() || file.empty() || file == ".") return std::nullopt;
  if (file.find_first_of(std::string_view("/\\:\0", 4)) != file.npos || file.find("..") != file.npos)
    return std::nullopt;
  return PathFromUtf8(folder) / PathFromUtf8(file);
}

}  // namespace

std::optional<std::string> HeadlessPlatform::ReadProfileString(const std::string& file,
                                                               const std::string& section,
                                                               const std::string& key) {
  const auto path = ProfilePath(profileDir_, file);
  if (!path) return std::nullopt;
  return ReadProfileKey(*path, section, key);
}

bool HeadlessPlatform::WriteProfileString(const std::string& file, const std::string& section,
                                          const std::string& key, const std::string& value) {
  if (!refusedKey_.empty() && key == refusedKey_) return false;
  const auto path = ProfilePath(profileDir_, file);
  return path && WriteProfileKey(*path, section, key, value);
}

}  // namespace vizo::platform
