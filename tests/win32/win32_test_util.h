// Helpers of the Windows backend tests: a scratch folder, a top-most window of
// known colours, the message pump and a count of the process's GDI objects.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/win32_window_class.h"

namespace vizo::testing {

// A scratch folder, its path also in UTF-8 for the program's own calls.
using TempDir = testfs::TempFolder;

// Handles whatever the queue holds for ms milliseconds.
inline void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

// COLORREF (0x00BBGGRR) as a pixel word (0x00RRGGBB).
inline uint32_t Word(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// A top-most popup without frame at a known place, with the arrow as its
// cursor. It has no paint handler: what Fill draws stays until it is gone.
class TestWindow {
 public:
  explicit TestWindow(RECT place) {
    static const wchar_t* cls = TestWindowClass(L"VizoTestWindow");
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, place.left, place.top,
                            place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw std::runtime_error("cannot make the test window");
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    Pump(50);
  }
  ~TestWindow() {
    DestroyWindow(hwnd_);
    Pump(20);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  // Fills a client rectangle with a solid colour.
  void Fill(RECT r, COLORREF c) {
    HDC dc = GetDC(hwnd_);
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd_, dc);
    GdiFlush();
  }

 private:
  HWND hwnd_ = nullptr;
};

// GDI objects the process holds, for comparing two moments. Where the system
// does not count them (Wine reports 0), it is minus what can still be made
// before the handle table is full: each object held makes it one larger.
inline long GdiObjectsInUse() {
  const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (counted != 0) return static_cast<long>(counted);
  std::vector<HBRUSH> made;
  made.reserve(70000);
  while (made.size() < 200000) {
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    if (!b) break;
    made.push_back(b);
  }
  for (HBRUSH b : made) DeleteObject(b);
  return -static_cast<long>(made.size());
}

}  // namespace vizo::testing
