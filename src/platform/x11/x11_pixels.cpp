// The X11Pixels object: the extensions it found, the pointer and the clock;
// and the pixels' own connection. The screen copy is in x11_screen_copy.cpp,
// the cursor in x11_cursor.cpp, the monitors in x11_monitors.cpp.
#include "platform/x11/X11Pixels.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <time.h>

#include <stdexcept>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_pixels_state.h"

namespace vizo::platform {

X11Pixels::X11Pixels(Display* display) : X11Pixels(display, Options{}) {}

X11Pixels::X11Pixels(Display* display, Options options) : s_(std::make_unique<x11::PixelsState>()) {
  if (!display) throw std::invalid_argument("X11: no display connection");
  x11::PixelsState& s = *s_;
  s.display = display;
  s.xcb = XGetXCBConnection(display);
  s.options = options;
  s.root = RootWindow(display, DefaultScreen(display));

  // Only the layout the capture buffer uses can be copied without converting.
  s.readable = x11::WordPixels(display);

  s.shm = options.sharedMemory && XShmQueryExtension(display);

  int event = 0, error = 0;
  if (XFixesQueryExtension(display, &event, &error)) {
    // The server takes no other XFixes request before the version is agreed.
    int major = 0, minor = 0;
    s.fixes = XFixesQueryVersion(display, &major, &minor) && major >= 1;
    if (s.fixes) {
      // Selected before the first fetch, so that no change goes unreported.
      x11::ErrorTrap trap(display);
      XFixesSelectCursorInput(display, s.root, XFixesDisplayCursorNotifyMask);
      XSync(display, False);
      s.cursorNotify = !trap.Failed();
      s.fixesEvent = event;
    }
  }
  // Asked by name first: libXrandr leaks its per-display record when it
  // finds the extension missing.
  int opcode = 0;
  if (XQueryExtension(display, RANDR_NAME, &opcode, &event, &error) &&
      XRRQueryExtension(display, &event, &error)) {
    int major = 0, minor = 0;
    s.monitors = XRRQueryVersion(display, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 5));
  }
}

X11Pixels::~X11Pixels() = default;

bool X11Pixels::CursorPos(TPoint& pos) {
  x11::PixelsState& s = *s_;
  if (const std::optional<bool> read = s.TakeTickPointer(pos)) return *read;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(s.display, s.root, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
    return false;
  }
  pos = {rootX, rootY};
  return true;
}

uint32_t X11Pixels::TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

const std::string& X11Pixels::LastError() const { return s_->lastError; }

bool X11Pixels::UsingSharedMemory() const { return s_->shm; }

int X11Pixels::SegmentsAttached() const { return s_->scratch ? 1 : 0; }

Display* OpenConnectionLike(Display* display) {
  if (!display) return nullptr;
  return XOpenDisplay(DisplayString(display));
}

void CloseConnection(Display* display) {
  if (display) XCloseDisplay(display);
}

}  // namespace vizo::platform
