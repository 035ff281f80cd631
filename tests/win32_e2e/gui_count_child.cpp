// The counter's test subject: makes and frees known numbers of GDI objects
// and windows on command, one line each on standard input, and answers "ok"
// (or "bad") on standard output when done:
//
//   brush N | pen N | dc N | bitmap N | font N | region N   makes N of them
//   event N                   N kernel events
//   windows N                 N top-level windows with two children each,
//                             and one message-only window
//   free                      frees everything made so far
//
// Like any program it has a main window throughout (hidden): the system adds
// windows of its own (an input-method window) with a thread's first window
// and takes them with its last one.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/win32_window_class.h"

namespace {

std::vector<HGDIOBJ> g_objects;
std::vector<HDC> g_dcs;
std::vector<HWND> g_windows;  // top-level and message-only ones; children go with them
std::vector<HANDLE> g_events;

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

const wchar_t* Class() {
  static const wchar_t* cls = vizo::testing::TestWindowClass(L"VizoCountSubject", DefWindowProcW, nullptr);
  return cls;
}

bool Make(const std::string& what, int n) {
  const wchar_t* cls = Class();
  for (int i = 0; i < n; ++i) {
    if (what == "brush") {
      g_objects.push_back(CreateSolidBrush(RGB(i, 1, 2)));
    } else if (what == "pen") {
      g_objects.push_back(CreatePen(PS_SOLID, 1 + i % 3, RGB(i, 3, 4)));
    } else if (what == "bitmap") {
      g_objects.push_back(CreateBitmap(8, 8, 1, 32, nullptr));
    } else if (what == "font") {
      g_objects.push_back(CreateFontW(12 + i % 5, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    } else if (what == "region") {
      g_objects.push_back(CreateRectRgn(0, 0, 10 + i, 10));
    } else if (what == "event") {
      g_events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    } else if (what == "dc") {
      g_dcs.push_back(CreateCompatibleDC(nullptr));
    } else if (what == "windows") {
      HWND top = CreateWindowExW(0, cls, L"subject", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
      for (int c = 0; c < 2 && top; ++c)
        CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, c * 20, 0, 20, 20, top, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
      g_windows.push_back(top);
    } else {
      return false;
    }
    if ((!g_objects.empty() && !g_objects.back()) || (!g_dcs.empty() && !g_dcs.back()) ||
        (!g_windows.empty() && !g_windows.back()) || (!g_events.empty() && !g_events.back()))
      return false;
  }
  if (what == "windows") {
    g_windows.push_back(CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                        nullptr));
    if (!g_windows.back()) return false;
  }
  GdiFlush();
  Pump();
  return true;
}

void FreeAll() {
  for (HGDIOBJ o : g_objects) DeleteObject(o);
  for (HDC dc : g_dcs) DeleteDC(dc);
  for (HWND h : g_windows) DestroyWindow(h);
  for (HANDLE h : g_events) CloseHandle(h);
  g_objects.clear();
  g_events.clear();
  g_dcs.clear();
  g_windows.clear();
  GdiFlush();
  Pump();
}

}  // namespace

int main() {
  HWND main_window = CreateWindowExW(0, Class(), L"subject main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
  Pump();
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    char what[32] = {};
    int n = 0;
    bool ok = false;
    if (std::strncmp(line, "free", 4) == 0) {
      FreeAll();
      ok = true;
    } else if (std::sscanf(line, "%31s %d", what, &n) == 2 && n >= 0 && n <= 10000) {
      ok = Make(what, n);
    }
    std::printf(ok ? "ok\n" : "bad\n");
    std::fflush(stdout);
  }
  FreeAll();
  DestroyWindow(main_window);
  return 0;
}
