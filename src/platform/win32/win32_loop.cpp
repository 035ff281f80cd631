// Win32 event loop: Platform::SetEventSink, RunMessageLoop, QuitMessageLoop,
// WakeLoop, SetTimer, KillTimer, ShellOpen, ShowMessageBox, and ConnectWin32.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>

#include "platform/win32/win32_backend.h"

namespace vizo::platform::win32 {
namespace {

constexpr const wchar_t* kServiceClass = L"VizoService";
// Posted to the service window: a popup menu's chosen entry (wParam the
// menu, lParam the index).
constexpr UINT kMenuCommand = WM_APP + 1;

std::string DefaultedFolder(const std::string& given) {
  if (!given.empty()) return given;
  return DefaultSettingsFolder().value_or(std::string());
}

std::vector<std::string> DefaultedLegacyFolders(const std::string& given) {
  if (!given.empty()) return {given};
  return DefaultLegacySettingsFolders();
}

}  // namespace

std::wstring WideText(const std::string& utf8) {
  if (std::optional<std::wstring> w = Widen(utf8)) return *w;
  if (utf8.size() > 0x7FFFFFFF) return L"\uFFFD";
  // Without MB_ERR_INVALID_CHARS each broken sequence becomes U+FFFD.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return L"\uFFFD";
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

uint16_t ShortCutOf(uint32_t virtualKey, bool shift, bool ctrl, bool alt) {
  if (virtualKey == 0 || virtualKey > 0xFF) return 0;
  switch (virtualKey) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT:
    case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN:
      return 0;
    default:
      break;
  }
  uint32_t v = virtualKey;
  if (shift) v |= 0x2000;
  if (ctrl) v |= 0x4000;
  if (alt) v |= 0x8000;
  return static_cast<uint16_t>(v);
}

Win32Backend::Win32Backend(const Win32Options& options)
    : settings_(DefaultedFolder(options.settingsFolder), DefaultedLegacyFolders(options.legacySettingsFolder)),
      instance_(GetModuleHandleW(nullptr)) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Win32Backend::ServiceProc;
  wc.hInstance = instance_;
  wc.lpszClassName = kServiceClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("Win32: the service window class could not be registered");
  }
  service_ = CreateWindowExW(0, kServiceClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr);
  if (!service_) throw std::runtime_error("Win32: the service window could not be made");
  SetWindowLongPtrW(service_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Backend::~Win32Backend() {
  HighResolution(false);
  for (uint32_t id : timers_) ::KillTimer(service_, id);
  SetWindowLongPtrW(service_, GWLP_USERDATA, 0);
  DestroyWindow(service_);
}

void Win32Backend::HighResolution(bool on) {
  // The idle driver's waits end to the millisecond only with a 1 ms period.
  if (on == highRes_) return;
  highRes_ = on;
  if (on) {
    timeBeginPeriod(1);
  } else {
    timeEndPeriod(1);
  }
}

void Win32Backend::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr e = pending_;
  pending_ = nullptr;
  std::rethrow_exception(e);
}

bool Win32Backend::TakeShortCut(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  Win32Window* window = WindowOf(root);
  if (!window || !sink_) return false;
  const bool alt = msg.message == WM_SYSKEYDOWN ? (msg.lParam & (1 << 29)) != 0 : GetKeyState(VK_MENU) < 0;
  const uint16_t sc = ShortCutOf(static_cast<uint32_t>(msg.wParam), GetKeyState(VK_SHIFT) < 0,
                                 GetKeyState(VK_CONTROL) < 0, alt);
  if (!sc) return false;
  bool used = false;
  Report([&](EventSink& s) { used = s.ShortCut(*window, sc); });
  return used;
}

bool Win32Backend::TakeDialogKey(const MSG& msg) {
  const UINT m = msg.message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP) return false;
  const auto vk = static_cast<UINT>(msg.wParam);
  if (m == WM_KEYUP || m == WM_SYSKEYUP) {
    // The release of a key whose press was ours: left to the system, F10's
    // would open the system menu.
    if (vk != swallowUp_) return false;
    swallowUp_ = 0;
    return true;
  }
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  Win32Window* window = WindowOf(root);
  if (!window) return false;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = m == WM_SYSKEYDOWN ? (msg.lParam & (1 << 29)) != 0 : GetKeyState(VK_MENU) < 0;
  if (ctrl || alt) return false;
  if (vk == VK_TAB) {
    // Through the controls in their order, as in a dialog; Shift goes back.
    HWND focus = GetFocus();
    HWND next = GetNextDlgTabItem(root, focus && IsChild(root, focus) ? focus : nullptr, shift);
    if (next) ::SetFocus(next);
    return true;
  }
  if (vk == VK_RETURN && !shift) {
    Win32Child* c = window->Child(GetFocus());
    if (!c || c->IsScrollBar()) return false;
    SendMessageW(c->Handle(), BM_CLICK, 0, 0);
    return true;
  }
  if (vk == VK_APPS || (vk == VK_F10 && shift)) {
    swallowUp_ = vk;
    SetMenuOwner(root);
    Report([&](EventSink& s) { s.ContextMenuKey(*window); });
    return true;
  }
  return false;
}

