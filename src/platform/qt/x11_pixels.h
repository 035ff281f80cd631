// The Linux build's screen, pointer, cursor and clock, read with plain Xlib and
// its MIT-SHM, XFixes and RandR extensions over a connection the caller owns
// (the Qt window code hands over Qt's own). Implements for the seam:
//   screen:  ScreenSize, CopyScreen
//   pointer: CursorPos
//   cursor:  CurrentCursor
//   time:    TickCount
// Everything is in root-window coordinates. Only the user-interface thread
// calls in; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform.h"

// Xlib's own declaration, repeated so that users of this header need not pull
// in Xlib and its macros.
typedef struct _XDisplay Display;

namespace vizo::platform {

class X11Pixels {
 public:
  struct Options {
    // False: every copy goes through the plain GetImage request.
    bool sharedMemory = true;
    // For tests: the server is handed a segment id with nothing behind it, so
    // the attach fails as it does on a remote display.
    bool denySegmentToServer = false;
  };

  // The display must stay open for the object's whole life.
  explicit X11Pixels(Display* display);
  X11Pixels(Display* display, Options options);
  ~X11Pixels();
  X11Pixels(const X11Pixels&) = delete;
  X11Pixels& operator=(const X11Pixels&) = delete;

  // The primary monitor's size, read afresh at every call: the RandR monitor
  // marked primary, else the root window.
  TSize ScreenSize();
  // Copies target.Width() x target.Height() root pixels from (left, top) as
  // 0x00RRGGBB words; pixels beyond the root read as 0. False when the screen
  // cannot be read (or is not 24/32-bit true colour); the target is then
  // unchanged.
  bool CopyScreen(TDIB& target, int32_t left, int32_t top);
  // The pointer on the root window; false (pos untouched) when it is on
  // another screen.
  bool CursorPos(TPoint& pos);
  // The cursor shown now; null without XFixes or when the server refuses.
  std::unique_ptr<CursorImage> CurrentCursor();
  // Milliseconds of the monotonic clock, wrapping at 2^32.
  uint32_t TickCount();

  // The last failure as one line starting "X11: "; empty while none happened.
  const std::string& LastError() const;
  // Whether copies still go through a shared segment (false once the
  // extension turned out missing or unusable).
  bool UsingSharedMemory() const;
  // Segments this object has attached now: 0 or 1.
  int SegmentsAttached() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// One pixel of a premultiplied 0xAARRGGBB cursor composed over a target word,
// all four bytes as src + dst * (255 - alpha) / 255, rounded to nearest and
// limited to 255 (for images that are not properly premultiplied).
uint32_t BlendPremultiplied(uint32_t src, uint32_t dst);

}  // namespace vizo::platform
