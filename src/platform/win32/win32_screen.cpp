// Win32 screen, pointer and clocks: Platform::PrimaryDisplay, DisplayAt,
// Displays, CopyScreen, CursorPos, TickCount and MilliSeconds.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <vector>

#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {

namespace {

WindowRect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

struct Bounds {
  bool any = false, primary = false;
  RECT all{}, origin{};
};

BOOL CALLBACK AddBounds(HMONITOR, HDC, LPRECT rect, LPARAM list) {
  auto& b = *reinterpret_cast<Bounds*>(list);
  if (!rect) return TRUE;
  if (!b.any) {
    b.all = *rect;
    b.any = true;
  } else {
    UnionRect(&b.all, &b.all, rect);
  }
  if (rect->left == 0 && rect->top == 0 && !b.primary) {
    b.origin = *rect;
    b.primary = true;
  }
  return TRUE;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    auto& displays = *reinterpret_cast<std::vector<WindowRect>*>(list);
    if (info.dwFlags & MONITORINFOF_PRIMARY) {
      displays.insert(displays.begin(), RectOf(info.rcMonitor));
    } else {
      displays.push_back(RectOf(info.rcMonitor));
    }
  }
  return TRUE;
}

}  // namespace

// Each system metric of a display's size takes the system's display lock
// (under Wine three server requests); a tick's copy asks for six of them. One
// enumeration answers them all with the same rectangles.
const Win32Pixels::Layout* Win32Pixels::TickLayout() {
  if (!inTick_) return nullptr;
  if (!tickLayout_) {
    Bounds b;
    EnumDisplayMonitors(nullptr, nullptr, AddBounds, reinterpret_cast<LPARAM>(&b));
    if (b.any && b.primary) {
      tickLayout_.emplace(Layout{RectOf(b.origin), RectOf(b.all)});
    } else {
      tickLayout_.emplace(std::nullopt);  // the metrics answer, as outside a tick
    }
  }
  return *tickLayout_ ? &**tickLayout_ : nullptr;
}

void Win32Pixels::BeginTick() {
  inTick_ = true;
  tickLayout_.reset();
  tickCursor_.reset();
}

void Win32Pixels::EndTick() {
  inTick_ = false;
  tickLayout_.reset();
  tickCursor_.reset();
}

WindowRect Win32Pixels::PrimaryDisplay() {
  if (const Layout* layout = TickLayout()) return layout->primary;
  // The primary display always starts at the origin of the screen's coordinates.
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

WindowRect Win32Pixels::DisplayAt(TPoint point) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(POINT{point.X, point.Y}, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return PrimaryDisplay();
  return RectOf(info.rcMonitor);
}

std::vector<WindowRect> Win32Pixels::Displays() {
  std::vector<WindowRect> displays;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&displays));
  if (displays.empty()) displays.push_back(PrimaryDisplay());
  return displays;
}

Win32Pixels::~Win32Pixels() { DropScreenDc(); }

void Win32Pixels::DropScreenDc() {
  if (screenDc_) ReleaseDC(nullptr, static_cast<HDC>(screenDc_));
  screenDc_ = nullptr;
}

void* Win32Pixels::ScreenDc(const WindowRect& virtualScreen) {
  if (screenDcFor_ != virtualScreen) DropScreenDc();
  if (!screenDc_) {
    screenDc_ = GetDC(nullptr);
    screenDcFor_ = virtualScreen;
  }
  return screenDc_;
}

bool Win32Pixels::ScreenAccessible() {
  // The documented sign of the Winlogon desktop (lock screen, Ctrl+Alt+Del,
  // a UAC prompt): the input desktop cannot be opened.
  HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!input) return false;
  CloseDesktop(input);
  return true;
}

bool Win32Pixels::CopyScreen(TDIB& target, int32_t left, int32_t top) {
  // The copy goes straight into the buffer's own bitmap; a heap buffer has none.
  HDC dest = static_cast<HDC>(target.NativeHandle());
  if (!dest) return false;
  const int64_t w = target.Width(), h = target.Height();

  // Only the part on the virtual screen is copied: asked for a rectangle that
  // reaches beyond it, as the capture does at the display's edges, Wine's
  // BitBlt blackens all of it and still reports success. Beyond the screen
  // there are no pixels; that part reads as 0.
  WindowRect v;
  if (const Layout* layout = TickLayout()) {
    v = layout->virtualScreen;
  } else {
    v = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
         GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  }
  const int64_t vx = v.Left, vy = v.Top, vr = vx + int64_t{v.Width}, vb = vy + int64_t{v.Height};
  const int64_t x0 = std::clamp<int64_t>(vx - left, 0, w), y0 = std::clamp<int64_t>(vy - top, 0, h);
  const int64_t x1 = std::clamp<int64_t>(vr - left, x0, w), y1 = std::clamp<int64_t>(vb - top, y0, h);

  if (x1 > x0 && y1 > y0) {
    HDC screen = static_cast<HDC>(ScreenDc(v));
    if (!screen) return false;
    const BOOL copied = BitBlt(dest, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                               static_cast<int>(y1 - y0), screen, static_cast<int>(left + x0),
                               static_cast<int>(top + y0), SRCCOPY);
    // GDI may hold the copy back in its batch; the pixel passes read the memory next.
    GdiFlush();
    if (!copied) {
      // A refusal may be the DC's own (a desktop switch): the next copy takes a fresh one.
      DropScreenDc();
      return false;
    }
  }
  for (int64_t y = 0; y < h; ++y) {
    uint32_t* row = target.Row(static_cast<int32_t>(y));
    if (y < y0 || y >= y1) {
      std::fill(row, row + w, 0u);
    } else {
      std::fill(row, row + x0, 0u);
      std::fill(row + x1, row + w, 0u);
    }
  }
  return true;
}

bool Win32Pixels::CursorPos(TPoint& pos) {
  if (inTick_) {
    // The cursor record holds the position too, read the same way (GetCursorInfo
    // reads it as GetCursorPos does); a tick that also blends the cursor in
    // then asks the system once for both. Under Wine each costs four server
    // requests and an X round trip.
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (GetCursorInfo(&info)) {
      tickCursor_ = TickCursor{info.hCursor, info.flags};
      pos = {info.ptScreenPos.x, info.ptScreenPos.y};
      return true;
    }
  }
  POINT p;
  if (!GetCursorPos(&p)) return false;
  pos = {p.x, p.y};
  return true;
}

uint32_t Win32Pixels::TickCount() { return GetTickCount(); }

uint32_t Win32Pixels::MilliSeconds() { return timeGetTime(); }

}  // namespace vizo::platform::win32