void Win32Backend::Dispatch(MSG& msg) {
  if (TakeShortCut(msg)) return;
  if (TakeDialogKey(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Win32Backend::RunMessageLoop() {
  quit_ = false;
  MSG msg;
  // A wait that ran out found the queue empty to its end: the pass after it
  // goes straight to the idle work. Under Wine each look into an empty queue
  // is a server request and a pass over the X connection, and a wait that
  // follows a look needs one more to ask for the messages again.
  bool queueEmpty = false;
  for (;;) {
    while (!queueEmpty && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Someone else's quit request: ours is a flag, so a later modal box
        // is not closed by it. Pass it on to the caller's loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        HighResolution(false);
        return;
      }
      Dispatch(msg);
      RethrowPending();
      if (quit_) break;
    }
    if (quit_) break;
    queueEmpty = false;
    bool done = true;
    uint32_t waitMs = 0;
    wake_ = false;
    Report([&](EventSink& s) { s.Idle(done, waitMs); });
    RethrowPending();
    if (quit_) break;
    HighResolution(!done);
    if (done && !wake_) {
      WaitMessage();
    } else if (!done) {
      // Nothing is due before waitMs: sleep unless a message comes first. With
      // 0 the work asks again at once, once the queue has been looked at.
      queueEmpty = MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT;
    }
  }
  quit_ = false;
  HighResolution(false);
}

bool Win32Backend::SetTimer(uint32_t id, uint32_t intervalMs) {
  if (intervalMs == 0 || id == 0) return false;
  if (!::SetTimer(service_, id, intervalMs, nullptr)) return false;
  timers_.insert(id);
  return true;
}

void Win32Backend::KillTimer(uint32_t id) {
  if (timers_.erase(id) == 0) return;
  ::KillTimer(service_, id);
  // An expiry already waiting in the queue goes with the timer.
  MSG m;
  while (PeekMessageW(&m, service_, WM_TIMER, WM_TIMER, PM_NOREMOVE) && m.wParam == id) {
    PeekMessageW(&m, service_, WM_TIMER, WM_TIMER, PM_REMOVE);
  }
}

LRESULT CALLBACK Win32Backend::ServiceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_TIMER: {
      const auto id = static_cast<uint32_t>(wParam);
      // A timer stopped meanwhile reports nothing.
      if (self->timers_.count(id)) self->Report([&](EventSink& s) { s.Timer(id); });
      return 0;
    }
    case kMenuCommand: {
      auto it = self->menus_.find(static_cast<uint32_t>(wParam));
      if (it == self->menus_.end()) return 0;  // the menu is gone
      NativeMenu& menu = *it->second;
      const auto index = static_cast<int32_t>(lParam);
      self->Report([&](EventSink& s) { s.MenuCommand(menu, index); });
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void Win32Backend::PostMenuCommand(uint32_t menuId, int32_t index) {
  PostMessageW(service_, kMenuCommand, menuId, index);
}

void Win32Backend::Minimized(bool minimized) {
  if (minimized == minimized_) return;
  minimized_ = minimized;
  Report([&](EventSink& s) {
    if (minimized) {
      s.AppMinimized();
    } else {
      s.AppRestored();
    }
  });
}

void Win32Backend::SessionChanged(uint32_t code) {
  const bool wasAway = sessionLocked_ || sessionDisconnected_;
  switch (code) {
    case WTS_SESSION_LOCK: sessionLocked_ = true; break;
    case WTS_SESSION_UNLOCK: sessionLocked_ = false; break;
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT: sessionDisconnected_ = true; break;
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT: sessionDisconnected_ = false; break;
    default: return;
  }
  const bool away = sessionLocked_ || sessionDisconnected_;
  if (away != wasAway) Report([&](EventSink& s) { s.SessionAway(away); });
}

void Win32Backend::RemoveWindow(Win32Window* w) {
  std::erase(windows_, w);
  if (menuOwner_ == w->Handle()) menuOwner_ = nullptr;
}

Win32Window* Win32Backend::WindowOf(HWND hwnd) const {
  for (Win32Window* w : windows_)
    if (w->Handle() == hwnd) return w;
  return nullptr;
}

HWND Win32Backend::MenuOwner() const {
  if (menuOwner_ && IsWindowVisible(menuOwner_)) return menuOwner_;
  for (Win32Window* w : windows_)
    if (w->Visible()) return w->Handle();
  return windows_.empty() ? nullptr : windows_.front()->Handle();
}

bool Win32Backend::ShellOpen(const std::string& target) {
  const std::optional<std::wstring> file = Widen(target);
  if (!file || file->empty()) return false;
  const auto result = reinterpret_cast<uintptr_t>(
      ShellExecuteW(nullptr, nullptr, file->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void Win32Backend::ShowMessageBox(const std::string& title, const std::string& text, MessageIcon) {
  // Owned by a window of ours that the user can see; at shutdown there is
  // none, and then the box holds the whole task.
  HWND owner = nullptr;
  for (Win32Window* w : windows_) {
    if (w->Visible() && IsWindowEnabled(w->Handle())) {
      owner = w->Handle();
      break;
    }
  }
  UINT flags = MB_OK | MB_ICONERROR | MB_SETFOREGROUND;
  if (!owner) flags |= MB_TASKMODAL;
  MessageBoxW(owner, WideText(text).c_str(), WideText(title).c_str(), flags);
  RethrowPending();
}

bool IdentifyProcess(const std::string& id) {
  const std::optional<std::wstring> w = Widen(id);
  return w && !w->empty() && SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(w->c_str()));
}

std::unique_ptr<Platform> ConnectWin32(const Win32Options& options) {
  // Pixel memory (as ConnectQt does it): every buffer sized from now on is a
  // DIB section, which GDI copies the screen into and paints from.
  UseDibSections();
  return std::make_unique<Win32Backend>(options);
}

}  // namespace vizo::platform::win32
