// Win32 windows and controls: Platform::CreateNativeWindow and the members of
// NativeWindow, NativeScrollBar and NativeButton. The window procedures only
// translate messages into EventSink calls.
#include <windows.h>
#include <commctrl.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "platform/win32/win32_backend.h"
#include "util/Int32.h"

namespace vizo::platform::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"Vizo";

uint32_t ShiftOf(WPARAM keys) {
  uint32_t s = 0;
  if (keys & MK_SHIFT) s |= kShiftKey;
  if (keys & MK_CONTROL) s |= kCtrlKey;
  if (keys & MK_LBUTTON) s |= kLeftButton;
  if (keys & MK_RBUTTON) s |= kRightButton;
  if (keys & MK_MBUTTON) s |= kMiddleButton;
  if (GetKeyState(VK_MENU) < 0) s |= kAltKey;
  return s;
}

TPoint PointOf(LPARAM lParam) {
  return {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

ATOM RegisterWindowClass(HINSTANCE instance) {
  static ATOM atom = 0;
  if (atom) return atom;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // A DC of its own: a shared one is reset each time it is given back (under
  // Wine a font selection), and the picture is painted through it every frame.
  wc.style = CS_DBLCLKS | CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it exists
  wc.hInstance = instance;
  // The program's icon, resource 1, when the exe carries one.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // What shows where no picture has been painted yet.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  atom = RegisterClassExW(&wc);
  return atom;
}

// The window font (MS Sans Serif, 11 pixels at 96 pixels per inch) at dpi.
HFONT MakeFont(UINT dpi) {
  return CreateFontW(-MulDiv(11, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

// A function of user32 that older systems lack, looked up rather than linked
// so that they still start; null where there is none.
template <class Fn>
Fn User32Function(const char* name) {
  FARPROC p = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  Fn fn = nullptr;
  static_assert(sizeof fn == sizeof p);
  std::memcpy(&fn, &p, sizeof fn);
  return fn;
}

}  // namespace

UINT WindowDpi(HWND hwnd) {
  // Systems before Windows 10 have no GetDpiForWindow; they have one density
  // for every monitor.
  static const auto forWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (forWindow) {
    if (const UINT dpi = forWindow(hwnd)) return dpi;
  }
  int dpi = 96;
  if (HDC dc = GetDC(nullptr)) {
    dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

namespace {

// The system's metric at dpi: GetSystemMetricsForDpi where the system has it
// (Windows 10 1607 on), else its one density's, in proportion.
int MetricForDpi(int index, UINT dpi) {
  static const auto forDpi = User32Function<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  if (forDpi) return forDpi(index, dpi);
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(WindowDpi(nullptr)));
}

}  // namespace

// ---- the top-level window

Win32Window::Win32Window(Win32Backend& backend) : backend_(backend) {
  if (!RegisterWindowClass(backend_.Instance())) {
    throw std::runtime_error("Win32: the window class could not be registered");
  }
  // A resizable frame with the system menu and minimize button, no maximize.
  const DWORD style = (WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX) | WS_CLIPCHILDREN;
  hwnd_ = CreateWindowExW(0, kWindowClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, backend_.Instance(), nullptr);
  if (!hwnd_) throw std::runtime_error("Win32: the window could not be made");
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::Proc));
  // The controls' text in the window's font, for the density of its monitor.
  font_ = MakeFont(WindowDpi(hwnd_));
  backend_.AddWindow(this);
  // Lock, unlock, disconnect and reconnect of the session, so the drivers
  // rest while the system refuses the screen. Without it they only find out
  // through refused copies.
  sessionNotices_ = WTSRegisterSessionNotification(hwnd_, NOTIFY_FOR_THIS_SESSION) != FALSE;
}

Win32Window::~Win32Window() {
  if (sessionNotices_) WTSUnRegisterSessionNotification(hwnd_);
  backend_.RemoveWindow(this);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  if (toolTip_) DestroyWindow(toolTip_);
  DestroyWindow(hwnd_);
  if (font_) DeleteObject(font_);
}

int32_t Win32Window::PixelsPerInch() const {
  // The density WM_DPICHANGED gave is the window's from then on, even where
  // the system's own answer lags behind the message.
  return static_cast<int32_t>(toldDpi_ ? toldDpi_ : WindowDpi(hwnd_));
}

ScrollBarMetrics Win32Window::VerticalScrollBar(int32_t ppi) const {
  const UINT dpi = ppi > 0 ? static_cast<UINT>(ppi) : 96;
  return {MetricForDpi(SM_CXVSCROLL, dpi), MetricForDpi(SM_CYVSCROLL, dpi), MetricForDpi(SM_CYVTHUMB, dpi)};
}

Win32Window* Win32Window::From(HWND hwnd) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

TPoint Win32Window::ClientOrigin() const {
  POINT p{0, 0};
  ClientToScreen(hwnd_, &p);
  return {p.x, p.y};
}

TSize Win32Window::ClientSize() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return {r.right - r.left, r.bottom - r.top};
}

void Win32Window::Paint(const TDIB& buffer, int32_t x, int32_t y) {
  if (buffer.Empty()) return;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  if (HDC src = static_cast<HDC>(buffer.NativeHandle())) {
    BitBlt(dc, x, y, buffer.Width(), buffer.Height(), src, 0, 0, SRCCOPY);
  } else {
    // A buffer on the heap: the same pixels through a top-down description.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = buffer.Width();
    info.bmiHeader.biHeight = -buffer.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(buffer.Width()), static_cast<DWORD>(buffer.Height()), 0, 0,
                      0, static_cast<UINT>(buffer.Height()), buffer.TopRow(), &info, DIB_RGB_COLORS);
  }
  ReleaseDC(hwnd_, dc);
}

void Win32Window::SetCaption(const std::string& text) { SetWindowTextW(hwnd_, WideText(text).c_str()); }

WindowRect Win32Window::Bounds() const {
  RECT r{};
  if (IsIconic(hwnd_)) {
    // A minimized window sits far off the screen; its place is the one it
    // comes back to, which the placement gives in work-area pixels.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    GetWindowPlacement(hwnd_, &wp);
    r = wp.rcNormalPosition;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY), &mi)) {
      OffsetRect(&r, mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top);
    }
  } else {
    GetWindowRect(hwnd_, &r);
  }
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Window::SetBounds(const WindowRect& outer) {
  ++settingBounds_;
  SetWindowPos(hwnd_, nullptr, outer.Left, outer.Top, outer.Width, outer.Height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  --settingBounds_;
}

void Win32Window::SetStayOnTop(bool onTop) {
  ++settingBounds_;
  SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  --settingBounds_;
}

void Win32Window::SetVisible(bool visible) {
  if (!visible) {
    ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  // The first show takes what the system was asked for at start (a
  // minimized start, for one).
  const int how = shownOnce_ ? SW_SHOW : SW_SHOWDEFAULT;
  shownOnce_ = true;
  ShowWindow(hwnd_, how);
  UpdateWindow(hwnd_);
}

bool Win32Window::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

bool Win32Window::PostUserMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // Only the application's own range: anything lower is a system message,
  // which the window would act on.
  if (msg < WM_USER || msg > 0xBFFF) return false;
  return PostMessageW(hwnd_, msg, wParam, lParam) != FALSE;
}

void Win32Window::FocusSelf() { ::SetFocus(hwnd_); }

Win32Child* Win32Window::Child(HWND hwnd) const {
  if (!hwnd) return nullptr;
  for (Win32Child* c : children_)
    if (c->Handle() == hwnd) return c;
  return nullptr;
}

NativeControl* Win32Window::FocusedControl() const {
  Win32Child* c = Child(GetFocus());
  return c ? &c->Native() : nullptr;
}

void Win32Window::RemoveChild(Win32Child* child) { std::erase(children_, child); }

HWND Win32Window::ToolTip() {
  if (!toolTip_) {
    // Not owned by the window: under Wine a top-most owned tip keeps its
    // owner from ever becoming a top-most window itself.
    toolTip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                               backend_.Instance(), nullptr);
  }
  return toolTip_;
}

