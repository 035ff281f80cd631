#pragma once

namespace vizo::app {

// Every buffer a DIB section, the Win32 backend, and the program until its
// window closes; throws when the backend cannot start.
int RunOnWin32();

}  // namespace vizo::app
