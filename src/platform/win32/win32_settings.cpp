// Win32 settings location: Platform::ReadProfileString and WriteProfileString
// of the program, in "%APPDATA%\Vizo", carrying over a file that older
// versions left in the Windows directory.
#include <windows.h>
#include <shlobj.h>

#include "platform/win32/win32_backend.h"

namespace vizo::platform::win32 {
namespace {

bool Exists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::string> DefaultSettingsFolder() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)) || !path) {
    if (path) CoTaskMemFree(path);
    return std::nullopt;
  }
  std::wstring folder(path);
  CoTaskMemFree(path);
  if (folder.empty()) return std::nullopt;
  if (folder.back() != L'\\') folder += L'\\';
  return Narrow(folder + L"Vizo");
}

Win32SettingsStore::Win32SettingsStore(std::string folder, std::string legacyFolder)
    : folder_(std::move(folder)), store_(folder_), legacy_(std::move(legacyFolder)) {}

std::optional<std::string> Win32SettingsStore::ReadProfileString(const std::string& file,
                                                                 const std::string& section,
                                                                 const std::string& key) {
  const std::optional<std::wstring> path = store_.PathOf(file);
  if (!path) return std::nullopt;
  if (!Exists(*path)) {
    const std::optional<std::wstring> old = legacy_.PathOf(file);
    if (old && *old != *path && Exists(*old)) return legacy_.ReadProfileString(file, section, key);
    return std::nullopt;
  }
  return store_.ReadProfileString(file, section, key);
}

bool Win32SettingsStore::WriteProfileString(const std::string& file, const std::string& section,
                                            const std::string& key, const std::string& value) {
  const std::optional<std::wstring> path = store_.PathOf(file);
  if (!path) return false;
  if (!Exists(*path)) {
    if (!folder_.empty()) {
      const std::optional<std::wstring> dir = Widen(folder_);
      if (!dir) return false;
      // One level: the application-data folder itself is the system's.
      if (!CreateDirectoryW(dir->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    const std::optional<std::wstring> old = legacy_.PathOf(file);
    if (old && *old != *path && Exists(*old)) {
      // Start from the old file whole, so keys this write does not name are
      // kept; the copy is the user's own, whatever the old one's attributes.
      if (!CopyFileW(old->c_str(), path->c_str(), TRUE)) return false;
      const DWORD a = GetFileAttributesW(path->c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path->c_str(), a & ~FILE_ATTRIBUTE_READONLY);
      }
    }
  }
  return store_.WriteProfileString(file, section, key, value);
}

}  // namespace vizo::platform::win32
