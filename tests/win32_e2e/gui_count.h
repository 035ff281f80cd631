// Counts of another process's GDI and user objects, for the soak of the
// Windows program: the system's own (GetGuiResources) where it keeps them,
// otherwise what can be seen from outside (see gui_count.cpp).
#pragma once

#include <windows.h>

#include <string>

namespace vizo::testing {

struct GuiCounts {
  long gdi = -1;      // -1: not known
  long user = -1;
  long kernel = -1;   // kernel handles (files, events, threads...)
  const char* gdi_from = "none";   // "system" or "table"
  const char* user_from = "none";  // "system" or "windows"
};

// Counts of process pid; an empty error when it could be opened.
GuiCounts CountGuiObjects(DWORD pid, std::string* error);

// Live entries of pid in its GDI handle table, or -1 when it cannot be read.
long CountGdiTable(HANDLE process, DWORD pid);

// The windows pid owns: top-level, their descendants and message-only ones.
long CountWindows(DWORD pid);

// The id of the one running process whose program file is named exe (e.g.
// "Vizo.exe", any case); 0 with an error when there is none or more than one.
DWORD FindProcess(const std::wstring& exe, std::string* error);

}  // namespace vizo::testing
