// Headless screen, pointer, cursor and window painting: Platform::CopyScreen,
// CursorPos, CurrentCursor and Window::Paint.
#include <algorithm>

#include "platform/headless/Headless.h"

namespace vizo::platform {

bool HeadlessPlatform::CopyScreen(TDIB& target, int32_t left, int32_t top) {
  for (int32_t y = 0; y < target.Height(); ++y) {
    uint32_t* row = target.Row(y);
    const int64_t sy = static_cast<int64_t>(top) + y;
    for (int32_t x = 0; x < target.Width(); ++x) {
      const int64_t sx = static_cast<int64_t>(left) + x;
      const bool inside = sx >= 0 && sx < screen_.width && sy >= 0 && sy < screen_.height;
      row[x] = inside ? screen_.At(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0;
    }
  }
  return true;
}

bool HeadlessPlatform::CursorPos(TPoint& pos) {
  if (pointerRefused_) return false;
  pos = pointer_;
  return true;
}

class HeadlessCursorImage final : public CursorImage {
 public:
  HeadlessCursorImage(HeadlessPlatform& owner, const HeadlessCursor& cursor)
      : owner_(owner), cursor_(cursor) {
    ++owner_.cursorsOutstanding_;
  }
  ~HeadlessCursorImage() override { --owner_.cursorsOutstanding_; }

  TPoint Hotspot() const override { return cursor_.hotspot; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    const Picture& img = cursor_.image;
    for (int32_t y = 0; y < img.height; ++y) {
      for (int32_t x = 0; x < img.width; ++x) {
        const uint32_t argb = img.At(x, y);
        if ((argb >> 24) == 0) continue;
        const int64_t tx = static_cast<int64_t>(left) + x, ty = static_cast<int64_t>(top) + y;
        if (target.Contains(tx, ty)) {
          target.Row(static_cast<int32_t>(ty))[tx] = argb & 0x00FFFFFFu;
        }
      }
    }
  }

 private:
  HeadlessPlatform& owner_;
  HeadlessCursor cursor_;
};

std::unique_ptr<CursorImage> HeadlessPlatform::CurrentCursor() {
  if (!cursor_) return nullptr;
  return std::make_unique<HeadlessCursorImage>(*this, *cursor_);
}

void HeadlessWindow::Paint(const TDIB& buffer, int32_t x, int32_t y) {
  ++paintCount_;
  if (painted_.width != size_.Width || painted_.height != size_.Height) {
    painted_.width = std::max(size_.Width, 0);
    painted_.height = std::max(size_.Height, 0);
    painted_.pixels.assign(static_cast<size_t>(painted_.width) * painted_.height, 0);
  }
  for (int32_t by = 0; by < buffer.Height(); ++by) {
    const int64_t cy = static_cast<int64_t>(y) + by;
    if (cy < 0 || cy >= painted_.height) continue;
    const uint32_t* row = buffer.Row(by);
    for (int32_t bx = 0; bx < buffer.Width(); ++bx) {
      const int64_t cx = static_cast<int64_t>(x) + bx;
      if (cx < 0 || cx >= painted_.width) continue;
      // Painting ignores the fourth byte.
      painted_.pixels[static_cast<size_t>(cy) * painted_.width + cx] = row[bx] & 0x00FFFFFFu;
    }
  }
}

}  // namespace vizo::platform
