// The window manager's frame around a top-level window; private to src/platform/qt.
#pragma once

#include <optional>

typedef struct _XDisplay Display;

namespace vizo::platform {

struct FrameExtents {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The atom of the property in which the window manager announces a frame.
unsigned long FrameExtentsAtom(Display* display);

// The frame the window manager has announced for the window, if it has.
std::optional<FrameExtents> ReadFrameExtents(Display* display, unsigned long window);

// The frame the window will get: asks the window manager (also before the
// window is mapped) and waits up to timeoutMs for the answer. No frame when
// no window manager answers such requests, or not in time; a frame announced
// later arrives as a property change of the window.
FrameExtents AskFrameExtents(Display* display, unsigned long window, int timeoutMs);

}  // namespace vizo::platform
