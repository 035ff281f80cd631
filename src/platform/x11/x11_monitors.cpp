// X11Pixels' monitors: PrimaryDisplay, DisplayAt and Displays from RandR's
// monitor list (1.5 and later), in root-window coordinates.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <utility>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_pixels_state.h"

namespace vizo::platform {
namespace {

WindowRect Root(x11::PixelsState& s) {
  const TSize root = s.RootSize();
  return {0, 0, root.Width, root.Height};
}

// The active monitors as the server lists them, with the primary's index (-1:
// none is marked, as when no primary output is set).
std::vector<WindowRect> Monitors(x11::PixelsState& s, int& primary) {
  primary = -1;
  std::vector<WindowRect> list;
  if (!s.monitors) return list;
  if (s.TakeTickMonitors(list, primary)) return list;
  x11::ErrorTrap trap(s.display);
  int count = 0;
  if (XRRMonitorInfo* m = XRRGetMonitors(s.display, s.root, True, &count)) {
    for (int i = 0; i < count; ++i) {
      if (m[i].width <= 0 || m[i].height <= 0) continue;
      if (m[i].primary && primary < 0) primary = static_cast<int>(list.size());
      list.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
    }
    XRRFreeMonitors(m);
  }
  return list;
}

}  // namespace

WindowRect X11Pixels::PrimaryDisplay() {
  int primary = -1;
  const std::vector<WindowRect> list = Monitors(*s_, primary);
  return primary >= 0 ? list[static_cast<size_t>(primary)] : Root(*s_);
}

std::vector<WindowRect> X11Pixels::Displays() {
  int primary = -1;
  std::vector<WindowRect> list = Monitors(*s_, primary);
  if (list.empty()) return {Root(*s_)};
  if (primary > 0) std::swap(list[0], list[static_cast<size_t>(primary)]);
  return list;
}

WindowRect X11Pixels::DisplayAt(TPoint point) { return NearestDisplay(Displays(), point); }

}  // namespace vizo::platform
