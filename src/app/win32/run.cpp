// The program on the Win32 backend; kept apart from <windows.h>, whose macros
// clash with the form framework's names.
#include "app/win32/run.h"

#include "platform/win32/Win32Platform.h"
#include "ui/VizoApp.h"

namespace vizo::app {

int RunOnWin32() {
  // The task bar's entry is the program's, whatever the caption says.
  platform::win32::IdentifyProcess(ui::kApplicationId);
  std::unique_ptr<platform::Platform> platform = platform::win32::ConnectWin32();
  return ui::RunVizo(*platform);
}

}  // namespace vizo::app
