// X11Pixels' monitors on a real X server: Xvfb with RandR monitors set as a
// desktop tool (xrandr --setmonitor) sets them.
#include "platform/x11/X11Pixels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "randr_monitors.h"
#include "xvfb_server.h"

namespace vizo::platform {
namespace {

using testing::SetRandrMonitors;
using testing::XvfbServer;

class X11MonitorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    server_ = std::make_unique<XvfbServer>("2560x1600x24");
    ASSERT_NE(server_->Display(), nullptr) << server_->Error();
    d = server_->Display();
  }

  std::unique_ptr<XvfbServer> server_;
  Display* d = nullptr;
};

const WindowRect kRoot{0, 0, 2560, 1600};

TEST_F(X11MonitorsTest, WithoutAPrimaryTheRootIsTheDisplay) {
  X11Pixels pixels(d);
  EXPECT_EQ(pixels.PrimaryDisplay(), kRoot);
  SetRandrMonitors(d, {{{0, 0, 1280, 1024}}, {{1280, 0, 1280, 800}}});
  EXPECT_EQ(pixels.PrimaryDisplay(), kRoot) << "monitors, none of them primary";
  EXPECT_EQ(pixels.Displays().size(), 2u);
  pixels.BeginTick();
  EXPECT_EQ(pixels.PrimaryDisplay(), kRoot) << "in a tick";
  pixels.EndTick();
}

TEST_F(X11MonitorsTest, ThePrimaryMonitorsOwnRectangleWhereverItLies) {
  X11Pixels pixels(d);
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
    SetRandrMonitors(d, {{l.other, false}, {l.primary, true}});
    EXPECT_EQ(pixels.PrimaryDisplay(), l.primary) << l.name;
    const std::vector<WindowRect> all = pixels.Displays();
    ASSERT_EQ(all.size(), 2u) << l.name;
    EXPECT_EQ(all[0], l.primary) << l.name << ": the primary first";
    EXPECT_EQ(all[1], l.other) << l.name;
    EXPECT_EQ(pixels.DisplayAt({l.other.Left + 5, l.other.Top + 5}), l.other) << l.name;
    EXPECT_EQ(pixels.DisplayAt({l.primary.Left, l.primary.Top}), l.primary) << l.name;
    // A frame tick's reads, asked for together, give the same; a second read
    // in the tick asks afresh.
    for (int tick = 0; tick < 2; ++tick) {
      pixels.BeginTick();
      TPoint pos;
      EXPECT_TRUE(pixels.CursorPos(pos));
      EXPECT_EQ(pixels.Displays(), all) << l.name;
      EXPECT_EQ(pixels.PrimaryDisplay(), l.primary) << l.name;
      pixels.EndTick();
    }
    testing::DeleteRandrMonitors(d, 2);
  }
  // Three monitors in an L: the gap goes to the nearest.
  SetRandrMonitors(d, {{{0, 0, 1600, 900}}, {{1600, 300, 960, 600}, true}, {{0, 900, 800, 600}}});
  EXPECT_EQ(pixels.PrimaryDisplay(), (WindowRect{1600, 300, 960, 600}));
  EXPECT_EQ(pixels.Displays().size(), 3u);
  EXPECT_EQ(pixels.DisplayAt({850, 1400}), (WindowRect{0, 900, 800, 600})) << "right of the third, below the first";
  EXPECT_EQ(pixels.DisplayAt({1000, 1000}), (WindowRect{0, 0, 1600, 900})) << "nearer to the first";
  EXPECT_EQ(pixels.DisplayAt({2000, 100}), (WindowRect{1600, 300, 960, 600})) << "above the primary";
  EXPECT_EQ(pixels.DisplayAt({1200, 1500}), (WindowRect{0, 900, 800, 600}));
}

TEST(X11MonitorsNoRandr, TheRootIsTheOneDisplay) {
  if (XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
  XvfbServer server("1024x768x24", {"-extension", "RANDR"});
  ASSERT_NE(server.Display(), nullptr) << server.Error();
  X11Pixels pixels(server.Display());
  EXPECT_EQ(pixels.PrimaryDisplay(), (WindowRect{0, 0, 1024, 768}));
  EXPECT_EQ(pixels.Displays(), std::vector<WindowRect>{(WindowRect{0, 0, 1024, 768})});
  EXPECT_EQ(pixels.DisplayAt({5000, 5000}), (WindowRect{0, 0, 1024, 768}));
}

}  // namespace
}  // namespace vizo::platform
