// The program on the Win32 backend; kept apart from <windows.h>, whose macros
// clash with the form framework's names.
#include "app/win32/run.h"

#include "platform/win32/Win32Platform.h"
#include "ui/VizoApp.h"

namespace vizo::app {

int RunOnWin32() {
  std::unique_ptr<platform::Platform> platform = platform::win32::ConnectWin32();
  return ui::RunVizo(*platform);
}

}  // namespace vizo::app
