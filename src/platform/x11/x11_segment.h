// MIT-SHM segments: memory that this process and the X server both map, with
// an image header over it for the shared requests; private to src/platform/x11.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>

#include "image/Dib.h"

namespace vizo::platform::x11 {

// The colour bytes of a word; the server leaves anything in the fourth.
constexpr uint32_t kColourBits = 0x00FFFFFFu;

// Whether the default visual's pixels are our 0x..RRGGBB words, 32 bits each.
bool WordPixels(Display* display);

// Why a segment could not be had.
enum class SegmentFailure {
  Ok,        // made and attached
  Image,     // no image header
  Layout,    // the header's rows are not 4 * width bytes of 32-bit pixels
  Create,    // no segment of that size
  Map,       // the segment could not be mapped here
  Attach,    // the server could not map it (a display on another machine)
};

// One line starting "X11: " for a failure.
const char* Describe(SegmentFailure failure);

// A segment of width x height words attached by the server, and an image
// header over it in the default visual at that size. Detaches and unmaps when
// destroyed. Marked for removal as soon as both sides have it: the kernel
// frees it with the last detach, also when this process dies without cleaning
// up. The image keeps a pointer to the segment record (obdata): it never moves.
class Segment {
 public:
  ~Segment();
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  uint8_t* Bits() const { return reinterpret_cast<uint8_t*>(info_.shmaddr); }
  // The header; a request may set its size to a part of the segment.
  XImage* Image() const { return image_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The segment's id on the server.
  unsigned long ServerId() const { return info_.shmseg; }
  // The connection whose server has the segment attached; null once orphaned.
  Display* Owner() const { return display_; }
  // The server lets go of the segment; the memory stays ours.
  void Orphan();

 private:
  friend std::unique_ptr<Segment> MakeAttachedSegment(Display*, int32_t, int32_t, bool, SegmentFailure&);
  Segment(Display* display, int32_t width, int32_t height);

  Display* display_;
  int32_t width_, height_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

// The one way to a segment: creates it, maps it, and has the server attach it.
// Null, with nothing left behind and why set, when any step fails. With
// denyToServer (for tests) the server is handed a segment id with nothing
// behind it, so the attach fails as it does on a remote display.
std::unique_ptr<Segment> MakeAttachedSegment(Display* display, int32_t width, int32_t height,
                                             bool denyToServer, SegmentFailure& why);

// The shared buffers of the process (X11SharedBuffers), as the screen copy and
// the painter need them; every call is a no-op, or null, while there are none.
// The segment of a shared buffer on display whose pixels start at bits.
Segment* FindShared(Display* display, const uint8_t* bits);
// The segment of a shared buffer on display that holds bytes from bits on (a
// picture slid within its memory starts anywhere in it).
Segment* FindSharedHolding(Display* display, const uint8_t* bits, int64_t bytes);
// A put from a shared buffer was sent on display; the server may not have
// taken its pixels yet.
void PutSent(Display* display);
// The server has answered a request made after every put so far.
void PutsTaken(Display* display);
// Waits until the server has taken every put so far.
void SettlePuts(Display* display);

}  // namespace vizo::platform::x11
