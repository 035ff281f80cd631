// Sends WM_WTSSESSION_CHANGE without bringing <windows.h> into the caller,
// whose macros clash with the form framework's names.
#pragma once

namespace vizo::testing {

enum class SessionCode { Lock, Unlock, ConsoleDisconnect, ConsoleConnect, RemoteDisconnect, RemoteConnect, Logon };

void SendSessionChange(void* hwnd, SessionCode code);

}  // namespace vizo::testing
