// The cursor shown now, as XFixes hands it over, drawn premultiplied over a
// buffer: X11Pixels::CurrentCursor and BlendPremultiplied.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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


// XFixes' CursorNotify as it comes off the wire.
struct CursorNotifyWire {
  uint8_t type, subtype;
  uint16_t sequence;
  uint32_t window, cursorSerial, timestamp, name;
  uint8_t unused[12];
};
static_assert(sizeof(CursorNotifyWire) == 32);

// The cursor notifications already queued, Xlib's and XCB's, taken without
// reading the connection. Xlib keeps its other events, in their order; of
// XCB's, an error goes to Xlib's handler as Xlib itself would pass it on, and
// no other event is selected on this connection but the keyboard mappings,
// which nobody reads here.
template <class Names>
void TakeQueuedCursorNotices(x11::PixelsState& s, const Names& names) {
  Display* d = s.display;
  const int notify = s.fixesEvent + XFixesCursorNotify;
  if (int queued = XEventsQueued(d, QueuedAlready); queued > 0) {
    std::vector<XEvent> kept;
    for (XEvent e; queued > 0 && XEventsQueued(d, QueuedAlready) > 0; --queued) {
      XNextEvent(d, &e);
      if (e.type == notify) {
        names(reinterpret_cast<const XFixesCursorNotifyEvent&>(e).cursor_serial);
      } else {
        kept.push_back(e);
      }
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) XPutBackEvent(d, &*it);
  }
  xcb_connection_t* c = s.xcb;
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c)) {
    const int type = e->response_type & 0x7F;
    if (type == notify) {
      CursorNotifyWire wire;
      std::memcpy(&wire, e, sizeof wire);
      names(wire.cursorSerial);
    } else if (type == 0) {
      const auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
      XErrorEvent x{};
      x.type = 0;
      x.display = d;
      x.resourceid = error->resource_id;
      // The full serial: the one of Xlib's count that ends in these 32 bits.
      const unsigned long next = NextRequest(d);
      unsigned long serial = (next & ~0xFFFFFFFFul) | error->full_sequence;
      if (serial > next && serial >= 0x100000000ul) serial -= 0x100000000ul;
      x.serial = serial;
      x.error_code = error->error_code;
      x.request_code = error->major_code;
      x.minor_code = error->minor_code;
      XErrorHandler handler = XSetErrorHandler(nullptr);
      XSetErrorHandler(handler);
      if (handler) handler(d, &x);
    }
    std::free(e);
  }
}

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
  // image is fetched again only when one names another cursor.
  bool changed = !s.cursor || !s.cursorNotify;
  if (s.cursorNotify) {
    const auto names = [&](unsigned long serial) {
      if (!s.cursor || serial != s.cursor->cursor_serial) changed = true;
    };
    // After the expected copy's answer all of it is in the queues already;
    // otherwise what has arrived is read once, without waiting.
    if (s.tick.copyAnswered) {
      TakeQueuedCursorNotices(s, names);
    } else {
      XEvent e;
      while (XEventsQueued(s.display, QueuedAfterReading) > 0 &&
             XCheckTypedEvent(s.display, s.fixesEvent + XFixesCursorNotify, &e)) {
        names(reinterpret_cast<const XFixesCursorNotifyEvent&>(e).cursor_serial);
      }
    }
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
