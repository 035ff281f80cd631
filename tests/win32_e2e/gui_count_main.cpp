// Prints the GDI and user object counts of a running process, one line:
//
//   vizo_gui_count PID | --exe NAME  ->  pid P gdi N user N kernel N from table windows
//
// "from" names where each figure came from (system: GetGuiResources; table:
// the GDI handle table; windows: the windows it owns). -1: not known.
// Exit status 0 when the process could be read, 1 when not, 2 on bad use.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "gui_count.h"

int wmain(int argc, wchar_t** argv) {
  std::string error;
  unsigned long pid = 0;
  if (argc == 3 && std::wcscmp(argv[1], L"--exe") == 0) {
    pid = vizo::testing::FindProcess(argv[2], &error);
    if (!pid) {
      std::fprintf(stderr, "vizo_gui_count: %s\n", error.c_str());
      return 1;
    }
  } else {
    wchar_t* end = nullptr;
    pid = argc == 2 ? std::wcstoul(argv[1], &end, 10) : 0;
    if (argc != 2 || !end || *end != L'\0' || pid == 0) {
      std::fputs("usage: vizo_gui_count PID | --exe NAME\n", stderr);
      return 2;
    }
  }
  const vizo::testing::GuiCounts c = vizo::testing::CountGuiObjects(static_cast<DWORD>(pid), &error);
  if (!error.empty()) {
    std::fprintf(stderr, "vizo_gui_count: %s\n", error.c_str());
    return 1;
  }
  std::printf("pid %lu gdi %ld user %ld kernel %ld from %s %s\n", pid, c.gdi, c.user, c.kernel, c.gdi_from, c.user_from);
  return c.gdi >= 0 ? 0 : 1;
}
