// X11WindowPainter: a shared buffer put straight into a window by the server.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <xcb/shm.h>

#include <algorithm>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_segment.h"

namespace vizo::platform {

X11WindowPainter::X11WindowPainter(Display* display, unsigned long window)
    : display_(display), window_(window) {}

X11WindowPainter::~X11WindowPainter() {
  if (gc_) {
    XFreeGC(display_, static_cast<GC>(gc_));
    XFlush(display_);
  }
}

unsigned long X11WindowPainter::WindowId() const { return window_; }

bool X11WindowPainter::Prepare() {
  // Only a window of the screen's own visual takes the segment's pixels as they are.
  XWindowAttributes a{};
  {
    x11::ErrorTrap trap(display_);
    if (!XGetWindowAttributes(display_, window_, &a) || trap.Failed()) return false;
  }
  const int screen = DefaultScreen(display_);
  if (a.visual != DefaultVisual(display_, screen) || a.depth != DefaultDepth(display_, screen)) {
    tries_ = kTries;
    return false;
  }
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
  return gc_ != nullptr;
}

bool X11WindowPainter::Paint(const TDIB& buffer, int32_t x, int32_t y, TSize client) {
  if (!display_ || !window_ || (!proven_ && tries_ >= kTries)) return false;
  x11::Segment* seg = x11::FindSharedHolding(display_, buffer.PixelBlock(), buffer.BlockSize());
  if (!seg) return false;
  // The picture may start anywhere in its segment (TDIB::Slide): the put
  // names where, and the picture's own size.
  const auto offset = static_cast<uint32_t>(buffer.PixelBlock() - seg->Bits());
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + buffer.Width(), client.Width);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + buffer.Height(), client.Height);
  if (x1 <= x0 || y1 <= y0) return true;
  const auto put = [&] {
    XImage image = *seg->Image();
    image.data += offset;
    image.width = buffer.Width();
    image.height = buffer.Height();
    image.bytes_per_line = buffer.RowStep();
    return XShmPutImage(display_, window_, static_cast<GC>(gc_), &image, static_cast<int>(x0 - x),
                        static_cast<int>(y0 - y), static_cast<int>(x0), static_cast<int>(y0),
                        static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), False);
  };
  if (!proven_) {
    // Until one put has gone through, each is checked: the window may not have
    // reached the server yet over the toolkit's connection. Its kind does not
    // change after that.
    ++tries_;
    if (!gc_ && !Prepare()) return false;
    bool ok = false;
    {
      x11::ErrorTrap trap(display_);
      ok = put() && (XSync(display_, False), !trap.Failed());
    }
    x11::PutsTaken(display_);
    if (!ok) return false;
    proven_ = true;
    return true;
  }
  // Proven: the same request through XCB, whose flush only writes, where
  // XFlush also looks for events on the connection each frame.
  const XImage* image = seg->Image();
  xcb_connection_t* c = XGetXCBConnection(display_);
  const auto gc = static_cast<xcb_gcontext_t>(XGContextFromGC(static_cast<GC>(gc_)));
  const auto u16 = [](int64_t v) { return static_cast<uint16_t>(v); };
  xcb_shm_put_image(c, static_cast<xcb_drawable_t>(window_), gc, u16(buffer.Width()), u16(buffer.Height()), u16(x0 - x),
                    u16(y0 - y), u16(x1 - x0), u16(y1 - y0), static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                    static_cast<uint8_t>(image->depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                    static_cast<xcb_shm_seg_t>(seg->ServerId()), offset);
  xcb_flush(c);
  x11::PutSent(display_);
  return true;
}

}  // namespace vizo::platform
