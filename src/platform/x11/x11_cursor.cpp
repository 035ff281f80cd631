// The cursor shown now, as XFixes hands it over, drawn premultiplied over a
// buffer: X11Pixels::CurrentCursor and BlendPremultiplied.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_pixels_state.h"

namespace vizo::platform {
namespace {

using SharedCursorImage = std::shared_ptr<const XFixesCursorImage>;

// One image may serve many frames (see X11Pixels::CurrentCursor).
class X11Cursor final : public CursorImage {
 public:
  X11Cursor(SharedCursorImage image, uint64_t serial) : image_(std::move(image)), serial_(serial) {}

  TPoint Hotspot() const override { return {image_->xhot, image_->yhot}; }
  uint64_t Serial() const override { return serial_; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    const int64_t w = image_->width, h = image_->height;
    const int64_t x0 = std::max<int64_t>(0, -static_cast<int64_t>(left));
    const int64_t y0 = std::max<int64_t>(0, -static_cast<int64_t>(top));
    const int64_t x1 = std::min<int64_t>(w, static_cast<int64_t>(target.Width()) - left);
    const int64_t y1 = std::min<int64_t>(h, static_cast<int64_t>(target.Height()) - top);
    for (int64_t y = y0; y < y1; ++y) {
      uint32_t* row = target.Row(static_cast<int32_t>(top + y)) + left;
      // XFixes hands each ARGB pixel in an unsigned long, 8 bytes on LP64.
      const unsigned long* src = image_->pixels + y * w;
      for (int64_t x = x0; x < x1; ++x) {
        const uint32_t s = static_cast<uint32_t>(src[x]);
        if (s != 0) row[x] = BlendPremultiplied(s, row[x]);
      }
    }
  }

 private:
  SharedCursorImage image_;
  uint64_t serial_;  // the fetch that brought the image
};

}  // namespace

uint32_t BlendPremultiplied(uint32_t src, uint32_t dst) {
  const uint32_t keep = 255u - (src >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t t = ((dst >> shift) & 0xFFu) * keep + 128u;
    // (t + t / 256) / 256 is t / 255 rounded to nearest for t up to 255 * 255.
    const uint32_t v = ((src >> shift) & 0xFFu) + ((t + (t >> 8)) >> 8);
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

std::unique_ptr<CursorImage> X11Pixels::CurrentCursor() {
  x11::PixelsState& s = *s_;
  if (!s.fixes) return nullptr;
  // The server sends a notification the moment the cursor changes, so one
  // sent before the tick's screen copy was answered has arrived by now: the
  // image is fetched again only when one names another cursor. What has
  // arrived is read once, without waiting.
  bool changed = !s.cursor || !s.cursorNotify;
  XEvent e;
  while (s.cursorNotify && XEventsQueued(s.display, QueuedAfterReading) > 0 &&
         XCheckTypedEvent(s.display, s.fixesEvent + XFixesCursorNotify, &e)) {
    const auto& notify = reinterpret_cast<const XFixesCursorNotifyEvent&>(e);
    if (!s.cursor || notify.cursor_serial != s.cursor->cursor_serial) changed = true;
  }
  if (!changed) return std::make_unique<X11Cursor>(s.cursor, static_cast<uint64_t>(s.cursorFetches));
  XFixesCursorImage* image = nullptr;
  {
    x11::ErrorTrap trap(s.display);
    image = XFixesGetCursorImage(s.display);
    if (image && trap.Failed()) {
      XFree(image);
      image = nullptr;
    }
  }
  ++s.cursorFetches;
  s.cursor.reset();
  if (!image) return nullptr;
  s.cursor = SharedCursorImage(image, [](const XFixesCursorImage* i) { XFree(const_cast<XFixesCursorImage*>(i)); });
  return std::make_unique<X11Cursor>(s.cursor, static_cast<uint64_t>(s.cursorFetches));
}

int64_t X11Pixels::CursorFetches() const { return s_->cursorFetches; }

}  // namespace vizo::platform
