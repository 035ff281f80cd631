// The end-to-end tests' eyes and hands inside Wine, beside the real Vizo.exe:
//
//   vizo_e2e_probe pattern L T W H   shows the test picture in a window there
//                                    until it is closed
//   vizo_e2e_probe info              place, client area, stay-on-top state,
//                                    caption, process id and program file of
//                                    the Vizo window
//   vizo_e2e_probe version FILE      the version resource of a program file
//   vizo_e2e_probe wait PID MS       waits up to MS ms for process PID to end
//   vizo_e2e_probe menu              place of the open popup menu
//   vizo_e2e_probe box [ok]          text of the error box titled "Vizo"; ok
//                                    also presses its button
//   vizo_e2e_probe close             asks the Vizo window to close
//   vizo_e2e_probe endsession        tells the Vizo window the session ends,
//                                    as logoff does (query, then end)
//   vizo_e2e_probe focus             the class of the control of Vizo's
//                                    window that holds the keyboard focus
//   vizo_e2e_probe clipboard         the text on the clipboard
//   vizo_e2e_probe overlays          place in the client area and text of each
//                                    overlay shown over the picture
//   vizo_e2e_probe monitors          the rectangle of each monitor, the
//                                    primary first
//   vizo_e2e_probe bars              place and size of the Vizo window's
//                                    scroll bars (from the left) and button
//   vizo_e2e_probe barpos N POS      shows the thumb of the N-th bar (0: the
//                                    leftmost) at POS; prints the old one
//   vizo_e2e_probe metrics PPI       the system's vertical scroll bar at PPI:
//                                    width, arrow and thumb lengths
//   vizo_e2e_probe dpichange PPI L T W H
//                                    tells the Vizo window its density changed
//                                    to PPI, with the outer rectangle proposed
//   vizo_e2e_probe displaychange     tells the Vizo window the desktop's
//                                    layout changed
//   vizo_e2e_probe place L T W H     moves and sizes the Vizo window
//
// Exit status 0 when found and done, 1 when not (yet), 2 on bad use.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  Out(L"pid " + std::to_wstring(pid));
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
    std::wstring path(32768, L'\0');
    DWORD n = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &n)) Out(L"exe " + path.substr(0, n));
    CloseHandle(process);
  }
  return 0;
}

// A process that cannot be opened any more has ended already.
int Wait(DWORD pid, DWORD ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return 0;
  const DWORD r = WaitForSingleObject(process, ms);
  CloseHandle(process);
  return r == WAIT_OBJECT_0 ? 0 : 1;
}

// The fixed version numbers and the strings of the first language block.
int Version(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return 1;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(file, 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed) {
    Out(L"fixed " + std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
        L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS)));
  }
  struct Translation {
    WORD language, codePage;
  }* t = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &len) || len < 4) {
    return 1;
  }
  wchar_t block[64];
  wsprintfW(block, L"\\StringFileInfo\\%04x%04x\\", t->language, t->codePage);
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright", L"ProductName",
                              L"ProductVersion"}) {
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value), &len) &&
        value) {
      Out(std::wstring(name) + L" " + value);
    }
  }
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

BOOL CALLBACK ShownOverlay(HWND child, LPARAM lParam) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (lstrcmpW(cls, L"VizoNotice") == 0 && IsWindowVisible(child)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    Out(L"overlay " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
        std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top) + L" " + TextOf(child));
    ++*reinterpret_cast<int*>(lParam);
  }
  return TRUE;
}

int Overlays() {
  HWND h = Vizo();
  if (!h) return 1;
  int shown = 0;
  EnumChildWindows(h, ShownOverlay, reinterpret_cast<LPARAM>(&shown));
  return shown > 0 ? 0 : 1;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    std::wstring line = L"monitor " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                        std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top);
    auto& lines = *reinterpret_cast<std::vector<std::wstring>*>(list);
    if (info.dwFlags & MONITORINFOF_PRIMARY) {
      lines.insert(lines.begin(), line);
    } else {
      lines.push_back(line);
    }
  }
  return TRUE;
}

int Monitors() {
  std::vector<std::wstring> lines;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&lines));
  for (const std::wstring& line : lines) Out(line);
  return lines.empty() ? 1 : 0;
}

