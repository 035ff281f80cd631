// Session notices sent to a window, for tests kept apart from <windows.h>.
#include <windows.h>

#include "win32_session_send.h"

namespace vizo::testing {

// Takes the window as void* so that callers need no Windows types. SendMessageW returns only after
// the window has handled the notice, so a test can check the outcome on its next line.
void SendSessionChange(void* hwnd, SessionCode code) {
  WPARAM w = 0;
  switch (code) {
    case SessionCode::Lock: w = WTS_SESSION_LOCK; break;
    case SessionCode::Unlock: w = WTS_SESSION_UNLOCK; break;
    case SessionCode::ConsoleDisconnect: w = WTS_CONSOLE_DISCONNECT; break;
    case SessionCode::ConsoleConnect: w = WTS_CONSOLE_CONNECT; break;
    case SessionCode::RemoteDisconnect: w = WTS_REMOTE_DISCONNECT; break;
    case SessionCode::RemoteConnect: w = WTS_REMOTE_CONNECT; break;
    case SessionCode::Logon: w = WTS_SESSION_LOGON; break;
  }
  SendMessageW(static_cast<HWND>(hwnd), WM_WTSSESSION_CHANGE, w, 1);
}

// Lists direct children only, from the top of the z order down. Texts longer than 255 characters
// are cut to fit the buffer.
std::vector<ChildText> ChildTexts(void* hwnd) {
  std::vector<ChildText> out;
  for (HWND c = GetWindow(static_cast<HWND>(hwnd), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[64] = {}, text[256] = {};
    GetClassNameW(c, cls, 64);
    GetWindowTextW(c, text, 256);
    out.push_back({cls, text});
  }
  return out;
}

}  // namespace vizo::testing
