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

std::vector<std::string> DefaultLegacySettingsFolders() {
  std::vector<std::string> folders;
  // C:\Windows\... written by a program without a manifest went to
  // %LOCALAPPDATA%\VirtualStore\Windows\..., the path without its drive.
  PWSTR local = nullptr;
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local && n > 2 &&
      n < MAX_PATH && windows[1] == L':') {
    std::wstring store(local);
    if (!store.empty() && store.back() != L'\\') store += L'\\';
    store += L"VirtualStore";
    std::wstring rest(windows + 2, n - 2);
    if (rest.empty() || rest.front() != L'\\') rest.insert(rest.begin(), L'\\');
    folders.push_back(Narrow(store + rest));
  }
  if (local) CoTaskMemFree(local);
  folders.emplace_back();  // the Windows directory
  return folders;
}

Win32SettingsStore::Win32SettingsStore(std::string folder, std::string legacyFolder)
    : Win32SettingsStore(std::move(folder), std::vector<std::string>{std::move(legacyFolder)}) {}

Win32SettingsStore::Win32SettingsStore(std::string folder, const std::vector<std::string>& legacyFolders)
    : folder_(std::move(folder)), store_(folder_) {
  for (const std::string& f : legacyFolders) legacy_.emplace_back(f);
}

Win32Profile* Win32SettingsStore::LegacyHolding(const std::string& file, const std::wstring& path) {
  for (Win32Profile& legacy : legacy_) {
    const std::optional<std::wstring> old = legacy.PathOf(file);
    if (old && *old != path && Exists(*old)) return &legacy;
  }
  return nullptr;
}

std::optional<std::string> Win32SettingsStore::ReadProfileString(const std::string& file,
                                                                 const std::string& section,
                                                                 const std::string& key) {
  const std::optional<std::wstring> path = store_.PathOf(file);
  if (!path) return std::nullopt;
  if (!Exists(*path)) {
    Win32Profile* legacy = LegacyHolding(file, *path);
    if (!legacy) return std::nullopt;
    return legacy->ReadProfileString(file, section, key);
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
    Win32Profile* legacy = LegacyHolding(file, *path);
    const std::optional<std::wstring> old = legacy ? legacy->PathOf(file) : std::nullopt;
    if (old) {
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
