// Vizo.exe: the DIB-section buffers, the Win32 backend and the program. Its
// only options are --help and --version.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/win32/run.h"
#include "platform/win32/Win32Platform.h"

namespace {

using vizo::platform::win32::Narrow;
using vizo::platform::win32::Widen;

void ShowFatal(const char* what) {
  const std::wstring text = Widen(what).value_or(L"Vizo could not start.");
  MessageBoxW(nullptr, text.c_str(), L"Vizo", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int argc = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
    LocalFree(argv);
  }
  return args;
}

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// A program of the Windows subsystem gets no console of its own. The text goes
// to the output it was handed (a pipe or a file), else to the console of the
// command prompt that started it, else into a message box.
void Emit(const std::string& text, bool error) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (Usable(given) && !GetConsoleMode(given, &mode)) {
    DWORD put = 0;
    WriteFile(given, crlf.data(), static_cast<DWORD>(crlf.size()), &put, nullptr);
    return;
  }
  const std::wstring wide = Widen(crlf).value_or(L"?");
  if (Usable(given) || AttachConsole(ATTACH_PARENT_PROCESS)) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Usable(console)) {
      DWORD put = 0;
      WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr);
      CloseHandle(console);
      return;
    }
  }
  MessageBoxW(nullptr, wide.c_str(), L"Vizo", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::string SettingsPlace() {
  std::string place;
  if (const auto folder = vizo::platform::win32::DefaultSettingsFolder()) {
    place = "  " + *folder + "\\" + vizo::app::SettingsFileName() + "\n";
  }
  return place + "  (%APPDATA%\\Vizo)\n";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using vizo::app::CommandLine;
  const CommandLine cmd = vizo::app::ParseCommandLine(Arguments());
  switch (cmd.kind) {
    case CommandLine::Kind::Help:
      Emit(vizo::app::UsageText("Vizo.exe", SettingsPlace()), false);
      return 0;
    case CommandLine::Kind::Version:
      Emit(vizo::app::VersionText(), false);
      return 0;
    case CommandLine::Kind::Error:
      Emit("Vizo.exe: " + cmd.error + " (see Vizo.exe --help)\n", true);
      return vizo::app::kUsageError;
    case CommandLine::Kind::Run:
      break;
  }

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
