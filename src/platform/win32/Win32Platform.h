// The whole Windows backend behind the seam: native windows, controls, popup
// menus, timers, the message loop, the shell, the error box and the settings
// file in the user's application-data folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {

// The settings store of the Windows program. Files live in folder, which is
// made on the first write. While a file is missing there but one of the same
// name exists in a legacy folder (where older versions kept it; the first
// that has it), reads come from that one, and the first write starts from a
// copy of it, so nothing is lost.
class Win32SettingsStore {
 public:
  Win32SettingsStore(std::string folder, std::string legacyFolder);
  Win32SettingsStore(std::string folder, const std::vector<std::string>& legacyFolders);
  ~Win32SettingsStore();
  Win32SettingsStore(Win32SettingsStore&& other) noexcept;
  Win32SettingsStore& operator=(Win32SettingsStore&&) = delete;

  std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                               const std::string& key);
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& value);
  // Serializes the writes of one save across processes: a named mutex of
  // the file, which a second saver waits for (a few seconds at most).
  void BeginUpdate(const std::string& file);
  void EndUpdate(const std::string& file);
  // The full path of file in the folder (UTF-8), or file when it has none.
  std::string Location(const std::string& file) const;
  // The system's words for the last refused write; empty when it gave none.
  const std::string& Error() const { return error_; }

  const std::string& Folder() const { return folder_; }

 private:
  bool Write(const std::string& file, const std::string& section, const std::string& key,
             const std::string& value);
  // The legacy file that stands in for a missing file, if any.
  Win32Profile* LegacyHolding(const std::string& file, const std::wstring& path);

  std::string folder_;
  std::string error_;
  void* mutex_ = nullptr;  // HANDLE while an update is open
  int updates_ = 0;
  Win32Profile store_;
  std::vector<Win32Profile> legacy_;
};

// "%APPDATA%\Vizo" (UTF-8), or nullopt when the system names no such folder.
std::optional<std::string> DefaultSettingsFolder();
// Where older versions' file may be: first the per-user copy that the system
// made of the Windows folder for a program without a manifest
// ("%LOCALAPPDATA%\VirtualStore\Windows", when it can be named), then the
// Windows folder itself (as "").
std::vector<std::string> DefaultLegacySettingsFolders();

// A shortcut value (virtual key + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt), or 0
// for a key that makes none (a modifier key alone, or a code beyond one byte).
uint16_t ShortCutOf(uint32_t virtualKey, bool shift, bool ctrl, bool alt);

struct Win32Options {
  // Empty: DefaultSettingsFolder, or the Windows directory when there is none.
  std::string settingsFolder;
  // Empty: DefaultLegacySettingsFolders, where a bare file name used to go.
  std::string legacySettingsFolder;
};

// Names the process for the task bar (its AppUserModelID), so that its
// windows group under the program's own entry; before the first window.
// False when the system refuses.
bool IdentifyProcess(const std::string& id);

// The backend. Call on the thread that runs the message loop; one at a time.
// Every buffer sized from then on is a DIB section (UseDibSections).
std::unique_ptr<Platform> ConnectWin32(const Win32Options& options = {});

// Gives a new file its name without replacing one, trying up to attempts
// times, pauseMs apart, while someone holds the file (sharing violation,
// access denied). 0, or the error of the last try.
uint32_t MoveNewFile(const wchar_t* from, const wchar_t* to, int attempts, uint32_t pauseMs);

// For tests of the backend: the native handles behind seam objects.
void* NativeHandleOf(NativeWindow& window);   // HWND
void* NativeHandleOf(NativeControl& control); // HWND
void* NativeHandleOf(NativeMenu& menu);       // HMENU

}  // namespace vizo::platform::win32
