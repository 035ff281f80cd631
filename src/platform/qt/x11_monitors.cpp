/*
 * Monitor queries all go through List, which asks the server each time; the callers pick or
 * reorder its rectangles and turn to Root when it gives them nothing to use. The constructor
 * decides once whether List may ask at all.
 */
#include "platform/qt/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <utility>

namespace vizo::platform {

X11Monitors::X11Monitors(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  // Asked by name first: libXrandr leaks its per-display record when it
  // finds the extension missing.
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(display, RANDR_NAME, &opcode, &event, &error) &&
      XRRQueryExtension(display, &event, &error)) {
    int major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5: 1.4 fails, 1.5 passes, and 2.0 passes on its major number
    // alone.
    monitors_ = XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
  }
}

WindowRect X11Monitors::Root() {
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth)) return {};
  return {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

std::vector<WindowRect> X11Monitors::List(int& primary) {
  primary = -1;
  std::vector<WindowRect> list;
  if (!monitors_) return list;
  int count = 0;
  // Active monitors only: those whose outputs light up.
  if (XRRMonitorInfo* m = XRRGetMonitors(display_, root_, True, &count)) {
    for (int i = 0; i < count; ++i) {
      if (m[i].width <= 0 || m[i].height <= 0) continue;
      // The index counts kept entries, not i: if monitor 0 has no area and monitor 1 is primary,
      // primary becomes 0. The first one marked wins.
      if (m[i].primary && primary < 0) primary = static_cast<int>(list.size());
      list.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
    }
    XRRFreeMonitors(m);
  }
  return list;
}

WindowRect X11Monitors::PrimaryDisplay() {
  int primary = -1;
  const std::vector<WindowRect> list = List(primary);
  return primary >= 0 ? list[static_cast<size_t>(primary)] : Root();
}

std::vector<WindowRect> X11Monitors::Displays() {
  int primary = -1;
  std::vector<WindowRect> list = List(primary);
  // Keeps the result non-empty, so DisplayAt always has a candidate.
  if (list.empty()) return {Root()};
  // A swap, not a rotation: A B C with primary 2 becomes C B A.
  if (primary > 0) std::swap(list[0], list[static_cast<size_t>(primary)]);
  return list;
}

WindowRect X11Monitors::DisplayAt(TPoint point) { return NearestDisplay(Displays(), point); }

}  // namespace vizo::platform
