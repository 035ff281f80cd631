// RandR monitors for tests, set as xrandr --setmonitor NAME W/0xH/0+X+Y OUTPUT
// sets them: the first takes the server's first output (whose own monitor
// then goes), the others have no output behind them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vizo::testing {

struct TestMonitor {
  platform::WindowRect rect;
  bool primary = false;
};

inline std::string TestMonitorName(size_t i) { return "VIZO-" + std::to_string(i); }

inline void SetRandrMonitors(Display* d, const std::vector<TestMonitor>& monitors) {
  const ::Window root = DefaultRootWindow(d);
  RROutput output = 0;
  if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
    if (res->noutput > 0) output = res->outputs[0];
    XRRFreeScreenResources(res);
  }
  for (size_t i = 0; i < monitors.size(); ++i) {
    const platform::WindowRect& r = monitors[i].rect;
    XRRMonitorInfo m{};
    m.name = XInternAtom(d, TestMonitorName(i).c_str(), False);
    m.primary = monitors[i].primary;
    m.x = r.Left;
    m.y = r.Top;
    m.width = r.Width;
    m.height = r.Height;
    m.mwidth = r.Width / 4;  // millimetres: any plausible size
    m.mheight = r.Height / 4;
    m.noutput = i == 0 && output ? 1 : 0;
    m.outputs = m.noutput ? &output : nullptr;
    XRRSetMonitor(d, root, &m);
  }
  XSync(d, False);
}

// Removes the first count monitors SetRandrMonitors made.
inline void DeleteRandrMonitors(Display* d, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, TestMonitorName(i).c_str(), False));
  }
  XSync(d, False);
}

}  // namespace vizo::testing
