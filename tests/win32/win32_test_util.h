// Helpers of the Windows backend tests: a scratch folder, a top-most window of
// known colours, the message pump and a count of the process's GDI objects.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vizo::testing {

class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, base)) throw std::runtime_error("no temporary folder");
    for (unsigned n = GetTickCount();; ++n) {
      path_ = std::filesystem::path(base) / (L"vizo-w32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                             std::to_wstring(n));
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make a temporary folder");
    }
  }
  ~TempDir() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string Utf8() const {
    const std::u8string s = path_.u8string();
    return std::string(s.begin(), s.end());
  }

 private:
  std::filesystem::path path_;
};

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
    static const wchar_t* cls = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      wc.lpszClassName = L"VizoTestWindow";
      RegisterClassW(&wc);
      return L"VizoTestWindow";
    }();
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
