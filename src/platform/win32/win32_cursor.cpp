// Win32 cursor image: Platform::CurrentCursor and its CursorImage.
#include <windows.h>

#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {
namespace {

class Win32Cursor final : public CursorImage {
 public:
  Win32Cursor(HCURSOR cursor, TPoint hotspot) : cursor_(cursor), hotspot_(hotspot) {}

  TPoint Hotspot() const override { return hotspot_; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    HDC dc = static_cast<HDC>(target.NativeHandle());
    if (!dc) return;
    DrawIconEx(dc, left, top, cursor_, 0, 0, 0, nullptr, DI_NORMAL);
    // The overlay reads the pixels next; GDI may still hold the drawing back.
    GdiFlush();
  }

 private:
  HCURSOR cursor_;  // shared with the system, never destroyed here
  TPoint hotspot_;
};

}  // namespace

std::unique_ptr<CursorImage> Win32Pixels::CurrentCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetCursorInfo(&info) || !info.hCursor) return nullptr;
  // A handle names one cursor for its whole life (a user handle's value
  // carries a reuse count, so a freed one does not come back at once for
  // another cursor), and that cursor's hotspot never changes.
  if (info.hCursor != cursorHandle_) {
    ICONINFO icon{};
    if (!GetIconInfo(info.hCursor, &icon)) return nullptr;
    // Copies of both bitmaps come with it; a null colour bitmap (monochrome
    // cursors) is harmless to delete.
    DeleteObject(icon.hbmMask);
    DeleteObject(icon.hbmColor);
    cursorHandle_ = info.hCursor;
    cursorHotspot_ = {static_cast<int32_t>(icon.xHotspot), static_cast<int32_t>(icon.yHotspot)};
  }
  return std::make_unique<Win32Cursor>(info.hCursor, cursorHotspot_);
}

}  // namespace vizo::platform::win32
