// The monitors of an X11 screen, from RandR (1.5 and later): their
// rectangles in root-window coordinates and which one is primary. Implements
// for the seam: PrimaryDisplay, DisplayAt and Displays. Without RandR, or
// with no monitor set, the root window is the one display.
#pragma once

#include <vector>

#include "platform/Platform.h"

typedef struct _XDisplay Display;

namespace vizo::platform {

class X11Monitors {
 public:
  // The display must stay open for the object's whole life.
  explicit X11Monitors(Display* display);

  // Each read afresh from the server (one round trip).
  // The monitor marked primary; else the root window (no primary is set, or
  // the primary output is switched off).
  WindowRect PrimaryDisplay();
  // Every active monitor, the primary first; the root when there is none.
  std::vector<WindowRect> Displays();
  // The monitor holding point, else the nearest one.
  WindowRect DisplayAt(TPoint point);

 private:
  // The monitors as the server lists them, with the primary's index (-1: none).
  std::vector<WindowRect> List(int& primary);
  WindowRect Root();

  Display* display_;
  unsigned long root_;
  bool monitors_ = false;
};

}  // namespace vizo::platform
