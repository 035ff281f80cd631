#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/Magnifier.h"
#include "image/Zoom.h"
#include "platform/headless/Headless.h"
#include "support/coordinate_screen.h"
#include "support/fake_tick_host.h"
#include "util/Int32.h"
#include "util/Vypocty.h"

namespace vizo::engine {
namespace {

using platform::HeadlessCursor;
using platform::HeadlessPlatform;
using platform::HeadlessWindow;
using platform::Picture;

using testing::CoordinateScreen;
using testing::Enc;

using FakeHost = testing::FakeTickHost;

class Tick : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.SetScreen(CoordinateScreen(1024, 768));
    platform.SetTickCount(100000);
    host.window.SetClientSize({300, 180});
    host.window.SetClientOrigin({2000, 2000});  // off the display: the pointer is outside
    m.Create();
  }
  void Run() {
    m.FRunning = -1;
    m.Timer1Timer();
  }
  // The screen point that capture pixel (x, y) was copied from.
  TPoint CapturedFrom(int32_t x, int32_t y) {
    const uint32_t w = m.FScreenDib->ReadPixel(x, y);
    return {static_cast<int32_t>(w >> 12), static_cast<int32_t>(w & 0xFFF)};
  }

  HeadlessPlatform platform;
  FakeHost host;
  TMagnifier m{platform, host};
};

TEST_F(Tick, CreateSizesTheBuffersForTheClient) {
  EXPECT_EQ(m.FZoom, 4);
  EXPECT_EQ(m.FZoomDib->Width(), 308);
  EXPECT_EQ(m.FZoomDib->Height(), 188);
  EXPECT_EQ(m.FScreenDib->Width(), 77);
  EXPECT_EQ(m.FScreenDib->Height(), 47);
  EXPECT_EQ(m.FCursorDib->Width(), 64);
  EXPECT_EQ(m.FCursorDib->Height(), 64);
  EXPECT_EQ(m.FZoomDib->Canvas().Pen.Mode, TPenMode::pmNot);
  EXPECT_EQ(m.FLastMoveTick, 100000u);
  m.SetZoom(16);
  EXPECT_EQ(m.FZoomDib->Width(), 332);
  EXPECT_EQ(m.FZoomDib->Height(), 212);
  EXPECT_EQ(m.FScreenDib->Width(), 20);
  EXPECT_EQ(m.FScreenDib->Height(), 13);
}

TEST_F(Tick, BeforeTheWindowRunsNothingHappens) {
  platform.SetTickCount(200000);
  m.Timer1Timer();
  EXPECT_EQ(host.window.PaintCount(), 0);
  EXPECT_EQ(host.hides, 0);
  EXPECT_EQ(m.FLastMoveTick, 100000u);
}

struct ClampCase {
  const char* name;
  int32_t zoom;
  bool roko;
  TPoint pointer;
  TPoint captureOrigin;  // screen point of capture pixel (0, 0)
};