LRESULT CALLBACK Win32Window::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Win32Window* self = From(hwnd);
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->Handle(msg, wParam, lParam);
}

void Win32Window::ReportWheel(WPARAM wParam, LPARAM lParam) {
  const auto delta = static_cast<int16_t>(HIWORD(wParam));
  const uint32_t shift = ShiftOf(LOWORD(wParam));
  NativeControl* focus = FocusedControl();
  const TPoint screen = PointOf(lParam);
  backend_.Report([&](EventSink& s) { s.MouseWheel(*this, focus, shift, delta, screen); });
}

void Win32Window::ReportScroll(WPARAM wParam, LPARAM lParam) {
  Win32Child* child = Child(reinterpret_cast<HWND>(lParam));
  if (!child || !child->IsScrollBar()) return;
  const int code = LOWORD(wParam);
  if (code < 0 || code > 8) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(child->Handle(), SB_CTL, &si);
  auto& bar = static_cast<NativeScrollBar&>(child->Native());
  const auto request = static_cast<ScrollRequest>(code);
  const bool thumb = request == ScrollRequest::ThumbPosition || request == ScrollRequest::ThumbTrack;
  const int32_t trackPos = thumb ? si.nTrackPos : si.nPos;
  backend_.Report([&](EventSink& s) { s.Scroll(bar, request, trackPos); });
}

void Win32Window::ReportResized() {
  if (settingBounds_ || IsIconic(hwnd_)) return;
  backend_.Report([&](EventSink& s) { s.Resized(*this); });
}

