// Win32 cursor image: Platform::CurrentCursor and its CursorImage.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>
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

}  // namespace

// A cursor's two bitmaps as GetIconInfo hands them over (copies of the
// system's), kept while the cursor shows and released with the last image.
struct CursorIcon {
  HCURSOR cursor = nullptr;  // shared with the system, never destroyed here
  ICONINFO info{};
  TSize size;
  CursorIcon() = default;
  CursorIcon(const CursorIcon&) = delete;
  CursorIcon& operator=(const CursorIcon&) = delete;
  ~CursorIcon() {
    // A null colour bitmap (monochrome cursors) is harmless to delete.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
  }
};

namespace {

std::shared_ptr<const CursorIcon> ReadIcon(HCURSOR cursor) {
  auto icon = std::make_shared<CursorIcon>();
  if (!cursor || !GetIconInfo(cursor, &icon->info)) return nullptr;
  icon->cursor = cursor;
  // A monochrome cursor's one bitmap holds the AND mask above the XOR mask.
  BITMAP bm{};
  if (icon->info.hbmColor) {
    if (GetObjectW(icon->info.hbmColor, sizeof bm, &bm)) icon->size = {bm.bmWidth, bm.bmHeight};
  } else if (icon->info.hbmMask && GetObjectW(icon->info.hbmMask, sizeof bm, &bm)) {
    icon->size = {bm.bmWidth, bm.bmHeight / 2};
  }
  return icon;
}

class Win32Cursor final : public CursorImage {
 public:
  Win32Cursor(std::shared_ptr<const CursorIcon> icon, uint32_t step, uint64_t serial)
      : icon_(std::move(icon)), step_(step), serial_(serial) {}

  TPoint Hotspot() const override {
    return {static_cast<int32_t>(icon_->info.xHotspot), static_cast<int32_t>(icon_->info.yHotspot)};
  }
  TSize Size() const override { return icon_->size; }
  bool Monochrome() const override { return icon_->info.hbmColor == nullptr; }
  uint64_t Serial() const override { return serial_; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    HDC dc = static_cast<HDC>(target.NativeHandle());
    if (!dc) return;
    DrawIconEx(dc, left, top, icon_->cursor, 0, 0, step_, nullptr, DI_NORMAL);
    // The overlay reads the pixels next; GDI may still hold the drawing back.
    GdiFlush();
  }

 private:
  std::shared_ptr<const CursorIcon> icon_;
  UINT step_;  // the animation step to draw
  uint64_t serial_;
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
  std::shared_ptr<const CursorIcon> icon = ReadIcon(handle);
  if (!icon) return nullptr;
  return std::make_unique<Win32Cursor>(std::move(icon), CurrentStep(handle, nowMs), 0);
}

std::unique_ptr<CursorImage> Win32Pixels::CurrentCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (inTick_ && tickCursor_) {
    // read with the tick's pointer
    info.hCursor = static_cast<HCURSOR>(tickCursor_->cursor);
    info.flags = tickCursor_->flags;
  } else if (!GetCursorInfo(&info)) {
    return nullptr;
  }
  if (!info.hCursor) return nullptr;
  // Hidden, or suppressed while touch or pen input drives the pointer: the
  // screen shows no cursor, so neither does the picture.
  if (!(info.flags & CURSOR_SHOWING) || (info.flags & CURSOR_SUPPRESSED)) return nullptr;
  const uint32_t now = GetTickCount();
  // The same handle as last tick is the same picture: its bitmaps are read
  // again only for another handle, and once a second (a new cursor scheme
  // gives the system's cursors other pictures under their old handles).
  if (!icon_ || icon_->cursor != info.hCursor || now - iconReadAt_ >= kIconRereadMs) {
    icon_ = ReadIcon(info.hCursor);
    iconReadAt_ = now;
    ++cursorReads_;
    ++cursorSerial_;
    if (!icon_) return nullptr;
  }
  const uint32_t step = CurrentStep(info.hCursor, now);
  if (step != iconStep_) {
    iconStep_ = step;
    ++cursorSerial_;
  }
  return std::make_unique<Win32Cursor>(icon_, step, cursorSerial_);
}

int64_t Win32Pixels::CursorReads() const { return static_cast<int64_t>(cursorReads_); }

}  // namespace vizo::platform::win32