class TickClamp : public Tick, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(TickClamp, CaptureRectangleStaysOnTheDisplay) {
  const ClampCase& c = GetParam();
  m.SetZoom(c.zoom);
  host.roko = c.roko;
  platform.SetPointer(c.pointer);
  Run();
  EXPECT_EQ(CapturedFrom(0, 0), c.captureOrigin) << c.name;
  EXPECT_EQ(CapturedFrom(1, 1), (TPoint{c.captureOrigin.X + 1, c.captureOrigin.Y + 1})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickClamp,
    ::testing::Values(ClampCase{"zoom4_top_left", 4, false, {0, 0}, {0, 0}},
                      ClampCase{"zoom4_bottom_right", 4, false, {1023, 767}, {948, 722}},
                      ClampCase{"zoom4_middle_shifted_right", 4, false, {500, 400}, {501 - 38, 400 - 23}},
                      ClampCase{"fisheye_not_shifted", 4, true, {500, 400}, {500 - 38, 400 - 23}},
                      ClampCase{"zoom16_middle", 16, false, {500, 400}, {490, 394}},
                      ClampCase{"second_display_right", 4, false, {1500, 400}, {948, 400 - 23}},
                      ClampCase{"far_negative", 4, false, {INT32_MIN, INT32_MIN}, {0, 0}},
                      ClampCase{"far_positive", 4, false, {INT32_MAX - 1, INT32_MAX}, {948, 722}},
                      // The shift must not wrap the pointer round to the left edge.
                      ClampCase{"far_positive_shifted", 4, false, {INT32_MAX, 400}, {948, 400 - 23}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tick, CaptureBeyondTheDisplayReadsBlack) {
  platform.SetPointer({1023, 767});
  Run();
  // The capture is 77 x 47 from (948, 722): its last column and row lie beyond the display.
  EXPECT_EQ(m.FScreenDib->ReadPixel(75, 45), Enc(1023, 767));
  EXPECT_EQ(m.FScreenDib->ReadPixel(76, 10), 0u);
  EXPECT_EQ(m.FScreenDib->ReadPixel(10, 46), 0u);
}

TEST_F(Tick, CursorCentredIsOnePixelInsideTheClamp) {
  EXPECT_TRUE(m.CursorCentred({37, 400}));
  EXPECT_EQ(m.CaptureCentre({37, 400}).X, 38);
  EXPECT_FALSE(m.CursorCentred({36, 400}));
  EXPECT_TRUE(m.CursorCentred({1024 - 37, 400}));
  EXPECT_FALSE(m.CursorCentred({1024 - 36, 400}));
  EXPECT_TRUE(m.CursorCentred({500, 22}));
  EXPECT_FALSE(m.CursorCentred({500, 21}));
}

// The painted picture is the output clipped to the client area, crosshair and all.
TEST_F(Tick, PaintsTheOutputWithTheCrosshairAtTheClientOrigin) {
  host.kriz = true;
  host.resample = false;
  platform.SetPointer({35, 400});  // P.X = 36: not centred, the cross follows the pointer
  Run();
  ASSERT_EQ(host.window.PaintCount(), 1);
  const Picture& painted = host.window.Painted();
  ASSERT_EQ(painted.width, 300);
  ASSERT_EQ(painted.height, 180);
  for (int32_t y = 0; y < 180; y += 7)
    for (int32_t x = 0; x < 300; x += 5)
      ASSERT_EQ(painted.At(x, y), m.FZoomDib->ReadPixel(x, y) & 0xFFFFFFu) << x << "," << y;
  // The vertical line lies at (36 - 38) * 4 + 150 = 142.
  const uint32_t plain = m.FScreenDib->ReadPixel(142 / 4, 10 / 4);
  EXPECT_EQ(m.FZoomDib->ReadPixel(142, 10), ~plain);
}

class FailingPass : public TMagnifier {
 public:
  using TMagnifier::TMagnifier;
  void Enlarge() override {
    TMagnifier::Enlarge();
    throw std::runtime_error("pass failed");
  }
};

TEST_F(Tick, AFailingPassStillGetsTheCrosshairAndThePaint) {
  FailingPass f{platform, host};
  f.Create();
  f.FRunning = -1;
  host.kriz = true;
  host.resample = false;
  platform.SetPointer({500, 400});
  ASSERT_NO_THROW(f.Timer1Timer());
  EXPECT_EQ(host.window.PaintCount(), 1);
  const uint32_t plain = f.FScreenDib->ReadPixel(150 / 4, 10 / 4);
  EXPECT_EQ(f.FZoomDib->ReadPixel(150, 10), ~plain);
}

TEST_F(Tick, ResizeBetweenTicksCopiesAndPaintsAtTheNewSize) {
  Run();
  host.window.SetClientSize({200, 170});
  m.PrepareBuffers();
  Run();
  EXPECT_EQ(m.FZoomDib->Width(), 208);
  EXPECT_EQ(m.FScreenDib->Width(), 52);
  EXPECT_EQ(host.window.Painted().width, 200);
  EXPECT_EQ(host.window.Painted().height, 170);
}

struct HideCase {
  const char* name;
  uint32_t stamp, now;
  bool pointerInside;
  int hides;
  uint32_t stampAfter;
};

class TickAutoHide : public Tick, public ::testing::WithParamInterface<HideCase> {};

TEST_P(TickAutoHide, HidesOrRestampsAfterHalfASecond) {
  const HideCase& c = GetParam();
  host.window.SetClientOrigin({100, 100});
  platform.SetPointer(c.pointerInside ? TPoint{250, 150} : TPoint{50, 50});
  m.FLastMoveTick = c.stamp;
  platform.SetTickCount(c.now);
  Run();
  EXPECT_EQ(host.hides, c.hides) << c.name;
  EXPECT_EQ(m.FLastMoveTick, c.stampAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickAutoHide,
    ::testing::Values(HideCase{"at_500_nothing", 1000, 1500, false, 0, 1000},
                      HideCase{"at_501_hides", 1000, 1501, false, 1, 1000},
                      HideCase{"at_501_inside_restamps", 1000, 1501, true, 0, 1501},
                      HideCase{"at_500_inside_keeps_stamp", 1000, 1500, true, 0, 1000},
                      // The sum wraps at 2^32: a stamp just before the wrap compares with a small sum.
                      HideCase{"wrapped_sum_hides_early", 0xFFFFFF00u, 0xFFFFFF10u, false, 1, 0xFFFFFF00u},
                      HideCase{"after_wrap_not_yet", 0xFFFFFF00u, 0x000000F4u, false, 0, 0xFFFFFF00u},
                      HideCase{"after_wrap_past", 0xFFFFFF00u, 0x000000F5u, false, 1, 0xFFFFFF00u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tick, ThePointerOnTheClientEdgeCounts) {
  host.window.SetClientOrigin({100, 100});
  const struct {
    TPoint p;
    bool inside;
  } cases[] = {{{100, 100}, true}, {{399, 279}, true}, {{400, 150}, false}, {{250, 280}, false}, {{99, 150}, false}};
  for (const auto& c : cases) {
    platform.SetPointer(c.p);
    EXPECT_EQ(m.MouseInClient(), c.inside) << c.p.X << "," << c.p.Y;
  }
}

TEST_F(Tick, ARefusedPointerQueryEndsTheTickWithAnError) {
  platform.SetTickCount(100501);
  platform.SetPointerRefused(true);
  m.FRunning = -1;
  EXPECT_THROW(m.Timer1Timer(), std::runtime_error);
  EXPECT_EQ(host.window.PaintCount(), 0);
  platform.SetPointerRefused(false);
  EXPECT_NO_THROW(m.Timer1Timer());  // the next tick starts afresh
  EXPECT_EQ(host.window.PaintCount(), 1);
}

HeadlessCursor WhiteDot() {
  HeadlessCursor c;
  c.image = Picture{3, 3, std::vector<uint32_t>(9, 0)};
  c.image.pixels[4] = 0xFFFFFFFFu;  // the middle pixel, opaque white
  c.hotspot = {1, 1};
  return c;
}

TEST_F(Tick, CursorOverlayBlendsTheCursorAtThePointer) {
  host.kurzor = true;
  platform.SetCursor(WhiteDot());
  platform.SetPointer({499, 400});  // P = (500, 400) after the shift
  Run();
  // The hotspot lands on capture pixel (37, 23): half white over the screen pixel.
  const uint32_t screen = Enc(500 - 38 + 37, 400 - 23 + 23);
  EXPECT_EQ(m.FScreenDib->ReadPixel(37, 23), BlendColors(0x00FFFFFFu, screen, 0.5f));
  EXPECT_EQ(m.FScreenDib->ReadPixel(36, 23), Enc(500 - 38 + 36, 400));
  EXPECT_EQ(platform.CursorsOutstanding(), 0);  // released within the tick
}

// The lock screen: the system refuses the pointer too, but the tick asks
// nothing of it and shows no error.
TEST_F(Tick, AnInaccessibleScreenSkipsTheWholeTick) {
  platform.SetTickCount(100501);
  platform.SetPointerRefused(true);
  platform.SetScreenAccessible(false);
  m.FRunning = -1;
  EXPECT_NO_THROW(m.Timer1Timer());
  EXPECT_EQ(host.window.PaintCount(), 0);
  EXPECT_EQ(host.hides, 0);
  platform.SetScreenAccessible(true);
  platform.SetPointerRefused(false);
  m.Timer1Timer();
  EXPECT_EQ(host.window.PaintCount(), 1);
}

// A refused copy keeps the last capture with its cursor: the cursor is not
// blended into it again, tick after tick.
TEST_F(Tick, ARefusedCopyLeavesNoCursorTrail) {
  host.kurzor = true;
  platform.SetCursor(WhiteDot());
  platform.SetPointer({499, 400});
  Run();
  const uint32_t once = m.FScreenDib->ReadPixel(37, 23);
  ASSERT_NE(once, Enc(500 - 38 + 37, 400));
  platform.SetScreenCopyRefused(true);
  for (int i = 0; i < 3; ++i) m.Timer1Timer();
  EXPECT_EQ(m.FScreenDib->ReadPixel(37, 23), once);
  EXPECT_EQ(host.window.PaintCount(), 4);  // the stale picture is still painted
  platform.SetScreenCopyRefused(false);
  m.Timer1Timer();
  EXPECT_EQ(m.FScreenDib->ReadPixel(37, 23), once);
}

// A cursor too large for the 64 x 64 scratch, or with its hotspot beyond
// (31, 31), lands by the same rules and is not cut off: its hotspot on the
// capture pixel the small scratch would give, every other pixel beside it.
TEST_F(Tick, LargeCursorsLandWholeWhereTheSmallScratchWouldPutThem) {
  host.kurzor = true;
  platform.SetPointer({499, 400});  // P = (500, 400): the hotspot lands on (37, 23)
  const struct {
    int32_t side;
    TPoint hot;
  } cases[] = {{32, {5, 3}}, {64, {0, 0}}, {64, {40, 50}}, {96, {10, 80}}, {128, {100, 2}}, {256, {128, 128}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    HeadlessCursor cursor;
    cursor.image = Picture{c.side, c.side, std::vector<uint32_t>(static_cast<size_t>(c.side) * c.side, 0xFFFFFFFFu)};
    cursor.hotspot = c.hot;
    platform.SetCursor(cursor);
    Run();
    const int32_t left = 37 - c.hot.X, top = 23 - c.hot.Y;
    for (int32_t y = 0; y < m.FScreenDib->Height(); ++y) {
      for (int32_t x = 0; x < m.FScreenDib->Width(); ++x) {
        const bool onCursor = x >= left && x < left + c.side && y >= top && y < top + c.side;
        const uint32_t screen = Enc(500 - 38 + x, 400 - 23 + y);
        ASSERT_EQ(m.FScreenDib->ReadPixel(x, y), onCursor ? BlendColors(0x00FFFFFFu, screen, 0.5f) : screen)
            << x << "," << y;
      }
    }
  }
}

// A cursor drawn by masks: colour pixels blend as ever, transparent ones leave
// the screen, and inverting ones invert it in full.
TEST_F(Tick, MaskDrawnCursorsInvertWhereTheirMasksSay) {
  host.kurzor = true;
  platform.SetPointer({499, 400});
  HeadlessCursor cursor;
  cursor.monochrome = true;
  // black, white, transparent (the screen), inverting; hotspot on the first.
  cursor.image = Picture{4, 1, {0xFF000000u, 0xFFFFFFFFu, 0x00000000u, 0x01FFFFFFu}};
  cursor.hotspot = {0, 0};
  platform.SetCursor(cursor);
  Run();
  auto screen = [](int32_t x) { return Enc(500 - 38 + x, 400); };
  EXPECT_EQ(m.FScreenDib->ReadPixel(37, 23), BlendColors(0, screen(37), 0.5f));
  EXPECT_EQ(m.FScreenDib->ReadPixel(38, 23), BlendColors(0x00FFFFFFu, screen(38), 0.5f));
  EXPECT_EQ(m.FScreenDib->ReadPixel(39, 23), screen(39));
  EXPECT_EQ(m.FScreenDib->ReadPixel(40, 23), screen(40) ^ 0x00FFFFFFu);
  EXPECT_EQ(m.FScreenDib->ReadPixel(41, 23), screen(41));
  EXPECT_EQ(platform.CursorsOutstanding(), 0);
}

TEST_F(Tick, NoCursorOrFishEyeLeavesTheCaptureAlone) {
  host.kurzor = true;
  platform.SetPointer({499, 400});
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) m.FCursorDib->WritePixel(x, y, 0x77777777u);
  Run();  // no cursor at all: the scratch is not even filled
  EXPECT_EQ(m.FCursorDib->ReadPixel(0, 0), 0x77777777u);
  EXPECT_EQ(m.FScreenDib->ReadPixel(37, 23), Enc(500 - 38 + 37, 400));
  platform.SetCursor(WhiteDot());
  host.roko = true;
  Run();
  EXPECT_EQ(m.FCursorDib->ReadPixel(0, 0), 0x77777777u);
  EXPECT_EQ(m.FScreenDib->ReadPixel(38, 23), Enc(499 - 38 + 38, 400));
}

}  // namespace
}  // namespace vizo::engine

namespace vizo::engine {
namespace {

// The display can change under the program (a resolution change, a monitor
// unplugged), even to one smaller than the capture. Every frame must then copy
// from the display as it is now, black beyond it, and never step outside a
// buffer (the sanitizer build checks the latter).
TEST_F(Tick, TheCaptureFollowsTheDisplayWhenItChangesBetweenTicks) {
  const TSize displays[] = {{1024, 768}, {50, 30}, {1, 1}, {0, 0}, {4000, 3000}, {77, 47}, {1024, 768}};
  struct Mode {
    const char* name;
    int32_t zoom;
    bool roko, resample;
  };
  const Mode modes[] = {{"nearest", 4, false, false}, {"bilinear", 4, false, true},
                        {"fisheye", 4, true, true}, {"fisheye_nearest", 4, true, false},
                        {"zoom16", 16, false, true}};
  const TPoint pointers[] = {{10, 10},          {600, 500},         {INT32_MIN, INT32_MIN},
                             {INT32_MAX, INT32_MAX}, {-5, INT32_MAX}};
  host.kriz = true;
  platform.SetCursor(WhiteDot());
  for (const Mode& mode : modes) {
    m.SetZoom(mode.zoom);
    host.roko = mode.roko;
    host.resample = mode.resample;
    for (const TSize d : displays) {
      platform.SetScreen(CoordinateScreen(d.Width, d.Height));
      for (const TPoint p : pointers) {
        const std::string where = std::string(mode.name) + " display " + std::to_string(d.Width) + "x" +
                                  std::to_string(d.Height) + " pointer " + std::to_string(p.X) + "," +
                                  std::to_string(p.Y);
        platform.SetPointer(p);
        host.kurzor = true;
        const int painted = host.window.PaintCount();
        ASSERT_NO_THROW(Run()) << where;
        EXPECT_EQ(host.window.PaintCount(), painted + 1) << where;
        host.kurzor = false;  // the capture as copied, without the cursor blended in
        ASSERT_NO_THROW(Run()) << where;
        TPoint shifted = p;
        if (!mode.roko && mode.zoom == 4) shifted.X = Saturate32(int64_t{p.X} + 1);
        const TPoint c = m.CaptureCentre(shifted);
        const int64_t ox = int64_t{c.X} - m.FScreenDib->Width() / 2, oy = int64_t{c.Y} - m.FScreenDib->Height() / 2;
        int wrong = 0;
        for (int32_t y = 0; y < m.FScreenDib->Height(); ++y) {
          for (int32_t x = 0; x < m.FScreenDib->Width(); ++x) {
            const int64_t sx = ox + x, sy = oy + y;
            const bool on = sx >= 0 && sy >= 0 && sx < d.Width && sy < d.Height;
            const uint32_t want = on ? Enc(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0u;
            if ((m.FScreenDib->ReadPixel(x, y) & 0x00FFFFFFu) != want) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0) << where;
      }
    }
  }
}

// A cursor is drawn once and that drawing serves every tick until the system
// hands over another picture: the pictures stay those of a fresh drawing,
// wherever the pointer goes, whichever scratch the cursor needs.
TEST_F(Tick, ACursorIsDrawnOnceWhileItStaysTheSame) {
  host.kurzor = true;
  HeadlessCursor large;
  large.image = Picture{96, 96, std::vector<uint32_t>(96 * 96, 0xFF8040C0u)};
  large.hotspot = {10, 80};
  HeadlessCursor red;
  red.image = Picture{5, 2, std::vector<uint32_t>(10, 0xFFFF0000u)};
  red.hotspot = {4, 0};
  HeadlessCursor masked;
  masked.monochrome = true;
  masked.image = Picture{4, 1, {0xFF000000u, 0xFFFFFFFFu, 0x00000000u, 0x01FFFFFFu}};
  const struct {
    const char* name;
    HeadlessCursor cursor;
    int64_t draws;  // a mask-drawn one goes onto black and onto white
  } cases[] = {{"small", WhiteDot(), 1},       {"another small", red, 1}, {"large", large, 1},
               {"masked", masked, 2},           {"small again", WhiteDot(), 1}};
  const TPoint places[] = {{499, 400}, {600, 300}, {1023, 0}, {600, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.SetCursor(c.cursor);
    const int64_t draws = platform.CursorDraws();
    for (TPoint at : places) {
      platform.SetPointer(at);
      Run();
      TMagnifier fresh{platform, host};
      fresh.Create();
      fresh.FRunning = -1;
      fresh.Timer1Timer();
      ASSERT_EQ(fresh.FScreenDib->Width(), m.FScreenDib->Width());
      for (int32_t y = 0; y < m.FScreenDib->Height(); ++y)
        for (int32_t x = 0; x < m.FScreenDib->Width(); ++x)
          ASSERT_EQ(m.FScreenDib->ReadPixel(x, y), fresh.FScreenDib->ReadPixel(x, y))
              << "at " << at.X << "," << at.Y << ": pixel " << x << "," << y;
    }
    // Each fresh magnifier drew it once more.
    EXPECT_EQ(platform.CursorDraws() - draws, c.draws * (1 + static_cast<int64_t>(std::size(places))));
  }
}

// Each tick asks the system for the display's size and the pointer once, and
// the next tick asks again: the auto-hide check's pointer serves the frame,
// the clamp's display size serves the cursor and the crosshair.
TEST_F(Tick, EachTickReadsTheDisplayAndThePointerOnce) {
  host.kriz = host.kurzor = true;
  platform.SetCursor(WhiteDot());
  platform.SetPointer({1023, 767});  // in the corner: the cross leaves the centre
  for (bool pastHalfSecond : {true, false, true}) {
    m.FLastMoveTick = pastHalfSecond ? 0 : 100000;  // past 500 ms the tick checks the pointer first
    const int64_t screens = platform.ScreenReads(), pointers = platform.PointerReads();
    Run();
    EXPECT_EQ(platform.ScreenReads() - screens, 1) << pastHalfSecond;
    EXPECT_EQ(platform.PointerReads() - pointers, 1) << pastHalfSecond;
  }
  // The pointer the check read is the frame's: the capture is clamped to the corner.
  const int32_t hw = m.FScreenDib->Width() / 2, hh = m.FScreenDib->Height() / 2;
  EXPECT_EQ(CapturedFrom(0, 0), (TPoint{1024 - 2 * hw, 768 - 2 * hh}));
  // Outside a tick every use asks afresh.
  const int64_t screens = platform.ScreenReads();
  m.CursorCentred({10, 10});
  m.CaptureCentre({10, 10});
  EXPECT_EQ(platform.ScreenReads() - screens, 2);
}

TEST_F(Tick, AFailedResizeLeavesBothBuffersEmptyAndTheNextOneRecovers) {
  host.window.SetClientSize({40000, 40000});  // the output would need more than 2^31 bytes
  EXPECT_THROW(m.PrepareBuffers(), std::bad_alloc);
  EXPECT_TRUE(m.FScreenDib->Empty());
  EXPECT_TRUE(m.FZoomDib->Empty());
  host.kriz = host.kurzor = true;
  platform.SetCursor(WhiteDot());
  EXPECT_NO_THROW(Run());  // a frame of nothing
  host.window.SetClientSize({300, 180});
  m.PrepareBuffers();
  Run();
  EXPECT_EQ(m.FZoomDib->Width(), 308);
  EXPECT_EQ(host.window.Painted().width, 300);
}

}  // namespace
}  // namespace vizo::engine

namespace vizo::platform {
namespace {

TEST(HeadlessWindow, PaintClipsTheBufferToTheClientArea) {
  TDIB buffer;
  buffer.SetDimensions(4, 3, 32);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) buffer.WritePixel(x, y, 0xFF000000u | static_cast<uint32_t>(10 * y + x + 1));
  const struct {
    int32_t x, y;
  } places[] = {{0, 0}, {3, 2}, {-2, -1}, {5, 0}, {-9, 0}};
  for (const auto& at : places) {
    HeadlessWindow w;
    w.SetClientSize({6, 4});
    w.Paint(buffer, at.x, at.y);
    for (int32_t cy = 0; cy < 4; ++cy) {
      for (int32_t cx = 0; cx < 6; ++cx) {
        const int32_t bx = cx - at.x, by = cy - at.y;
        const bool inside = bx >= 0 && bx < 4 && by >= 0 && by < 3;
        const uint32_t expected = inside ? static_cast<uint32_t>(10 * by + bx + 1) : 0u;  // fourth byte dropped
        EXPECT_EQ(w.Painted().At(cx, cy), expected) << at.x << "," << at.y << " at " << cx << "," << cy;
      }
    }
  }
}

}  // namespace
}  // namespace vizo::platform

namespace vizo::engine {
namespace {

using platform::WindowRect;

// A desktop of monitors on a picture that covers them all: the primary shows
// Enc of its own coordinates (as the single display of the other tests does),
// every other monitor the same with the top bit set, and what lies on no
// monitor black.
struct Layout {
  const char* name;
  WindowRect primary;
  std::vector<WindowRect> others;
};

// The desktop's picture, its top-left corner on the screen, and its monitors.
struct Desktop {
  Picture picture;
  TPoint corner;
  std::vector<WindowRect> displays;
};

// Megapixels: a test that shows the same layout many times draws it once.
Desktop DrawDesktop(const Layout& l) {
  std::vector<WindowRect> all{l.primary};
  all.insert(all.end(), l.others.begin(), l.others.end());
  int64_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const WindowRect& r : all) {
    left = std::min<int64_t>(left, r.Left);
    top = std::min<int64_t>(top, r.Top);
    right = std::max<int64_t>(right, int64_t{r.Left} + r.Width);
    bottom = std::max<int64_t>(bottom, int64_t{r.Top} + r.Height);
  }
  Picture p{static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top), {}};
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0u);
  for (size_t i = 0; i < all.size(); ++i) {
    const WindowRect& r = all[i];
    for (int32_t y = 0; y < r.Height; ++y) {
      for (int32_t x = 0; x < r.Width; ++x) {
        const size_t at = static_cast<size_t>(r.Top - top + y) * p.width + static_cast<size_t>(r.Left - left + x);
        p.pixels[at] = i == 0 ? Enc(x, y) : 0x00800000u | Enc(x, y);
      }
    }
  }
  return {std::move(p), {static_cast<int32_t>(left), static_cast<int32_t>(top)}, std::move(all)};
}

// Returns the screen point of the picture's top-left corner.
TPoint SetDesktop(HeadlessPlatform& platform, const Desktop& d) {
  platform.SetScreen(d.picture);
  platform.SetScreenOrigin(d.corner);
  platform.SetDisplays(d.displays);
  return d.corner;
}

TPoint SetDesktop(HeadlessPlatform& platform, const Layout& l) { return SetDesktop(platform, DrawDesktop(l)); }

const Layout kLayouts[] = {
    {"primary_right", {1280, 0, 1024, 768}, {{0, 0, 1280, 1024}}},
    {"primary_below", {0, 1024, 1024, 768}, {{0, 0, 1280, 1024}}},
    {"primary_between", {1600, 300, 1024, 768}, {{0, 0, 1600, 900}, {2624, 0, 800, 600}}},
    // Windows puts the primary at (0, 0) and the others round it, at negative coordinates too.
    {"others_negative", {0, 0, 1024, 768}, {{-1280, -200, 1280, 1024}, {0, -600, 800, 600}}},
};

// Wherever the primary lies, the window shows the same pictures for the same
// pointer place relative to it as with the primary alone at (0, 0): clamp,
// crosshair placement and cursor overlay all count from its own corner.
TEST_F(Tick, ThePrimaryAwayFromTheOriginGivesTheSamePictures) {
  struct Mode {
    const char* name;
    int32_t zoom;
    bool roko, resample;
  };
  const Mode modes[] = {{"nearest", 4, false, false}, {"bilinear", 4, false, true},
                        {"fisheye", 4, true, true}, {"zoom16", 16, false, true}};
  // Relative to the primary's top-left corner: its corners and edges (where
  // the clamp and the crosshair's placement change), the middle, and beyond
  // each edge on another monitor or on none.
  const TPoint pointers[] = {{0, 0},     {1023, 0},   {0, 767},    {1023, 767}, {36, 400},  {37, 400},
                             {38, 400},  {986, 400},  {987, 400},  {500, 21},   {500, 22},  {500, 745},
                             {500, 400}, {-100, 400}, {1100, 400}, {500, -50},  {500, 900}, {-300, -300}};
  host.kriz = true;
  host.kurzor = true;
  platform.SetCursor(WhiteDot());
  const Picture primaryAlone = CoordinateScreen(1024, 768);
  for (const Layout& layout : kLayouts) {
    const Desktop desktop = DrawDesktop(layout);
    for (const Mode& mode : modes) {
      m.SetZoom(mode.zoom);
      host.roko = mode.roko;
      host.resample = mode.resample;
      for (const TPoint rel : pointers) {
        const std::string where = std::string(layout.name) + " " + mode.name + " pointer " +
                                  std::to_string(rel.X) + "," + std::to_string(rel.Y);
        platform.SetScreen(primaryAlone);
        platform.SetScreenOrigin({0, 0});
        platform.SetDisplays({});
        platform.SetPointer(rel);
        Run();
        const Picture alone = host.window.Painted();
        const std::optional<uint32_t> aloneColour = m.PixelUnderPointer();

        SetDesktop(platform, desktop);
        platform.SetPointer({layout.primary.Left + rel.X, layout.primary.Top + rel.Y});
        Run();
        ASSERT_EQ(host.window.Painted().pixels, alone.pixels) << where;
        EXPECT_EQ(m.PixelUnderPointer().has_value(), aloneColour.has_value()) << where;
      }
    }
  }
}

// In all-displays mode a pointer on any monitor is magnified as it would be
// were that monitor the primary display at (0, 0): the same clamp at its
// edges, the same crosshair and cursor placement.
TEST_F(Tick, EveryMonitorInAllDisplaysModeIsMagnifiedAsThePrimaryIs) {
  const TPoint pointers[] = {{0, 0},    {1, 0},    {36, 300},   {37, 300},   {300, 21},
                             {300, 22}, {300, 300}, {5000, 300}, {300, 5000}, {5000, 5000}};
  host.kriz = true;
  host.kurzor = true;
  platform.SetCursor(WhiteDot());
  for (const Layout& layout : kLayouts) {
    const Desktop desktop = DrawDesktop(layout);
    for (const bool resample : {false, true}) {
      host.resample = resample;
      for (size_t i = 0; i < layout.others.size(); ++i) {
        const WindowRect on = layout.others[i];
        for (const TPoint rel : pointers) {
          const TPoint in{std::min(rel.X, on.Width - 1), std::min(rel.Y, on.Height - 1)};
          const std::string where = std::string(layout.name) + " monitor " + std::to_string(i + 1) +
                                    " at " + std::to_string(in.X) + "," + std::to_string(in.Y);
          // The same desktop, moved so that this monitor is the only one, at (0, 0).
          const TPoint origin = SetDesktop(platform, desktop);
          platform.SetScreenOrigin({origin.X - on.Left, origin.Y - on.Top});
          platform.SetDisplays({{0, 0, on.Width, on.Height}});
          m.FAllDisplays = false;
          platform.SetPointer(in);
          Run();
          const Picture want = host.window.Painted();

          SetDesktop(platform, desktop);
          m.FAllDisplays = true;
          platform.SetPointer({on.Left + in.X, on.Top + in.Y});
          Run();
          ASSERT_EQ(host.window.Painted().pixels, want.pixels) << where;
        }
      }
    }
  }
}

TEST_F(Tick, CursorCentredCountsFromThePrimarysCorner) {
  SetDesktop(platform, kLayouts[0]);  // primary at (1280, 0)
  EXPECT_TRUE(m.CursorCentred({1280 + 37, 400}));
  EXPECT_EQ(m.CaptureCentre({1280 + 37, 400}).X, 1280 + 38);
  EXPECT_FALSE(m.CursorCentred({1280 + 36, 400}));
  EXPECT_TRUE(m.CursorCentred({2304 - 37, 400}));
  EXPECT_FALSE(m.CursorCentred({2304 - 36, 400}));
  EXPECT_FALSE(m.CursorCentred({500, 400})) << "on the other monitor";
  SetDesktop(platform, kLayouts[1]);  // primary at (0, 1024)
  EXPECT_TRUE(m.CursorCentred({500, 1024 + 22}));
  EXPECT_FALSE(m.CursorCentred({500, 1024 + 21}));
  EXPECT_TRUE(m.CursorCentred({500, 1792 - 22}));
  EXPECT_FALSE(m.CursorCentred({500, 1792 - 21}));
}

struct MonitorCase {
  const char* name;
  size_t layout;
  bool allDisplays;
  int32_t zoom;
  TPoint pointer;
  TPoint captureOrigin;  // screen point of capture pixel (0, 0); the capture is 77 x 47 at 4x
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class TickMonitors : public Tick, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(TickMonitors, TheCaptureStaysOnItsMonitor) {
  const MonitorCase& c = GetParam();
  SetDesktop(platform, kLayouts[c.layout]);
  m.SetZoom(c.zoom);
  m.FAllDisplays = c.allDisplays;
  platform.SetPointer(c.pointer);
  Run();
  // The capture holds the screen from the expected corner on.
  const Picture& screen = platform.Screen();
  const WindowRect on = c.allDisplays ? platform.DisplayAt(c.pointer) : platform.PrimaryDisplay();
  const std::vector<WindowRect> all = platform.Displays();
  int64_t left = INT32_MAX, top = INT32_MAX;
  for (const WindowRect& r : all) {
    left = std::min<int64_t>(left, r.Left);
    top = std::min<int64_t>(top, r.Top);
  }
  int wrong = 0, off = 0;
  for (int32_t y = 0; y < m.FScreenDib->Height(); ++y) {
    for (int32_t x = 0; x < m.FScreenDib->Width(); ++x) {
      const int64_t sx = int64_t{c.captureOrigin.X} + x, sy = int64_t{c.captureOrigin.Y} + y;
      const int64_t px = sx - left, py = sy - top;
      const bool onPicture = px >= 0 && py >= 0 && px < screen.width && py < screen.height;
      const uint32_t want = onPicture ? screen.At(static_cast<int32_t>(px), static_cast<int32_t>(py)) : 0u;
      if ((m.FScreenDib->ReadPixel(x, y) & 0x00FFFFFFu) != want) ++wrong;
      // Only the odd last column and row may reach beyond the chosen monitor.
      const bool inside = sx >= on.Left && sy >= on.Top && sx < int64_t{on.Left} + on.Width &&
                          sy < int64_t{on.Top} + on.Height;
      if (!inside && x < m.FScreenDib->Width() - 1 && y < m.FScreenDib->Height() - 1) ++off;
    }
  }
  EXPECT_EQ(wrong, 0) << c.name;
  EXPECT_EQ(off, 0) << c.name;
}

// 4x, client 300 x 180: capture 77 x 47, hw 38, hh 23; P.X is the pointer + 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TickMonitors,
    ::testing::Values(
        // The default keeps every capture on the primary display, wherever it lies.
        MonitorCase{"primary_top_left", 0, false, 4, {1280, 0}, {1280, 0}},
        MonitorCase{"primary_bottom_right", 0, false, 4, {2303, 767}, {2228, 722}},
        MonitorCase{"primary_middle", 0, false, 4, {1800, 400}, {1763, 377}},
        MonitorCase{"other_monitor_clamped_to_primary", 0, false, 4, {100, 900}, {1280, 722}},
        MonitorCase{"primary_below_top_edge", 1, false, 16, {500, 1024}, {490, 1024}},
        MonitorCase{"primary_below_from_above", 1, false, 4, {500, 100}, {463, 1024}},
        // All displays: each monitor as the primary is, and the primary as before.
        MonitorCase{"all_other_monitor", 0, true, 4, {100, 900}, {63, 877}},
        MonitorCase{"all_other_bottom_left", 0, true, 4, {0, 1023}, {0, 978}},
        // The last column of the left monitor stays on it despite the shift.
        MonitorCase{"all_last_column_of_left", 0, true, 4, {1279, 500}, {1204, 477}},
        MonitorCase{"all_first_column_of_right", 0, true, 4, {1280, 500}, {1280, 477}},
        MonitorCase{"all_primary_bottom_right", 0, true, 4, {2303, 767}, {2228, 722}},
        // Below the primary and right of the taller monitor: nearest is the primary.
        MonitorCase{"all_gap_nearest_primary", 0, true, 4, {2000, 900}, {1963, 722}},
        // Below the left monitor of three, nearer to it than to the primary.
        MonitorCase{"all_gap_nearest_left", 2, true, 4, {1400, 950}, {1363, 854}},
        MonitorCase{"all_third_monitor_right_edge", 2, true, 4, {3423, 10}, {3348, 0}},
        MonitorCase{"all_negative_top_left", 3, true, 4, {-1280, -200}, {-1280, -200}},
        MonitorCase{"all_negative_above_primary", 3, true, 16, {10, -1}, {0, -12}},
        MonitorCase{"negative_clamped_to_primary", 3, false, 4, {-500, 100}, {0, 77}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearestDisplay, PicksTheMonitorHoldingThePointElseTheNearest) {
  const std::vector<WindowRect> l = {{0, 0, 100, 100}, {100, 0, 50, 200}, {-80, 300, 80, 60}};
  const struct {
    TPoint p;
    size_t want;
  } cases[] = {{{0, 0}, 0},       {{99, 99}, 0},     {{100, 0}, 1},    {{149, 199}, 1},  {{50, 150}, 1},
               {{-1, 150}, 0},    {{-1, 250}, 2},    {{500, 500}, 1},  {{-10, 1000}, 2},
               {{INT32_MIN, INT32_MIN}, 0},          {{INT32_MAX, 100}, 1},               {{INT32_MIN, INT32_MAX}, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NearestDisplay(l, c.p), l[c.want]) << c.p.X << "," << c.p.Y;
  }
  EXPECT_EQ(platform::NearestDisplay({}, {5, 5}), WindowRect{});
}

}  // namespace
}  // namespace vizo::engine
