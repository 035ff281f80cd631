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

Win32SettingsStore::Win32SettingsStore(Win32SettingsStore&& other) noexcept
    : folder_(std::move(other.folder_)),
      error_(std::move(other.error_)),
      mutex_(other.mutex_),
      updates_(other.updates_),
      store_(std::move(other.store_)),
      legacy_(std::move(other.legacy_)) {
  other.mutex_ = nullptr;
  other.updates_ = 0;
}

Win32SettingsStore::~Win32SettingsStore() {
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

namespace {

// How long a save waits for another instance's.
constexpr DWORD kUpdateWaitMs = 5000;

std::string SystemText(DWORD code) {
  if (code == 0) return {};
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : L"Error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  return Narrow(w);
}

}  // namespace

void Win32SettingsStore::BeginUpdate(const std::string& file) {
  if (updates_++ > 0) return;
  // One name per file and session; a mutex name holds no further backslash.
  std::wstring base = Widen(file).value_or(L"");
  for (wchar_t& c : base) {
    if (c == L'\\') c = L'_';
  }
  const std::wstring name = L"Local\\Vizo-settings-" + base;
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  // Without it the save goes on alone, as it always did.
  if (!m) return;
  const DWORD r = WaitForSingleObject(m, kUpdateWaitMs);
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
    CloseHandle(m);
    return;
  }
  mutex_ = m;
}

void Win32SettingsStore::EndUpdate(const std::string&) {
  if (updates_ == 0 || --updates_ > 0) return;
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }
}

std::string Win32SettingsStore::Location(const std::string& file) const {
  const std::optional<std::wstring> path = store_.PathOf(file);
  return path ? Narrow(*path) : file;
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
  error_.clear();
  SetLastError(0);
  if (Write(file, section, key, value)) return true;
  error_ = SystemText(GetLastError());
  return false;
}

bool Win32SettingsStore::Write(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& value) {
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
