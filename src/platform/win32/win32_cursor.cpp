// Win32 cursor image: Platform::CurrentCursor and its CursorImage.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {
namespace {

// user32's frame table of an animated cursor: the handle of step istep, its
// rate in jiffies (1/60 s) and the number of steps. Not in the headers, but
// exported by every Windows since NT and by Wine.
using FrameInfoFn = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);

FrameInfoFn FrameInfo() {
  static const FrameInfoFn fn = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<FrameInfoFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetCursorFrameInfo")))
                  : nullptr;
  }();
  return fn;
}

// The step an animated cursor shows at nowMs, from its steps' rates; 0 for
// a cursor of one step.
uint32_t CurrentStep(HCURSOR cursor, uint32_t nowMs) {
  FrameInfoFn info = FrameInfo();
  if (!info) return 0;
  DWORD rate = 0, steps = 0;
  if (!info(cursor, 0, 0, &rate, &steps) || steps <= 1) return 0;
  constexpr DWORD kMostSteps = 256;  // beyond that, the rest count as the last
  std::vector<uint32_t> rates;
  rates.reserve(std::min(steps, kMostSteps));
  for (DWORD i = 0; i < steps && i < kMostSteps; ++i) {
    DWORD r = 0, n = 0;
    if (!info(cursor, 0, i, &r, &n)) break;
    rates.push_back(r);
  }
  return AnimationStep(rates, nowMs);
}

class Win32Cursor final : public CursorImage {
 public:
  Win32Cursor(HCURSOR cursor, const ICONINFO& icon, uint32_t step)
      : cursor_(cursor), icon_(icon), step_(step) {}
  ~Win32Cursor() override {
    // GetIconInfo hands over copies of both bitmaps; a null colour bitmap
    // (monochrome cursors) is harmless to delete.
    DeleteObject(icon_.hbmMask);
    DeleteObject(icon_.hbmColor);
  }
  Win32Cursor(const Win32Cursor&) = delete;
  Win32Cursor& operator=(const Win32Cursor&) = delete;

  TPoint Hotspot() const override {
    return {static_cast<int32_t>(icon_.xHotspot), static_cast<int32_t>(icon_.yHotspot)};
  }

  TSize Size() const override {
    // A monochrome cursor's one bitmap holds the AND mask above the XOR mask.
    BITMAP bm{};
    if (icon_.hbmColor) {
      if (!GetObjectW(icon_.hbmColor, sizeof bm, &bm)) return {};
      return {bm.bmWidth, bm.bmHeight};
    }
    if (!icon_.hbmMask || !GetObjectW(icon_.hbmMask, sizeof bm, &bm)) return {};
    return {bm.bmWidth, bm.bmHeight / 2};
  }

  bool Monochrome() const override { return icon_.hbmColor == nullptr; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    HDC dc = static_cast<HDC>(target.NativeHandle());
    if (!dc) return;
    DrawIconEx(dc, left, top, cursor_, 0, 0, step_, nullptr, DI_NORMAL);
    // The overlay reads the pixels next; GDI may still hold the drawing back.
    GdiFlush();
  }

 private:
  HCURSOR cursor_;  // shared with the system, never destroyed here
  ICONINFO icon_;
  UINT step_;  // the animation step to draw
};

}  // namespace

uint32_t AnimationStep(const std::vector<uint32_t>& ratesJiffies, uint32_t nowMs) {
  uint64_t period = 0;
  for (uint32_t r : ratesJiffies) period += r;
  if (period == 0) return 0;
  // In jiffies since the clock's start; the phase the system began with is
  // not to be had, the rate is.
  uint64_t t = (uint64_t{nowMs} * 60 / 1000) % period;
  for (size_t i = 0; i < ratesJiffies.size(); ++i) {
    if (t < ratesJiffies[i]) return static_cast<uint32_t>(i);
    t -= ratesJiffies[i];
  }
  return static_cast<uint32_t>(ratesJiffies.size() - 1);
}

std::unique_ptr<CursorImage> CursorImageOf(void* cursor, uint32_t nowMs) {
  HCURSOR handle = static_cast<HCURSOR>(cursor);
  ICONINFO icon{};
  if (!handle || !GetIconInfo(handle, &icon)) return nullptr;
  try {
    return std::make_unique<Win32Cursor>(handle, icon, CurrentStep(handle, nowMs));
  } catch (...) {
    DeleteObject(icon.hbmMask);
    DeleteObject(icon.hbmColor);
    throw;
  }
}

std::unique_ptr<CursorImage> Win32Pixels::CurrentCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetCursorInfo(&info) || !info.hCursor) return nullptr;
  // Hidden, or suppressed while touch or pen input drives the pointer: the
  // screen shows no cursor, so neither does the picture.
  if (!(info.flags & CURSOR_SHOWING) || (info.flags & CURSOR_SUPPRESSED)) return nullptr;
  return CursorImageOf(info.hCursor, GetTickCount());
}

}  // namespace vizo::platform::win32
