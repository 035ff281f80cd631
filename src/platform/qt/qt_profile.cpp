// Qt settings store: Platform::ReadProfileString and WriteProfileString, on
// files in $XDG_CONFIG_HOME/Vizo (default ~/.config/Vizo), folder made on the
// first write.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/profile/ProfileFile.h"
#include "platform/qt/qt_internal.h"

namespace vizo::platform {
namespace {

std::optional<std::string> ConfigHome() {
  // Relative values are to be ignored: they would depend on the current folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return std::nullopt;
  return std::string(home) + "/.config";
}

}  // namespace

std::optional<std::string> QtProfilePath(const std::string& file) {
  // A plain name inside the folder: nothing that could point elsewhere.
  if (file.empty() || file == "." || file.find_first_of(std::string_view("/\\\0", 3)) != file.npos ||
      file.find("..") != file.npos) {
    return std::nullopt;
  }
  const auto home = ConfigHome();
  if (!home) return std::nullopt;
  return *home + "/Vizo/" + file;
}

namespace {

std::optional<std::filesystem::path> StorePath(const std::string& file) {
  const auto path = QtProfilePath(file);
  if (!path) return std::nullopt;
  return PathFromUtf8(*path);
}

}  // namespace

std::optional<std::string> QtPlatform::ReadProfileString(const std::string& file,
                                                         const std::string& section,
                                                         const std::string& key) {
  return profiles_->Read(StorePath(file), section, key);
}

bool QtPlatform::WriteProfileString(const std::string& file, const std::string& section,
                                    const std::string& key, const std::string& value) {
  return profiles_->Write(StorePath(file), section, key, value);
}

void QtPlatform::BeginProfileUpdate(const std::string& file) { profiles_->BeginUpdate(StorePath(file)); }

bool QtPlatform::EndProfileUpdate(const std::string& file) { return profiles_->EndUpdate(StorePath(file)); }

std::string QtPlatform::ProfileLocation(const std::string& file) { return QtProfilePath(file).value_or(file); }

std::string QtPlatform::ProfileError() { return profiles_->Error(); }

}  // namespace vizo::platform
