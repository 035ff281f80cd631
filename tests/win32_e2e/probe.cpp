// The end-to-end tests' eyes and hands inside Wine, beside the real Vizo.exe:
//
//   vizo_e2e_probe pattern L T W H   shows the test picture in a window there
//                                    until it is closed
//   vizo_e2e_probe info              place, client area, stay-on-top state and
//                                    caption of the Vizo window
//   vizo_e2e_probe menu              place of the open popup menu
//   vizo_e2e_probe box [ok]          text of the error box titled "Vizo"; ok
//                                    also presses its button
//   vizo_e2e_probe close             asks the Vizo window to close
//   vizo_e2e_probe endsession        tells the Vizo window the session ends,
//                                    as logoff does (query, then end)
//   vizo_e2e_probe focus             the class of the control of Vizo's
//                                    window that holds the keyboard focus
//   vizo_e2e_probe clipboard         the text on the clipboard
//
// Exit status 0 when found and done, 1 when not (yet), 2 on bad use.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/win32_window_class.h"
#include "util/PlaceHash.h"

namespace {

void Out(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
  s += '\n';
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &put, nullptr);
}

std::wstring TextOf(HWND h) {
  const int n = GetWindowTextLengthW(h);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(got > 0 ? got : 0));
  return s;
}

// The test picture: every pixel its own colour from a hash of its place, so
// that a picture off by one pixel anywhere shows.
uint32_t PatternAt(uint32_t x, uint32_t y) { return vizo::PlaceHash(x, y) & 0xFFFFFF; }

int g_w = 0, g_h = 0;
std::vector<uint32_t> g_pixels;

LRESULT CALLBACK PatternProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = g_w;
      bi.bmiHeader.biHeight = -g_h;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(dc, 0, 0, g_w, g_h, 0, 0, 0, g_h, g_pixels.data(), &bi, DIB_RGB_COLORS);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

int Pattern(int l, int t, int w, int h) {
  g_w = w;
  g_h = h;
  g_pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g_pixels[static_cast<size_t>(y) * w + x] = PatternAt(x, y);
  const wchar_t* cls = vizo::testing::TestWindowClass(L"VizoTestPattern", PatternProc);
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, cls, L"pattern", WS_POPUP, l, t, w, h, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  Out(L"ready");
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

HWND Vizo() { return FindWindowW(L"Vizo", nullptr); }

int Info() {
  HWND h = Vizo();
  if (!h || !IsWindowVisible(h)) return 1;
  RECT r{}, c{};
  GetWindowRect(h, &r);
  GetClientRect(h, &c);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  const bool top = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  Out(L"rect " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) +
      L" " + std::to_wstring(r.bottom - r.top));
  Out(L"client " + std::to_wstring(o.x) + L" " + std::to_wstring(o.y) + L" " + std::to_wstring(c.right) + L" " +
      std::to_wstring(c.bottom));
  Out(std::wstring(L"topmost ") + (top ? L"1" : L"0"));
  Out(L"caption " + TextOf(h));
  return 0;
}

int Menu() {
  HWND h = FindWindowW(L"#32768", nullptr);
  if (!h || !IsWindowVisible(h)) return 1;
  RECT r{};
  GetWindowRect(h, &r);
  Out(L"menu " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) +
      L" " + std::to_wstring(r.bottom - r.top));
  return 0;
}

struct BoxText {
  std::wstring text;
};

BOOL CALLBACK StaticText(HWND child, LPARAM lParam) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (lstrcmpiW(cls, L"Static") == 0) {
    std::wstring t = TextOf(child);
    auto* box = reinterpret_cast<BoxText*>(lParam);
    if (t.size() > box->text.size()) box->text = t;
  }
  return TRUE;
}

int Box(bool ok) {
  HWND h = FindWindowW(L"#32770", L"Vizo");
  if (!h || !IsWindowVisible(h)) return 1;
  BoxText box;
  EnumChildWindows(h, StaticText, reinterpret_cast<LPARAM>(&box));
  Out(L"box " + box.text);
  if (ok) PostMessageW(h, WM_COMMAND, IDOK, 0);
  return 0;
}

int Close() {
  HWND h = Vizo();
  if (!h) return 1;
  return PostMessageW(h, WM_CLOSE, 0, 0) ? 0 : 1;
}

int EndSession() {
  HWND h = Vizo();
  if (!h) return 1;
  DWORD_PTR ok = 0;
  if (!SendMessageTimeoutW(h, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &ok)) return 1;
  Out(std::wstring(L"query ") + (ok ? L"1" : L"0"));
  DWORD_PTR r = 0;
  // The program may end inside the message, so the answer may never come.
  SendMessageTimeoutW(h, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &r);
  return 0;
}

int Focus() {
  HWND h = Vizo();
  if (!h) return 1;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gui)) return 1;
  if (!gui.hwndFocus) {
    Out(L"focus none");
    return 0;
  }
  wchar_t cls[64] = {};
  GetClassNameW(gui.hwndFocus, cls, 64);
  RECT r{};
  GetWindowRect(gui.hwndFocus, &r);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  Out(std::wstring(L"focus ") + (gui.hwndFocus == h ? L"window" : cls) + L" " + std::to_wstring(r.left - o.x) + L" " +
      std::to_wstring(r.top - o.y));
  return 0;
}

int Clipboard() {
  if (!OpenClipboard(nullptr)) return 1;
  int rc = 1;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(h))) {
      Out(std::wstring(L"clipboard ") + text);
      GlobalUnlock(h);
      rc = 0;
    }
  }
  CloseClipboard();
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Screen pixels whatever the user's scale: the probe measures what shows.
  if (FARPROC p = GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")) {
    using Fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    Fn aware = nullptr;
    std::memcpy(&aware, &p, sizeof aware);
    aware(reinterpret_cast<DPI_AWARENESS_CONTEXT>(intptr_t{-4}));  // per monitor, version 2
  }
  const std::wstring cmd = argc > 1 ? argv[1] : L"";
  if (cmd == L"pattern" && argc == 6) {
    return Pattern(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
  }
  if (cmd == L"info" && argc == 2) return Info();
  if (cmd == L"menu" && argc == 2) return Menu();
  if (cmd == L"box" && (argc == 2 || argc == 3)) return Box(argc == 3 && std::wstring(argv[2]) == L"ok");
  if (cmd == L"close" && argc == 2) return Close();
  if (cmd == L"clipboard" && argc == 2) return Clipboard();
  if (cmd == L"endsession" && argc == 2) return EndSession();
  if (cmd == L"focus" && argc == 2) return Focus();
  Out(L"usage: vizo_e2e_probe pattern L T W H | info | menu | box [ok] | close | clipboard | endsession | focus");
  return 2;
}
