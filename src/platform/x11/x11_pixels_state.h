// What an X11Pixels object keeps between calls; private to src/platform/x11.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <memory>
#include <string>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_segment.h"

namespace vizo::platform::x11 {

struct PixelsState {
  Display* display = nullptr;
  ::Window root = 0;
  X11Pixels::Options options;
  bool readable = false;  // a visual whose pixels are our words
  bool shm = false;
  bool fixes = false;
  bool monitors = false;  // RandR 1.5
  std::string lastError;

  // The screen copy's own segment, sized for the last target that is not in
  // a segment itself (x11_screen_copy.cpp).
  std::unique_ptr<Segment> scratch;
  // The cursor as last fetched (x11_cursor.cpp). While the server sends no
  // notification of another one (selected on the root: cursorNotify), every
  // frame reuses it.
  std::shared_ptr<const XFixesCursorImage> cursor;
  bool cursorNotify = false;
  int fixesEvent = 0;  // the extension's first event code
  int64_t cursorFetches = 0;
  // The root's size as last asked for, to tell which captures cross its edge
  // without asking every frame; 0 x 0 until asked.
  TSize knownRoot;

  void Fail(const char* message) { lastError = message; }
  // The root window's size now (x11_pixels.cpp).
  TSize RootSize();
  // The scratch segment at w x h, made anew when its size differs; false,
  // with shared memory off for good, when none can be had.
  bool EnsureScratch(int32_t w, int32_t h);
  // Turns shared memory off for good with one message.
  void GiveUpShm(const char* message);
};

}  // namespace vizo::platform::x11
