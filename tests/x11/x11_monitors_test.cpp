// X11Pixels' monitors on a real X server: Xvfb with RandR monitors set as a desktop
// tool (xrandr --setmonitor) sets them.
#include "platform/x11/X11Pixels.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <string>
#include <vector>

#include "xvfb_server.h"

namespace vizo::platform {
namespace {

using testing::XvfbServer;

class X11MonitorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    server_ = std::make_unique<XvfbServer>("2560x1600x24");
    ASSERT_NE(server_->Display(), nullptr) << server_->Error();
    d = server_->Display();
    root = DefaultRootWindow(d);
  }
  // A monitor as xrandr --setmonitor NAME W/0xH/0+X+Y OUTPUT makes one: the
  // first takes Xvfb's one output (whose own monitor then goes), the others
  // have none behind them.
  void SetMonitor(const char* name, WindowRect r, bool primary) {
    XRRMonitorInfo m{};
    m.name = XInternAtom(d, name, False);
    m.primary = primary;
    m.x = r.Left;
    m.y = r.Top;
    m.width = r.Width;
    m.height = r.Height;
    m.mwidth = r.Width / 4;
    m.mheight = r.Height / 4;
    RROutput output = 0;
    if (set_.empty()) {
      XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
      if (res && res->noutput > 0) output = res->outputs[0];
      if (res) XRRFreeScreenResources(res);
    }
    m.noutput = output ? 1 : 0;
    m.outputs = output ? &output : nullptr;
    XRRSetMonitor(d, root, &m);
    XSync(d, False);
    set_.push_back(name);
  }
  void DeleteMonitors() {
    for (const char* name : set_) XRRDeleteMonitor(d, root, XInternAtom(d, name, False));
    XSync(d, False);
    set_.clear();
  }

  std::vector<const char*> set_;
  std::unique_ptr<XvfbServer> server_;
  Display* d = nullptr;
  ::Window root = 0;
};

const WindowRect kRoot{0, 0, 2560, 1600};

TEST_F(X11MonitorsTest, WithoutAPrimaryTheRootIsTheDisplay) {
  X11Pixels monitors(d);
  EXPECT_EQ(monitors.PrimaryDisplay(), kRoot);
  SetMonitor("LEFT", {0, 0, 1280, 1024}, false);
  SetMonitor("RIGHT", {1280, 0, 1280, 800}, false);
  EXPECT_EQ(monitors.PrimaryDisplay(), kRoot) << "monitors, none of them primary";
  EXPECT_EQ(monitors.Displays().size(), 2u);
}

TEST_F(X11MonitorsTest, ThePrimaryMonitorsOwnRectangleWhereverItLies) {
  X11Pixels monitors(d);
  struct Layout {
    const char* name;
    WindowRect primary, other;
  };
  const Layout layouts[] = {
      {"primary_left", {0, 0, 1280, 1024}, {1280, 0, 1280, 800}},
      {"primary_right", {1280, 0, 1280, 800}, {0, 0, 1280, 1024}},
      {"primary_below", {0, 800, 1024, 768}, {0, 0, 1280, 800}},
  };
  for (const Layout& l : layouts) {
    SetMonitor("A", l.other, false);
    SetMonitor("B", l.primary, true);
    EXPECT_EQ(monitors.PrimaryDisplay(), l.primary) << l.name;
    const std::vector<WindowRect> all = monitors.Displays();
    ASSERT_EQ(all.size(), 2u) << l.name;
    EXPECT_EQ(all[0], l.primary) << l.name << ": the primary first";
    EXPECT_EQ(all[1], l.other) << l.name;
    EXPECT_EQ(monitors.DisplayAt({l.other.Left + 5, l.other.Top + 5}), l.other) << l.name;
    EXPECT_EQ(monitors.DisplayAt({l.primary.Left, l.primary.Top}), l.primary) << l.name;
    DeleteMonitors();
  }
  // Three monitors in an L: the gap goes to the nearest.
  SetMonitor("A", {0, 0, 1600, 900}, false);
  SetMonitor("B", {1600, 300, 960, 600}, true);
  SetMonitor("C", {0, 900, 800, 600}, false);
  EXPECT_EQ(monitors.PrimaryDisplay(), (WindowRect{1600, 300, 960, 600}));
  EXPECT_EQ(monitors.Displays().size(), 3u);
  EXPECT_EQ(monitors.DisplayAt({850, 1400}), (WindowRect{0, 900, 800, 600})) << "right of C, below A";
  EXPECT_EQ(monitors.DisplayAt({1000, 1000}), (WindowRect{0, 0, 1600, 900})) << "nearer to A";
  EXPECT_EQ(monitors.DisplayAt({2000, 100}), (WindowRect{1600, 300, 960, 600})) << "above B";
  EXPECT_EQ(monitors.DisplayAt({1200, 1500}), (WindowRect{0, 900, 800, 600}));
}

TEST(X11MonitorsNoRandr, TheRootIsTheOneDisplay) {
  if (XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
  XvfbServer server("1024x768x24", {"-extension", "RANDR"});
  ASSERT_NE(server.Display(), nullptr) << server.Error();
  X11Pixels monitors(server.Display());
  EXPECT_EQ(monitors.PrimaryDisplay(), (WindowRect{0, 0, 1024, 768}));
  EXPECT_EQ(monitors.Displays(), std::vector<WindowRect>{(WindowRect{0, 0, 1024, 768})});
  EXPECT_EQ(monitors.DisplayAt({5000, 5000}), (WindowRect{0, 0, 1024, 768}));
}

}  // namespace
}  // namespace vizo::platform
