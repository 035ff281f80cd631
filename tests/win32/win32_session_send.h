// Sends WM_WTSSESSION_CHANGE without bringing <windows.h> into the caller,
// whose macros clash with the form framework's names.
#pragma once

#include <string>
#include <vector>

namespace vizo::testing {

enum class SessionCode { Lock, Unlock, ConsoleDisconnect, ConsoleConnect, RemoteDisconnect, RemoteConnect, Logon };

void SendSessionChange(void* hwnd, SessionCode code);

// The window class and text of each child window, in z order.
struct ChildText {
  std::wstring cls, text;
};
std::vector<ChildText> ChildTexts(void* hwnd);

}  // namespace vizo::testing
