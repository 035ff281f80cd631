// The window manager's frame around a window, read from its EWMH properties
// with plain Xlib (kept apart from the Qt headers, which Xlib's macros break).
// Part of NativeWindow::Bounds and SetBounds: the outer rectangle is the frame's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "platform/qt/qt_frame.h"

namespace vizo::platform {
namespace {

bool ReadExtents(Display* d, Window w, Atom extents, FrameExtents& out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data);
  bool ok = false;
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
    // Xlib hands 32-bit items as longs; the order is left, right, top, bottom.
    const auto* v = reinterpret_cast<const long*>(data);
    out = {static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
           static_cast<int>(v[3])};
    ok = true;
  }
  if (data) XFree(data);
  return ok;
}

// Whether a window manager runs that tells a window's frame before mapping
// it; without one the answer would never come (and without any manager there
// is no frame at all).
bool ManagerTellsFrames(Display* d) {
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
  const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", True);
  if (supported == None || request == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type,
                                        &format, &count, &after, &data);
  bool tells = false;
  if (status == Success && type == XA_ATOM && format == 32 && data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !tells; ++i) tells = atoms[i] == request;
  }
  if (data) XFree(data);
  return tells;
}

}  // namespace

unsigned long FrameExtentsAtom(Display* d) { return XInternAtom(d, "_NET_FRAME_EXTENTS", False); }

std::optional<FrameExtents> ReadFrameExtents(Display* d, unsigned long window) {
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
  FrameExtents e;
  if (extents != None && ReadExtents(d, window, extents, e)) return e;
  return std::nullopt;
}

FrameExtents AskFrameExtents(Display* d, unsigned long window, int timeoutMs) {
  if (auto known = ReadFrameExtents(d, window)) return *known;
  if (!ManagerTellsFrames(d)) return {};
  const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = request;
  ev.xclient.format = 32;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
  // The answer is a property on the window; its notification goes to Qt, so
  // the property itself is polled, briefly, once per window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  FrameExtents e;
  while (!ReadExtents(d, window, extents, e)) {
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return e;
}

}  // namespace vizo::platform
