// Vizo.exe: the DIB-section buffers, the Win32 backend and the program.
#include <windows.h>
#include <objbase.h>

#include <exception>
#include <string>

#include "app/win32/run.h"
#include "platform/win32/Win32Platform.h"

namespace {

void ShowFatal(const char* what) {
  const std::wstring text = vizo::platform::win32::Widen(what).value_or(L"Vizo could not start.");
  MessageBoxW(nullptr, text.c_str(), L"Vizo", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The shell may hand the web address to COM objects.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int rc = 0;
  try {
    rc = vizo::app::RunOnWin32();
  } catch (const std::exception& e) {
    ShowFatal(e.what());
    rc = 1;
  } catch (...) {
    ShowFatal("Vizo could not start.");
    rc = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return rc;
}