// Sends a message whose lParam is the address of data, which is copied into
// the receiving process and back: the system carries such data across
// processes only for some messages, and the address means nothing outside
// the process it came from.
bool SendWithData(HWND to, UINT msg, WPARAM wParam, void* data, SIZE_T size, LRESULT& result) {
  DWORD pid = 0;
  GetWindowThreadProcessId(to, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return false;
  bool sent = false;
  if (void* at = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
    SIZE_T moved = 0;
    DWORD_PTR r = 0;
    if (WriteProcessMemory(process, at, data, size, &moved) && moved == size &&
        SendMessageTimeoutW(to, msg, wParam, reinterpret_cast<LPARAM>(at), SMTO_ABORTIFHUNG, 10000, &r) &&
        ReadProcessMemory(process, at, data, size, &moved) && moved == size) {
      result = static_cast<LRESULT>(r);
      sent = true;
    }
    VirtualFreeEx(process, at, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return sent;
}

// The Vizo window's controls of class cls, from left to right.
struct Controls {
  const wchar_t* cls;
  std::vector<std::pair<HWND, RECT>> found;
};

BOOL CALLBACK AddControl(HWND child, LPARAM lParam) {
  auto& controls = *reinterpret_cast<Controls*>(lParam);
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (lstrcmpiW(cls, controls.cls) != 0) return TRUE;
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  controls.found.emplace_back(child, r);
  return TRUE;
}

std::vector<std::pair<HWND, RECT>> ControlsOf(HWND h, const wchar_t* cls) {
  Controls controls{cls, {}};
  EnumChildWindows(h, AddControl, reinterpret_cast<LPARAM>(&controls));
  std::sort(controls.found.begin(), controls.found.end(),
            [](const auto& a, const auto& b) { return a.second.left < b.second.left; });
  return controls.found;
}

std::wstring RectText(const RECT& r) {
  return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L" " +
         std::to_wstring(r.bottom - r.top);
}

int Bars() {
  HWND h = Vizo();
  if (!h) return 1;
  for (const auto& [bar, r] : ControlsOf(h, L"ScrollBar")) Out(L"bar " + RectText(r));
  for (const auto& [button, r] : ControlsOf(h, L"Button")) Out(L"button " + RectText(r));
  return 0;
}

// Moves the thumb of the index-th bar from the left, without a word to the
// window (SBM_SETPOS sends none): what it shows, not what it holds.
int BarPos(size_t index, int pos) {
  HWND h = Vizo();
  if (!h) return 1;
  const auto bars = ControlsOf(h, L"ScrollBar");
  if (index >= bars.size()) return 1;
  const LRESULT was = SendMessageW(bars[index].first, SBM_SETPOS, static_cast<WPARAM>(pos), TRUE);
  Out(L"was " + std::to_wstring(was));
  return 0;
}

// The system's vertical scroll bar at ppi: width, arrow and thumb lengths.
int Metrics(UINT ppi) {
  using ForDpi = int(WINAPI*)(int, UINT);
  ForDpi forDpi = nullptr;
  FARPROC p = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi");
  if (!p) return 1;
  std::memcpy(&forDpi, &p, sizeof forDpi);
  Out(L"metrics " + std::to_wstring(forDpi(SM_CXVSCROLL, ppi)) + L" " + std::to_wstring(forDpi(SM_CYVSCROLL, ppi)) +
      L" " + std::to_wstring(forDpi(SM_CYVTHUMB, ppi)));
  return 0;
}

// WM_DPICHANGED carries its rectangle by address.
int DpiChange(int ppi, RECT suggested) {
  HWND h = Vizo();
  LRESULT r = 0;
  return h && SendWithData(h, WM_DPICHANGED, MAKEWPARAM(ppi, ppi), &suggested, sizeof suggested, r) ? 0 : 1;
}

int DisplayChange() {
  HWND h = Vizo();
  if (!h) return 1;
  HDC dc = GetDC(nullptr);
  const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 32;
  if (dc) ReleaseDC(nullptr, dc);
  DWORD_PTR r = 0;
  const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return SendMessageTimeoutW(h, WM_DISPLAYCHANGE, static_cast<WPARAM>(bits), size, SMTO_ABORTIFHUNG, 10000, &r) ? 0
                                                                                                                : 1;
}

int Place(int l, int t, int w, int hgt) {
  HWND h = Vizo();
  if (!h) return 1;
  return SetWindowPos(h, nullptr, l, t, w, hgt, SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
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
  if (cmd == L"overlays" && argc == 2) return Overlays();
  if (cmd == L"endsession" && argc == 2) return EndSession();
  if (cmd == L"focus" && argc == 2) return Focus();
  if (cmd == L"monitors" && argc == 2) return Monitors();
  if (cmd == L"bars" && argc == 2) return Bars();
  if (cmd == L"barpos" && argc == 4) return BarPos(static_cast<size_t>(_wtoi(argv[2])), _wtoi(argv[3]));
  if (cmd == L"metrics" && argc == 3) return Metrics(static_cast<UINT>(_wtoi(argv[2])));
  if (cmd == L"displaychange" && argc == 2) return DisplayChange();
  if (cmd == L"dpichange" && argc == 7) {
    const int l = _wtoi(argv[3]), t = _wtoi(argv[4]);
    return DpiChange(_wtoi(argv[2]), RECT{l, t, l + _wtoi(argv[5]), t + _wtoi(argv[6])});
  }
  if (cmd == L"place" && argc == 6) return Place(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
  if (cmd == L"version" && argc == 3) return Version(argv[2]);
  if (cmd == L"wait" && argc == 4) return Wait(static_cast<DWORD>(_wtoi(argv[2])), static_cast<DWORD>(_wtoi(argv[3])));
  Out(L"usage: vizo_e2e_probe pattern L T W H | info | menu | box [ok] | close | clipboard | overlays | endsession | "
      L"focus | monitors | bars | barpos N POS | metrics PPI | dpichange PPI L T W H | displaychange | place L T W H | version FILE | wait PID MS");
  return 2;
}