void Win32Window::ReportSize(WPARAM wParam) {
  if (wParam == SIZE_MINIMIZED) {
    backend_.Minimized(true);
    return;
  }
  if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) backend_.Minimized(false);
  ReportResized();
}

LRESULT Win32Window::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      const uint32_t shift = ShiftOf(wParam);
      const TPoint p = PointOf(lParam);
      backend_.Report([&](EventSink& s) { s.MouseMove(*this, nullptr, shift, p); });
      return 0;
    }
    case WM_MOUSEWHEEL:
      ReportWheel(wParam, lParam);
      return 0;
    case WM_CONTEXTMENU: {
      // A scroll bar has a menu of its own.
      if (Win32Child* c = Child(reinterpret_cast<HWND>(wParam)); c && c->IsScrollBar()) break;
      if (lParam == -1) {
        // From the keyboard: the menu opens wherever the pointer is.
        backend_.SetMenuOwner(hwnd_);
        backend_.Report([&](EventSink& s) { s.ContextMenuKey(*this); });
        return 0;
      }
      POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      POINT client = p;
      ScreenToClient(hwnd_, &client);
      RECT r{};
      GetClientRect(hwnd_, &r);
      if (!PtInRect(&r, client)) break;  // the caption's system menu
      backend_.SetMenuOwner(hwnd_);
      const TPoint screen{p.x, p.y};
      backend_.Report([&](EventSink& s) { s.ContextMenu(*this, screen); });
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      ReportScroll(wParam, lParam);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        Win32Child* c = Child(reinterpret_cast<HWND>(lParam));
        if (c && !c->IsScrollBar()) {
          auto& button = static_cast<NativeButton&>(c->Native());
          backend_.Report([&](EventSink& s) { s.ButtonClick(button); });
        }
        return 0;
      }
      break;
    case WM_SIZE:
      ReportSize(wParam);
      return 0;
    case WM_MOVE:
    case WM_EXITSIZEMOVE:
      ReportResized();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (minTrack_.Width > 0) info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, minTrack_.Width);
      if (minTrack_.Height > 0)
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, minTrack_.Height);
      return 0;
    }
    case WM_CLOSE:
      backend_.Report([&](EventSink& s) { s.CloseRequest(*this); });
      return 0;
    case WM_DPICHANGED: {
      // The text for the new density first; the form then lays itself out
      // and takes the suggested rectangle.
      toldDpi_ = HIWORD(wParam) ? HIWORD(wParam) : toldDpi_;
      if (HFONT font = MakeFont(static_cast<UINT>(PixelsPerInch()))) {
        for (Win32Child* c : children_) SendMessageW(c->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (font_) DeleteObject(font_);
        font_ = font;
      }
      const RECT& r = *reinterpret_cast<const RECT*>(lParam);
      const WindowRect suggested{r.left, r.top, r.right - r.left, r.bottom - r.top};
      backend_.Report([&](EventSink& s) { s.DpiChanged(*this, suggested); });
      return 0;
    }
    case WM_DISPLAYCHANGE:
      backend_.Report([&](EventSink& s) { s.DisplaysChanged(); });
      break;
    case WM_ENDSESSION:
      if (wParam) {
        // Logoff or shutdown: the system ends the process once this returns,
        // so the whole shutdown runs now. It destroys this window too, so
        // nothing of it is touched afterwards, and the process ends here
        // rather than return into frames that are gone.
        Win32Backend& backend = backend_;
        backend.Report([](EventSink& s) { s.SessionEnd(); });
        std::exit(0);
      }
      return 0;
    case WM_WTSSESSION_CHANGE:
      backend_.SessionChanged(static_cast<uint32_t>(wParam));
      return 0;
    case WM_ACTIVATEAPP: {
      const bool active = wParam != FALSE;
      backend_.Report([&](EventSink& s) { s.AppActivated(active); });
      return 0;
    }
    default:
      if (msg >= WM_USER && msg <= 0xBFFF) {
        backend_.Report([&](EventSink& s) {
          s.UserMessage(*this, msg, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
        });
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// ---- child controls

Win32Child::Win32Child(Win32Window& parent, HWND hwnd, bool scrollBar)
    : parent_(parent), hwnd_(hwnd), scrollBar_(scrollBar) {
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Subclassed for the mouse moves and wheel turns over the control.
  oldProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Child::Proc)));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent_.Font()), FALSE);
  parent_.AddChild(this);
}

Win32Child::~Win32Child() {
  parent_.RemoveChild(this);
  if (GetFocus() == hwnd_) ::SetFocus(parent_.Handle());
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
}

