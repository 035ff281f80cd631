// Win32 overlays over the picture: NativeWindow::ShowNotice, HideNotice,
// ShowReadout, HideReadout, ShowHelp and HideHelp. Each is a child window of
// our own class that paints light text on a dark ground and lets the mouse
// through to the picture.
#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_backend.h"

namespace vizo::platform::win32 {
namespace {

constexpr const wchar_t* kOverlayClass = L"VizoNotice";
constexpr int kPad = 4;  // at 96 pixels per inch

// The margin at the window's density.
int Pad(const Win32Window& window) { return MulDiv(kPad, window.PixelsPerInch(), 96); }
constexpr COLORREF kBack = RGB(0x20, 0x20, 0x20);
constexpr COLORREF kInk = RGB(0xFF, 0xFF, 0xFF);

LRESULT CALLBACK OverlayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST:
      // The pointer over an overlay is over the picture.
      return HTTRANSPARENT;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (Win32Window* w = Win32Window::From(GetParent(hwnd))) w->PaintOverlay(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool RegisterOverlayClass(HINSTANCE instance) {
  static bool done = false;
  if (done) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = OverlayProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kOverlayClass;
  done = RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return done;
}

}  // namespace

bool Win32Window::SetOverlay(Overlay& o, const std::string& text, std::optional<uint32_t> swatch) {
  o.text = WideText(text);
  o.swatch = swatch;
  if (!o.hwnd) {
    if (!RegisterOverlayClass(backend_.Instance())) return false;
    o.hwnd = CreateWindowExW(0, kOverlayClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwnd_, nullptr,
                             backend_.Instance(), nullptr);
  }
  // Also as the window's text, where screen readers and test tools read it.
  if (o.hwnd) SetWindowTextW(o.hwnd, o.text.c_str());
  return o.hwnd != nullptr;  // without it the action itself still works
}

SIZE Win32Window::OverlaySize(const Overlay& o) const {
  // The text's lines, with a square of one line's height for the colour.
  RECT r{0, 0, 0, 0};
  int line = 0;
  if (HDC dc = GetDC(o.hwnd)) {
    HGDIOBJ old = SelectObject(dc, font_);
    DrawTextW(dc, o.text.c_str(), static_cast<int>(o.text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    line = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(o.hwnd, dc);
  }
  const int swatchSide = o.swatch ? line : 0;
  const int pad = Pad(*this);
  return {r.right + 2 * pad + (o.swatch ? swatchSide + pad : 0), r.bottom + 2 * pad};
}

void Win32Window::PlaceOverlay(Overlay& o, int x, int y, int width, int height) {
  SetWindowPos(o.hwnd, HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(o.hwnd, nullptr, TRUE);
  UpdateWindow(o.hwnd);
}

void Win32Window::HideOverlay(Overlay& o) {
  // What lay under it comes back with the next frame.
  if (o.hwnd) ShowWindow(o.hwnd, SW_HIDE);
}

void Win32Window::PlaceNotice() {
  if (!notice_.hwnd || !IsWindowVisible(notice_.hwnd)) return;
  int below = 0;
  if (readout_.hwnd && IsWindowVisible(readout_.hwnd) && !readoutAtTop_) {
    RECT r{};
    GetWindowRect(readout_.hwnd, &r);
    below = r.bottom - r.top;
  }
  const SIZE size = OverlaySize(notice_);
  const int pad = Pad(*this);
  PlaceOverlay(notice_, pad, std::max<int>(0, ClientSize().Height - below - size.cy - pad), size.cx, size.cy);
}

void Win32Window::ShowNotice(const std::string& text, std::optional<uint32_t> swatch) {
  if (!SetOverlay(notice_, text, swatch)) return;
  ShowWindow(notice_.hwnd, SW_SHOWNA);
  PlaceNotice();
}

void Win32Window::HideNotice() { HideOverlay(notice_); }

void Win32Window::ShowReadout(const std::string& text, std::optional<uint32_t> swatch, bool atTop) {
  if (!SetOverlay(readout_, text, swatch)) return;
  const SIZE size = OverlaySize(readout_);
  const TSize client = ClientSize();
  PlaceOverlay(readout_, 0, atTop ? 0 : std::max<int>(0, client.Height - size.cy), client.Width, size.cy);
  readoutAtTop_ = atTop;
  PlaceNotice();
}

void Win32Window::HideReadout() {
  HideOverlay(readout_);
  PlaceNotice();
}

void Win32Window::ShowHelp(const std::string& text) {
  if (!SetOverlay(help_, text, std::nullopt)) return;
  const SIZE size = OverlaySize(help_);
  PlaceOverlay(help_, Pad(*this), Pad(*this), size.cx, size.cy);
}

void Win32Window::HideHelp() { HideOverlay(help_); }

void Win32Window::PaintOverlay(HWND overlay, HDC dc) {
  const Overlay* o = overlay == notice_.hwnd ? &notice_ : overlay == readout_.hwnd ? &readout_ : &help_;
  RECT r{};
  GetClientRect(overlay, &r);
  HBRUSH back = CreateSolidBrush(kBack);
  FillRect(dc, &r, back);
  DeleteObject(back);
  const int pad = Pad(*this);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kInk);
  int x = pad;
  if (o->swatch) {
    const int side = r.bottom - 2 * pad;
    const uint32_t c = *o->swatch;
    // A light rim, so a swatch as dark as the ground still shows.
    RECT rim{x, pad, x + side, pad + side};
    HBRUSH ink = CreateSolidBrush(kInk);
    FillRect(dc, &rim, ink);
    DeleteObject(ink);
    RECT inner{rim.left + 1, rim.top + 1, rim.right - 1, rim.bottom - 1};
    HBRUSH colour = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    FillRect(dc, &inner, colour);
    DeleteObject(colour);
    x += side + pad;
  }
  RECT text{x, pad, r.right, r.bottom};
  DrawTextW(dc, o->text.c_str(), static_cast<int>(o->text.size()), &text, DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

}  // namespace vizo::platform::win32
