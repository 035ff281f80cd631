// The Linux build's pixels: screen, pointer, cursor and clock, read with plain
// Xlib and its MIT-SHM, XFixes and RandR extensions over a connection the
// caller owns (the Qt platform opens one for them beside Qt's). Implements for
// the seam:
//   screen:  PrimaryDisplay, DisplayAt, Displays (x11_monitors.cpp),
//            CopyScreen                  (x11_screen_copy.cpp)
//   pointer: CursorPos                   (x11_pixels.cpp)
//   cursor:  CurrentCursor               (x11_cursor.cpp)
//   time:    TickCount                   (x11_pixels.cpp)
// and, for the Linux program, the buffers' shared memory and the painting of
// the picture (X11SharedBuffers in x11_shared_buffers.cpp, X11WindowPainter in
// x11_painter.cpp). Knows nothing of Qt: a backend with another toolkit for
// the window can use it as it is.
// Everything is in root-window coordinates. Only the user-interface thread
// calls in; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

// Xlib's own declaration, repeated so that users of this header need not pull
// in Xlib and its macros.
typedef struct _XDisplay Display;

namespace vizo::platform {

namespace x11 {
struct PixelsState;  // x11_pixels_state.h
}  // namespace x11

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

  // Each read afresh from the server (one round trip; see BeginTick). Without RandR 1.5, or
  // with no monitor set, the root window is the one display.
  // The RandR monitor marked primary, at its own place; else the root window
  // (no primary set, or the primary output switched off).
  WindowRect PrimaryDisplay();
  // Every active monitor, the primary first; the root when there is none.
  std::vector<WindowRect> Displays();
  // The monitor holding point, else the nearest one.
  WindowRect DisplayAt(TPoint point);
  // Copies target.Width() x target.Height() root pixels from (left, top) as
  // 0x00RRGGBB words; pixels beyond the root read as 0. False when the screen
  // cannot be read (or is not 24/32-bit true colour); the target is then
  // unchanged.
  bool CopyScreen(TDIB& target, int32_t left, int32_t top);
  // The pointer on the root window; false (pos untouched) when it is on
  // another screen.
  bool CursorPos(TPoint& pos);
  // Between the two, the first read of the pointer, the displays or the
  // root's size (in a copy that crosses its edge) asks for all three in one
  // round trip; each is then read at most once from that answer (later reads
  // ask again), and what was not read is dropped at EndTick.
  void BeginTick();
  void EndTick();
  // In a tick, a copy into a buffer of a shared segment of its own that will
  // likely be asked for (see Platform::ExpectCopy): it goes out with the
  // tick's reads, and CopyScreen of the same target and place takes its
  // answer. Outside a tick, or for any other target, nothing happens.
  void ExpectCopy(TDIB& target, int32_t left, int32_t top);
  // The cursor shown now; null without XFixes or when the server refuses.
  // Its image is fetched again only after the server has reported a change
  // of cursor (XFixes cursor notifications on this connection).
  std::unique_ptr<CursorImage> CurrentCursor();
  // How many times the cursor's image has been fetched from the server.
  int64_t CursorFetches() const;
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
  std::unique_ptr<x11::PixelsState> s_;
};

// While it lives, every buffer sized in the process gets its pixel memory from
// an MIT-SHM segment that the server has attached too: the screen is then
// copied straight into the capture buffer and a window painted straight from
// the output buffer, with no copy in between. A buffer whose segment cannot be
// made gets heap memory instead; once the server has refused to attach one (a
// display on another machine), so does every later buffer, and all do without
// the extension or on a screen whose pixels are not our words. One at a time.
// Buffers may outlive it: the server lets go of their segments when it ends,
// and they go on as plain memory.
class X11SharedBuffers {
 public:
  struct Options {
    // For tests: as X11Pixels::Options::denySegmentToServer.
    bool denySegmentToServer = false;
  };
  explicit X11SharedBuffers(Display* display);
  X11SharedBuffers(Display* display, Options options);
  ~X11SharedBuffers();
  X11SharedBuffers(const X11SharedBuffers&) = delete;
  X11SharedBuffers& operator=(const X11SharedBuffers&) = delete;

  // Whether buffers sized from now on get segments.
  bool Active() const;
  // Buffers that live in a segment now.
  int Segments() const;
  // Whether this buffer's pixels live in a segment the server has attached.
  static bool Shared(const TDIB& buffer);
  // Whether an object of this class lives now (there can be only one).
  static bool InUse();
};

// Paints buffers that live in a shared segment straight into one window. The
// server takes the pixels while it handles the request; the next CopyScreen
// (whose reply comes after that) is what lets the tick rewrite the buffer.
class X11WindowPainter {
 public:
  // The display must stay open, and the window exist, for the object's life.
  X11WindowPainter(Display* display, unsigned long window);
  ~X11WindowPainter();
  X11WindowPainter(const X11WindowPainter&) = delete;
  X11WindowPainter& operator=(const X11WindowPainter&) = delete;

  unsigned long WindowId() const;
  // Puts the buffer with its top-left corner at window (x, y), clipped to a
  // client area of the given size. False, with nothing shown, when the buffer
  // is not in a segment or the window cannot take its pixels as they are (a
  // visual of another depth, requests refused a few times): then paint it
  // another way.
  bool Paint(const TDIB& buffer, int32_t x, int32_t y, TSize client);

 private:
  static constexpr int kTries = 3;
  bool Prepare();

  Display* display_;
  unsigned long window_;
  void* gc_ = nullptr;
  bool proven_ = false;  // a put went through
  int tries_ = 0;  // checked puts so far
};

// A connection of its own to the server that display talks to, or null when
// none can be opened. Its replies come straight back to the thread that asked,
// where on a toolkit's connection they pass through the toolkit's reader thread.
Display* OpenConnectionLike(Display* display);
void CloseConnection(Display* display);

// One pixel of a premultiplied 0xAARRGGBB cursor composed over a target word,
// all four bytes as src + dst * (255 - alpha) / 255, rounded to nearest and
// limited to 255 (for images that are not properly premultiplied).
uint32_t BlendPremultiplied(uint32_t src, uint32_t dst);

}  // namespace vizo::platform
