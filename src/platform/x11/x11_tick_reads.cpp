// What a frame tick reads of the server, asked for together: the pointer, the
// monitors and the root's size go out in one batch and their replies come
// back in one round trip, where one request after the other would wait for
// each; so does the screen copy the tick is expected to make, after them.
// Every reply is of this tick; none is kept for the next.
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_pixels_state.h"
#include "platform/x11/x11_segment.h"

namespace vizo::platform {

namespace x11 {

bool PixelsState::AskTick() {
  if (!tick.open) return false;
  if (tick.asked) return true;
  tick.asked = true;
  xcb_connection_t* c = xcb;
  tick.pointer = xcb_query_pointer(c, root);
  tick.pointerPending = true;
  if (monitors) {
    tick.monitors = xcb_randr_get_monitors(c, root, 1);
    tick.monitorsPending = true;
  }
  tick.geometry = xcb_get_geometry(c, root);
  tick.geometryPending = true;
  // Waiting for the first reply sends them all at once.
  return true;
}

std::optional<bool> PixelsState::TakeTickPointer(TPoint& pos) {
  if (!AskTick() || !tick.pointerPending) return std::nullopt;
  tick.pointerPending = false;
  xcb_generic_error_t* error = nullptr;
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(xcb, tick.pointer, &error);
  std::free(error);
  // As XQueryPointer: on another screen the place is no place on this root.
  const bool ok = r && r->same_screen;
  if (ok) pos = {r->root_x, r->root_y};
  std::free(r);
  return ok;
}

bool PixelsState::TakeTickMonitors(std::vector<WindowRect>& list, int& primary) {
  if (!AskTick() || !tick.monitorsPending) return false;
  tick.monitorsPending = false;
  xcb_generic_error_t* error = nullptr;
  xcb_randr_get_monitors_reply_t* r =
      xcb_randr_get_monitors_reply(xcb, tick.monitors, &error);
  std::free(error);
  primary = -1;
  list.clear();
  if (r) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t& m = *it.data;
      if (m.width == 0 || m.height == 0) continue;
      if (m.primary && primary < 0) primary = static_cast<int>(list.size());
      list.push_back({m.x, m.y, m.width, m.height});
    }
    std::free(r);
  }
  return true;
}

TSize PixelsState::RootSize() {
  if (tick.root) return *tick.root;
  std::optional<TSize> size;
  if (AskTick() && tick.geometryPending) {
    tick.geometryPending = false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(xcb, tick.geometry, &error);
    std::free(error);
    if (r) size = TSize{r->width, r->height};
    std::free(r);
  } else {
    ::Window r = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, d = 0;
    if (XGetGeometry(display, root, &r, &x, &y, &w, &h, &border, &d)) {
      size = TSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};
    }
  }
  if (!size) {
    const int screen = DefaultScreen(display);
    size = TSize{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }
  if (tick.open) tick.root = size;
  return *size;
}

bool PixelsState::TakeExpectedCopy() {
  if (!tick.copyPending) return false;
  tick.copyPending = false;
  xcb_generic_error_t* error = nullptr;
  xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(xcb, tick.copy, &error);
  const bool ok = r && !error;
  tick.copyAnswered = r || error;
  std::free(error);
  std::free(r);
  // Replied to, so every earlier put has been taken.
  PutsTaken(display);
  return ok;
}

void PixelsState::EndTick() {
  // The server may still be writing the expected copy's pixels: they are
  // waited for, so that nothing writes into the buffer after the tick.
  TakeExpectedCopy();
  xcb_connection_t* c = xcb;
  if (tick.pointerPending) xcb_discard_reply(c, tick.pointer.sequence);
  if (tick.monitorsPending) xcb_discard_reply(c, tick.monitors.sequence);
  if (tick.geometryPending) xcb_discard_reply(c, tick.geometry.sequence);
  tick = {};
}

}  // namespace x11

void X11Pixels::BeginTick() {
  s_->EndTick();  // a tick left open ends here
  s_->tick.open = true;
}

void X11Pixels::EndTick() { s_->EndTick(); }

void X11Pixels::ExpectCopy(TDIB& target, int32_t left, int32_t top) {
  x11::PixelsState& s = *s_;
  if (!s.tick.open || s.tick.copyPending || !s.shm || !s.readable || target.Empty()) return;
  // Only the copy that the server writes in place, whole, is asked for early
  // (as CopyScreen tries it: a root whose size is not known yet refuses a
  // rectangle across its edge, and CopyScreen then copies anew).
  x11::Segment* own = x11::FindShared(s.display, target.PixelBlock());
  const int64_t w = target.Width(), h = target.Height();
  const bool onKnownRoot =
      s.knownRoot.Width == 0 || (left + w <= s.knownRoot.Width && top + h <= s.knownRoot.Height);
  if (!own || left < 0 || top < 0 || !onKnownRoot) return;
  // After the reads: the screen is read after the pointer, as when asked for
  // one after the other.
  s.AskTick();
  s.tick.copy = xcb_shm_get_image(s.xcb, s.root, static_cast<int16_t>(left),
                                  static_cast<int16_t>(top), static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                  ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_shm_seg_t>(own->ServerId()), 0);
  s.tick.copyPending = true;
  s.tick.copyBits = target.PixelBlock();
  s.tick.copyLeft = left;
  s.tick.copyTop = top;
  s.tick.copyWidth = target.Width();
  s.tick.copyHeight = target.Height();
}

}  // namespace vizo::platform
