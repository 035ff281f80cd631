// X11Pixels::CopyScreen, by one of three paths:
//   InPlace:      a capture buffer that lives in a shared segment of its own
//                 (X11SharedBuffers) and a rectangle on the root: the server
//                 fills the buffer itself, then only its fourth byte is cleared.
//   ClippedInPlace: the same buffer, a rectangle that crosses the root's edge:
//                 the part on the root lands packed in the buffer and its rows
//                 are moved into place.
//   ThroughScratch: any other target: one segment of our own sized for the
//                 target and kept between frames (or, without one, the plain
//                 GetImage request), from which rows are copied, clipped and
//                 cleared.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstring>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_pixels_state.h"
#include "platform/x11/x11_segment.h"

namespace vizo::platform {
namespace {

using x11::kColourBits;

// The part of a target at (left, top) that lies on the root, in root pixels
// [x0, x1) x [y0, y1), and the columns [from, to) of the target it covers.
struct Clip {
  int64_t x0, y0, x1, y1;
  int64_t from, to;
  unsigned Width() const { return static_cast<unsigned>(x1 - x0); }
  unsigned Height() const { return static_cast<unsigned>(y1 - y0); }
};

Clip ClipToRoot(const TDIB& target, int32_t left, int32_t top, TSize root) {
  Clip c;
  c.x0 = std::max<int64_t>(left, 0);
  c.y0 = std::max<int64_t>(top, 0);
  c.x1 = std::min<int64_t>(int64_t{left} + target.Width(), root.Width);
  c.y1 = std::min<int64_t>(int64_t{top} + target.Height(), root.Height);
  c.from = c.x0 - left;
  c.to = c.x1 - left;
  return c;
}

// The fourth byte of every word, which the server leaves as it likes, cleared.
void ClearPadding(TDIB& target) {
  auto* word = reinterpret_cast<uint32_t*>(target.PixelBlock());
  const size_t count = static_cast<size_t>(target.Width()) * static_cast<size_t>(target.Height());
  for (size_t i = 0; i < count; ++i) word[i] &= kColourBits;
}

// The server writes the whole target in place.
bool CopyInPlace(x11::PixelsState& s, x11::Segment& own, TDIB& target, int32_t left, int32_t top) {
  bool ok = false;
  {
    x11::ErrorTrap trap(s.display);
    ok = XShmGetImage(s.display, s.root, own.Image(), static_cast<int>(left), static_cast<int>(top),
                      AllPlanes) &&
         !trap.Failed();
  }
  // Replied to, so every earlier put has been taken.
  x11::PutsTaken(s.display);
  if (!ok) return false;
  ClearPadding(target);
  return true;
}

// The clipped rows land packed at the start of the target's own segment and
// are then moved to their places, the last row first, so that none is
// overwritten before it has moved.
bool CopyClippedInPlace(x11::PixelsState& s, x11::Segment& own, TDIB& target, int32_t top, const Clip& c) {
  const int64_t w = target.Width(), h = target.Height();
  const unsigned cw = c.Width(), ch = c.Height();
  XImage* image = own.Image();
  image->width = static_cast<int>(cw);
  image->height = static_cast<int>(ch);
  bool ok = false;
  {
    x11::ErrorTrap trap(s.display);
    ok = XShmGetImage(s.display, s.root, image, static_cast<int>(c.x0), static_cast<int>(c.y0), AllPlanes) &&
         !trap.Failed();
  }
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  x11::PutsTaken(s.display);
  if (!ok) return false;
  uint8_t* base = target.PixelBlock();
  const int64_t first = c.y0 - top;
  for (int64_t r = static_cast<int64_t>(ch) - 1; r >= 0; --r) {
    uint32_t* row = target.Row(static_cast<int32_t>(first + r));
    std::memmove(row + c.from, base + static_cast<size_t>(r) * 4 * cw, 4 * static_cast<size_t>(cw));
  }
  for (int64_t y = 0; y < h; ++y) {
    uint32_t* row = target.Row(static_cast<int32_t>(y));
    if (y < first || y >= first + ch) {
      std::fill(row, row + w, 0u);
      continue;
    }
    std::fill(row, row + c.from, 0u);
    for (int64_t x = c.from; x < c.to; ++x) row[x] &= kColourBits;
    std::fill(row + c.to, row + w, 0u);
  }
  return true;
}

// The clipped rows through the scratch segment, written packed at the
// clipped width, or else through the plain request.
bool CopyThroughScratch(x11::PixelsState& s, TDIB& target, int32_t top, const Clip& c) {
  const int64_t w = target.Width(), h = target.Height();
  const unsigned cw = c.Width(), ch = c.Height();
  const char* pixels = nullptr;
  size_t stride = 0;
  XImage* plain = nullptr;
  if (s.shm && s.EnsureScratch(target.Width(), target.Height())) {
    XImage* image = s.scratch->Image();
    image->width = static_cast<int>(cw);
    image->height = static_cast<int>(ch);
    image->bytes_per_line = static_cast<int>(4 * cw);
    bool ok = false;
    {
      x11::ErrorTrap trap(s.display);
      ok = XShmGetImage(s.display, s.root, image, static_cast<int>(c.x0), static_cast<int>(c.y0), AllPlanes) &&
           !trap.Failed();
    }
    x11::PutsTaken(s.display);
    if (ok) {
      pixels = image->data;
      stride = 4 * cw;
    }
  }
  if (!pixels) {
    {
      x11::ErrorTrap trap(s.display);
      plain = XGetImage(s.display, s.root, static_cast<int>(c.x0), static_cast<int>(c.y0), cw, ch, AllPlanes,
                        ZPixmap);
      if (plain && trap.Failed()) {
        XDestroyImage(plain);
        plain = nullptr;
      }
    }
    x11::PutsTaken(s.display);
    if (!plain || plain->bits_per_pixel != 32 || plain->byte_order != LSBFirst) {
      if (plain) XDestroyImage(plain);
      s.Fail("X11: the screen could not be read");
      return false;
    }
    // The shared copy failed where the plain one works: the segment is no good.
    if (s.shm && s.scratch) s.GiveUpShm("X11: shared memory screen copy failed");
    pixels = plain->data;
    stride = static_cast<size_t>(plain->bytes_per_line);
  }

  for (int64_t y = 0; y < h; ++y) {
    uint32_t* row = target.Row(static_cast<int32_t>(y));
    const int64_t sy = top + y;
    if (sy < c.y0 || sy >= c.y1) {
      std::fill(row, row + w, 0u);
      continue;
    }
    std::fill(row, row + c.from, 0u);
    const char* line = pixels + static_cast<size_t>(sy - c.y0) * stride;
    for (int64_t x = c.from; x < c.to; ++x) {
      uint32_t word;
      std::memcpy(&word, line + 4 * (x - c.from), 4);
      row[x] = word & kColourBits;
    }
    std::fill(row + c.to, row + w, 0u);
  }
  if (plain) XDestroyImage(plain);
  return true;
}

}  // namespace

bool x11::PixelsState::EnsureScratch(int32_t w, int32_t h) {
  if (scratch && scratch->Width() == w && scratch->Height() == h) return true;
  scratch.reset();
  x11::SegmentFailure why;
  scratch = x11::MakeAttachedSegment(display, w, h, options.denySegmentToServer, why);
  if (scratch) return true;
  GiveUpShm(x11::Describe(why));
  return false;
}

void x11::PixelsState::GiveUpShm(const char* message) {
  scratch.reset();
  shm = false;
  Fail(message);
}

bool X11Pixels::CopyScreen(TDIB& target, int32_t left, int32_t top) {
  x11::PixelsState& s = *s_;
  if (s.tick.copyPending) {
    const x11::PixelsState::TickReads& t = s.tick;
    const bool expected = t.copyBits == target.PixelBlock() && t.copyLeft == left && t.copyTop == top &&
                          t.copyWidth == target.Width() && t.copyHeight == target.Height();
    // Another copy waits for the expected one first: its pixels land before.
    if (s.TakeExpectedCopy() && expected) {
      ClearPadding(target);
      return true;
    }
  }
  // The tick rewrites its buffers after this call: what was put must be taken.
  if (target.Empty()) {
    x11::SettlePuts(s.display);
    return true;
  }
  if (!s.readable) {
    x11::SettlePuts(s.display);
    s.Fail("X11: only 24- and 32-bit true-colour screens can be read");
    return false;
  }
  const int64_t w = target.Width(), h = target.Height();
  // A target in a segment of its own: the server writes its rows in place.
  // Most rectangles lie on the root, so its size is not asked for every frame;
  // when it has changed, the server refuses a rectangle that now crosses the
  // edge, and the copy goes the clipped way below.
  x11::Segment* own = s.shm ? x11::FindShared(s.display, target.PixelBlock()) : nullptr;
  const bool onKnownRoot = s.knownRoot.Width == 0 ||
                           (left + w <= s.knownRoot.Width && top + h <= s.knownRoot.Height);
  if (own && left >= 0 && top >= 0 && onKnownRoot && CopyInPlace(s, *own, target, left, top)) return true;

  // The server refuses a request that crosses the root's edge: ask for the
  // part inside and zero the rest.
  s.knownRoot = s.RootSize();
  const Clip clip = ClipToRoot(target, left, top, s.knownRoot);
  if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) {
    x11::SettlePuts(s.display);
    std::memset(target.PixelBlock(), 0, static_cast<size_t>(target.BlockSize()));
    return true;
  }
  if (own && CopyClippedInPlace(s, *own, target, top, clip)) return true;
  return CopyThroughScratch(s, target, top, clip);
}

}  // namespace vizo::platform