Win32Child* Win32Child::From(HWND hwnd) {
  return reinterpret_cast<Win32Child*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Child::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Win32Child* self = From(hwnd);
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_MOUSEMOVE: {
      const uint32_t shift = ShiftOf(wParam);
      const TPoint p = PointOf(lParam);
      NativeControl& over = self->Native();
      Win32Window& w = self->parent_;
      w.Backend().Report([&](EventSink& s) { s.MouseMove(w, &over, shift, p); });
      break;
    }
    case WM_MOUSEWHEEL:
      self->parent_.ReportWheel(wParam, lParam);
      return 0;
    default:
      break;
  }
  return CallWindowProcW(self->oldProc_, hwnd, msg, wParam, lParam);
}

void Win32Child::Bounds(const WindowRect& b) {
  SetWindowPos(hwnd_, nullptr, b.Left, b.Top, b.Width, b.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Child::Visible(bool visible) {
  if (!visible && GetFocus() == hwnd_) ::SetFocus(parent_.Handle());
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32Child::Enabled(bool enabled) {
  if (!enabled && GetFocus() == hwnd_) ::SetFocus(parent_.Handle());
  EnableWindow(hwnd_, enabled);
}

void Win32Window::SetToolHint(HWND tool, const std::string& text) {
  HWND tip = ToolTip();
  if (!tip) return;
  std::wstring wide = WideText(text);
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  if (wide.empty()) return;
  ti.lpszText = wide.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// The window is a tool of its own: its tip shows where no control lies.
void Win32Window::SetHint(const std::string& text) { SetToolHint(hwnd_, text); }

void Win32Child::Hint(const std::string& text) { parent_.SetToolHint(hwnd_, text); }

void Win32Child::Focus() { ::SetFocus(hwnd_); }

namespace {

// The NativeControl members of a Win32 control with interface Interface.
template <class Interface>
class Win32Control : public Interface, public Win32Child {
 public:
  Win32Control(Win32Window& parent, HWND hwnd, bool scrollBar) : Win32Child(parent, hwnd, scrollBar) {}
  NativeControl& Native() override { return *this; }
  void SetBounds(const WindowRect& bounds) override { Bounds(bounds); }
  void SetVisible(bool visible) override { Visible(visible); }
  void SetEnabled(bool enabled) override { Enabled(enabled); }
  void SetHint(const std::string& text) override { Hint(text); }
  void SetFocus() override { Focus(); }
};

class Win32ScrollBar final : public Win32Control<NativeScrollBar> {
 public:
  Win32ScrollBar(Win32Window& parent, HWND hwnd) : Win32Control(parent, hwnd, true) {}
  // A scroll bar shows no text; its window text is what screen readers announce.
  void SetAccessibleName(const std::string& name) override { SetWindowTextW(Handle(), WideText(name).c_str()); }
  void SetState(const ScrollBarState& state) override {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMin = state.Min;
    // With a page the range reaches its end when the page's top is at Max.
    si.nMax = state.PageSize > 0 ? Saturate32(int64_t{state.Max} + state.PageSize - 1) : state.Max;
    si.nPage = static_cast<UINT>(std::max(state.PageSize, 0));
    si.nPos = state.Position;
    SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
  }
};

class Win32Button final : public Win32Control<NativeButton> {
 public:
  Win32Button(Win32Window& parent, HWND hwnd) : Win32Control(parent, hwnd, false) {}
  void SetCaption(const std::string& text) override { SetWindowTextW(Handle(), WideText(text).c_str()); }
};

}  // namespace

std::unique_ptr<NativeScrollBar> Win32Window::CreateScrollBar(bool vertical) {
  HWND h = CreateWindowExW(0, L"SCROLLBAR", nullptr,
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | (vertical ? SBS_VERT : SBS_HORZ), 0, 0, 0, 0,
                           hwnd_, nullptr, backend_.Instance(), nullptr);
  if (!h) throw std::runtime_error("Win32: a scroll bar could not be made");
  try {
    return std::make_unique<Win32ScrollBar>(*this, h);
  } catch (...) {
    DestroyWindow(h);
    throw;
  }
}

std::unique_ptr<NativeButton> Win32Window::CreateButton() {
  HWND h = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                           hwnd_, nullptr, backend_.Instance(), nullptr);
  if (!h) throw std::runtime_error("Win32: a button could not be made");
  try {
    return std::make_unique<Win32Button>(*this, h);
  } catch (...) {
    DestroyWindow(h);
    throw;
  }
}

std::unique_ptr<NativeWindow> Win32Backend::CreateNativeWindow() { return std::make_unique<Win32Window>(*this); }

void* NativeHandleOf(NativeWindow& window) { return static_cast<Win32Window&>(window).Handle(); }

void* NativeHandleOf(NativeControl& control) {
  if (auto* bar = dynamic_cast<Win32ScrollBar*>(&control)) return bar->Handle();
  if (auto* button = dynamic_cast<Win32Button*>(&control)) return button->Handle();
  return nullptr;
}

}  // namespace vizo::platform::win32
