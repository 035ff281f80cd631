// Win32 cursor image: Platform::CurrentCursor and its CursorImage.
#include <windows.h>

#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {
namespace {

class Win32Cursor final : public CursorImage {
 public:
  Win32Cursor(HCURSOR cursor, const ICONINFO& icon) : cursor_(cursor), icon_(icon) {}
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

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    HDC dc = static_cast<HDC>(target.NativeHandle());
    if (!dc) return;
    DrawIconEx(dc, left, top, cursor_, 0, 0, 0, nullptr, DI_NORMAL);
    // The overlay reads the pixels next; GDI may still hold the drawing back.
    GdiFlush();
  }

 private:
  HCURSOR cursor_;  // shared with the system, never destroyed here
  ICONINFO icon_;
};

}  // namespace

std::unique_ptr<CursorImage> Win32Pixels::CurrentCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetCursorInfo(&info) || !info.hCursor) return nullptr;
  ICONINFO icon{};
  if (!GetIconInfo(info.hCursor, &icon)) return nullptr;
  try {
    return std::make_unique<Win32Cursor>(info.hCursor, icon);
  } catch (...) {
    DeleteObject(icon.hbmMask);
    DeleteObject(icon.hbmColor);
    throw;
  }
}

}  // namespace vizo::platform::win32
