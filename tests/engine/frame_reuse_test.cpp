// Frames that rewrite only what changed against frames made whole: the same
// picture after every step, whatever changed in between.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/FrameReuse.h"
#include "engine/Magnifier.h"
#include "image/Zoom.h"
#include "platform/headless/Headless.h"
#include "support/arrow_cursor.h"
#include "support/fake_tick_host.h"

namespace vizo::engine {
namespace {

using platform::HeadlessPlatform;
using platform::Picture;

Picture Noise(int32_t w, int32_t h, uint32_t seed) {
  Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (uint32_t& v : p.pixels) v = (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFFu;
  return p;
}

// A magnifier that can be told to make every zoomed frame whole by the
// references, the crosshair drawn afresh, and keep everything else (its
// freeze history too).
class Magnifier : public TMagnifier {
 public:
  using TMagnifier::TMagnifier;
  bool whole = false;

 protected:
  void Enlarge() override {
    if (whole && !host_.Checked(Switch::ROko)) {
      if (host_.Checked(Switch::Resample)) {
        vizo::ZoomResampledScalar(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView);
      } else if (host_.Checked(Switch::Grid)) {
        vizo::ZoomNearestGridScalar(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView);
      } else {
        vizo::ZoomNearestScalar(*FScreenDib, *FZoomDib, FZoom, FJas, FKontrast, FView);
      }
      return;
    }
    TMagnifier::Enlarge();
  }
};

// One magnifier on a headless platform of its own.
struct Side {
  HeadlessPlatform platform;
  testing::FakeTickHost host;
  Magnifier m{platform, host};
  explicit Side(const Picture& screen) {
    platform.SetScreen(screen);
    platform.SetCursor(testing::ArrowCursor());
    platform.SetTickCount(1000);
    platform.SetPointer({320, 240});
    host.window.SetClientSize({300, 180});
    host.window.SetClientOrigin({2000, 2000});
    host.kriz = host.kurzor = true;
    m.Create();
    m.FRunning = -1;
  }
};

// The client areas of the two outputs, or where they first differ.
std::string Difference(const TMagnifier& a, const TMagnifier& b) {
  const platform::PixelView x = a.ClientPicture(), y = b.ClientPicture();
  if (x.Width != y.Width || x.Height != y.Height) return "sizes differ";
  for (int32_t r = 0; r < x.Height; ++r) {
    for (int32_t c = 0; c < x.Width; ++c) {
      const uint32_t p = x.Pixels[static_cast<size_t>(r) * x.Stride + c];
      const uint32_t q = y.Pixels[static_cast<size_t>(r) * y.Stride + c];
      if (p != q) return "pixel " + std::to_string(c) + "," + std::to_string(r);
    }
  }
  return {};
}

struct Step {
  const char* what;
  std::function<void(Side&)> change;
};

TEST(FrameReuse, FramesOfChangedRowsShowWhatWholeFramesShow) {
  Picture screen = Noise(640, 480, 7);
  const auto paint = [&](int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t word) {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) screen.pixels[static_cast<size_t>(y) * screen.width + x] = word;
  };
  const auto setScreen = [&](Side& s) { s.platform.SetScreen(screen); };
  const auto pointer = [](int32_t x, int32_t y) { return [=](Side& s) { s.platform.SetPointer({x, y}); }; };
  const Step steps[] = {
      {"nothing changed", [](Side&) {}},
      {"nothing changed again", [](Side&) {}},
      {"one screen row", [&](Side& s) { paint(300, 230, 5, 1, 0x123456u); setScreen(s); }},
      {"a block at the capture's top edge", [&](Side& s) { paint(250, 195, 40, 3, 0xFFFFFFu); setScreen(s); }},
      {"a block at its bottom edge", [&](Side& s) { paint(200, 283, 60, 2, 0u); setScreen(s); }},
      {"the pointer moves a pixel", pointer(321, 240)},
      {"the pointer moves a row", pointer(321, 241)},
      {"the cursor is hidden", [](Side& s) { s.host.kurzor = false; }},
      {"the crosshair goes", [](Side& s) { s.host.kriz = false; }},
      {"the crosshair comes back", [](Side& s) { s.host.kriz = true; }},
      {"a bold crosshair", [](Side& s) { s.m.FZoomDib->Canvas().Pen.Width = 2; }},
      {"the crosshair at the pointer, off centre", pointer(20, 15)},
      {"it moves with the pointer", pointer(22, 15)},
      {"the cursor hidden, the crosshair moves alone", [](Side& s) {
         s.host.kurzor = false;
         s.platform.SetPointer({24, 16});
       }},
      {"the crosshair alone a row down", pointer(24, 17)},
      {"a copying pen", [](Side& s) { s.m.FZoomDib->Canvas().Pen.Mode = TPenMode::pmCopy; }},
      {"a copying pen, still", [](Side&) {}},
      {"a copying pen, a screen change", [&](Side& s) { paint(2, 2, 3, 3, 0x0000FFu); setScreen(s); }},
      {"an inverting pen again", [](Side& s) { s.m.FZoomDib->Canvas().Pen.Mode = TPenMode::pmNot; }},
      {"the cursor back", [](Side& s) { s.host.kurzor = true; }},
      {"a thin crosshair again", [](Side& s) { s.m.FZoomDib->Canvas().Pen.Width = 1; }},
      {"brightness", [](Side& s) { s.m.FJas = -1; }},
      {"contrast", [](Side& s) { s.m.FKontrast = 4; }},
      {"a colour view", [](Side& s) { s.m.FView = TView::Grey; }},
      {"no view", [](Side& s) { s.m.FView = TView::Normal; }},
      {"the cursor again", [](Side& s) { s.host.kurzor = true; }},
      {"without resampling", [](Side& s) { s.host.resample = false; }},
      {"with it again", [](Side& s) { s.host.resample = true; }},
      {"a screen change under the old picture", [&](Side& s) { paint(0, 0, 40, 30, 0x808080u); setScreen(s); }},
      {"the lens", [](Side& s) { s.host.roko = true; }},
      {"the zoom again", [](Side& s) { s.host.roko = false; }},
      {"zoom 16", [](Side& s) { s.m.SetZoom(16); }},
      {"zoom 16, a screen change", [&](Side& s) { paint(15, 12, 3, 2, 0x00FF00u); setScreen(s); }},
      {"zoom 4", [](Side& s) { s.m.SetZoom(4); }},
      {"a resize", [](Side& s) {
         s.host.window.SetClientSize({257, 131});
         s.m.PrepareBuffers();
       }},
      {"frozen", [](Side& s) { s.m.Freeze(); }},
      {"frozen, a step back", [](Side& s) { s.m.StepFrozen(3); }},
      {"frozen, nothing changed", [](Side&) {}},
      {"live again", [](Side& s) { s.m.Unfreeze(); }},
      {"back to the middle", pointer(320, 240)},
      {"nothing changed at the end", [](Side&) {}},
  };
  Side reused(screen), whole(screen);
  reused.m.Timer1Timer();
  whole.m.Timer1Timer();
  for (const Step& step : steps) {
    step.change(reused);
    step.change(whole);
    reused.m.Timer1Timer();
    whole.m.PrepareBuffers();  // forgets what the output was made from: a whole pass
    whole.m.Timer1Timer();
    ASSERT_EQ(Difference(reused.m, whole.m), "") << step.what;
  }
}

// Random walks of the pointer (steps of a few pixels, jumps, runs far in one
// direction that use up the room the output slides in, the screen's edges),
// with screen changes, refused copies, freezing and every setting the pass
// depends on changing now and then: after every frame the picture is the one
// a whole pass makes.
TEST(FrameReuse, MovingFramesShowWhatWholeFramesShow) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    const auto pick = [&](int32_t lo, int32_t hi) {
      return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    Picture screen = Noise(900, 700, seed);
    // Flat areas too, where a moved capture matches in other places than its own.
    for (int32_t y = 300; y < 420; ++y)
      for (int32_t x = 0; x < 900; ++x) screen.pixels[static_cast<size_t>(y) * 900 + x] = 0x336699u;
    Side reused(screen), whole(screen);
    whole.m.whole = true;
    const auto both = [&](const std::function<void(Side&)>& f) {
      f(reused);
      f(whole);
    };
    TPoint p{450, 350};
    int32_t run = 0;
    TPoint runStep{};
    // Half the walks start with repeated pixels.
    both([&](Side& s) { s.host.resample = seed % 2 == 0; });
    std::set<const uint8_t*> starts, repeatedStarts;  // resampled, repeated pixels
    for (int32_t frame = 0; frame < 700; ++frame) {
      std::string what = "step";
      const int32_t r = pick(0, 99);
      if (run > 0) {
        --run;
        p = {p.X + runStep.X, p.Y + runStep.Y};
        what = "run";
      } else if (r < 55) {
        p = {p.X + pick(-3, 3), p.Y + pick(-2, 2)};
      } else if (r < 60) {
        p = {pick(-20, 920), pick(-20, 720)};  // the edges clamp the capture
        what = "jump";
      } else if (r < 63) {
        run = pick(20, 80);
        runStep = {pick(-2, 2), pick(-1, 1)};
      } else if (r < 75) {
        const int32_t x0 = pick(0, 880), y0 = pick(0, 680), w = pick(1, 20), h = pick(1, 20);
        const uint32_t word = rng() & 0xFFFFFFu;
        for (int32_t y = y0; y < y0 + h; ++y)
          for (int32_t x = x0; x < x0 + w; ++x) screen.pixels[static_cast<size_t>(y) * 900 + x] = word;
        both([&](Side& s) { s.platform.SetScreen(screen); });
        what = "screen change";
      } else if (r < 77) {
        both([](Side& s) { s.host.kurzor = !s.host.kurzor; });
        what = "cursor";
      } else if (r < 79) {
        both([](Side& s) { s.host.kriz = !s.host.kriz; });
        what = "crosshair";
      } else if (r < 80) {
        both([](Side& s) { s.m.FZoomDib->Canvas().Pen.Width = 3 - s.m.FZoomDib->Canvas().Pen.Width; });
        what = "bold crosshair";
      } else if (r < 81) {
        both([](Side& s) {
          TPen& pen = s.m.FZoomDib->Canvas().Pen;
          pen.Mode = pen.Mode == TPenMode::pmNot ? TPenMode::pmCopy : TPenMode::pmNot;
        });
        what = "pen";
      } else if (r < 83) {
        const int32_t jas = pick(-3, 3), kontrast = pick(-3, 3);
        both([&](Side& s) { s.m.FJas = jas, s.m.FKontrast = kontrast; });
        what = "tone";
      } else if (r < 84) {
        const auto view = static_cast<TView>(pick(0, 2));
        both([&](Side& s) { s.m.FView = view; });
        what = "view";
      } else if (r < 85) {
        both([](Side& s) { s.host.resample = !s.host.resample; });
        what = "resampling";
      } else if (r < 87) {
        both([](Side& s) { s.host.grid = !s.host.grid; });
        what = "grid";
      } else if (r < 88) {
        const int32_t zoom = pick(0, 3) == 0 ? 16 : 4;
        both([&](Side& s) { s.m.SetZoom(zoom); });
        what = "zoom";
      } else if (r < 89) {
        const TSize size{pick(40, 400), pick(30, 300)};
        both([&](Side& s) {
          s.host.window.SetClientSize(size);
          s.m.PrepareBuffers();
        });
        what = "resize";
      } else if (r < 91) {
        const bool refused = pick(0, 1) == 1;
        both([&](Side& s) { s.platform.SetScreenCopyRefused(refused); });
        p = {p.X + pick(-2, 2), p.Y};
        what = "copy refused or allowed";
      } else if (r < 92) {
        both([](Side& s) { s.m.Frozen() ? s.m.Unfreeze() : s.m.Freeze(); });
        what = "freeze";
      } else if (r < 93) {
        const int32_t back = pick(-3, 5);
        both([&](Side& s) { s.m.StepFrozen(back); });
        what = "frozen step";
      } else {
        what = "nothing";
      }
      both([&](Side& s) { s.platform.SetPointer(p); });
      reused.m.Timer1Timer();
      whole.m.Timer1Timer();
      (reused.host.resample ? starts : repeatedStarts).insert(reused.m.FZoomDib->PixelBlock());
      ASSERT_EQ(Difference(reused.m, whole.m), "")
          << "seed " << seed << " frame " << frame << " (" << what << ") pointer " << p.X << "," << p.Y;
    }
    // The walk did move the picture in its memory, often, in the pass it started with.
    EXPECT_GT(std::max(starts.size(), repeatedStarts.size()), 20u) << "seed " << seed;
  }
}

TEST(FrameReuse, ComparesOnlyCapturesOfTheSamePass) {
  TDIB capture;
  capture.SetDimensions(5, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) capture.Row(y)[x] = static_cast<uint32_t>(10 * y + x);
  const FrameReuse::Pass pass{nullptr, 20, 16, 5, 4, 4, 0, 0, TView::Normal};
  FrameReuse reuse;
  FrameReuse::Changes changes;
  using Span = FrameReuse::Span;
  const TPoint at{100, 50};
  EXPECT_FALSE(reuse.Compare(capture, at, pass, true, changes)) << "nothing made yet";
  ASSERT_TRUE(reuse.Compare(capture, at, pass, true, changes));
  EXPECT_TRUE(changes.None());
  EXPECT_EQ(changes.rows, (std::vector<Span>(4)));
  capture.Row(2)[4] ^= 1;
  capture.Row(2)[1] ^= 1;
  ASSERT_TRUE(reuse.Compare(capture, at, pass, true, changes));
  EXPECT_EQ(changes.rows, (std::vector<Span>{{}, {}, {1, 4}, {}}));
  FrameReuse::Pass toned = pass;
  toned.jas = 1;
  EXPECT_FALSE(reuse.Compare(capture, at, toned, true, changes)) << "another tone";
  reuse.Forget();
  EXPECT_FALSE(reuse.Compare(capture, at, toned, true, changes)) << "forgotten";
  EXPECT_TRUE(reuse.Compare(capture, at, toned, true, changes));
}

// A capture taken a pixel to the right and one up shows the kept pixels moved
// by as much: they compare where they lie on the screen, or where they lie in
// the buffer for an output that cannot follow.
TEST(FrameReuse, ComparesAMovedCaptureWhereItLiesOnTheScreen) {
  const int32_t w = 40, h = 6;
  const auto screen = [](int64_t x, int64_t y) { return static_cast<uint32_t>((x * 7919 + y * 104729) & 0xFFFFFF); };
  const auto take = [&](TDIB& c, TPoint o) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) c.Row(y)[x] = screen(o.X + x, o.Y + y);
  };
  TDIB capture;
  capture.SetDimensions(w, h);
  const FrameReuse::Pass pass{nullptr, 4 * w, 4 * h, w, h, 4, 0, 0, TView::Normal};
  using Span = FrameReuse::Span;
  const Span whole{0, w - 1};
  FrameReuse reuse;
  FrameReuse::Changes changes;
  take(capture, {10, 10});
  ASSERT_FALSE(reuse.Compare(capture, {10, 10}, pass, true, changes));
  take(capture, {11, 9});
  capture.Row(3)[20] ^= 0x10;  // a cursor's pixel, say
  capture.Row(3)[35] ^= 0x10;
  ASSERT_TRUE(reuse.Compare(capture, {11, 9}, pass, true, changes));
  EXPECT_EQ(changes.shift, (TPoint{1, -1}));
  // Row 0 is new; the last column has no kept pixel and is left to the edge.
  EXPECT_EQ(changes.rows, (std::vector<Span>{whole, {}, {}, {20, 35}, {}, {}}));
  EXPECT_FALSE(changes.None());
  // Back: the same pixels, the cursor's gone again.
  take(capture, {10, 10});
  ASSERT_TRUE(reuse.Compare(capture, {10, 10}, pass, true, changes));
  EXPECT_EQ(changes.shift, (TPoint{-1, 1}));
  EXPECT_EQ(changes.rows[5], whole);
  EXPECT_EQ(changes.rows[2], (Span{21, 36}));
  EXPECT_TRUE(changes.rows[0].Empty());
  // Too far for any pixel to be shared: every row is new.
  take(capture, {10 + w, 10});
  ASSERT_TRUE(reuse.Compare(capture, {10 + w, 10}, pass, true, changes));
  EXPECT_EQ(changes.shift, (TPoint{}));
  EXPECT_EQ(changes.rows, (std::vector<Span>(h, whole)));
  // Not followed: compared in place, where every row differs now.
  take(capture, {11 + w, 10});
  ASSERT_TRUE(reuse.Compare(capture, {11 + w, 10}, pass, false, changes));
  EXPECT_EQ(changes.shift, (TPoint{}));
  for (const Span& s : changes.rows) EXPECT_FALSE(s.Empty());
  ASSERT_TRUE(reuse.Compare(capture, {11 + w, 10}, pass, false, changes));
  EXPECT_TRUE(changes.None());
}

TEST(FrameReuse, ChangedCapturePixelsGiveTheBlocksThatReadThem) {
  using Span = FrameReuse::Span;
  using Rect = std::array<int32_t, 4>;  // top, bottom, left, right
  // A capture of 6 x 5 at zoom 4: the pass writes columns 0..19, rows 0..15.
  const struct {
    TPoint shift;
    std::vector<Span> rows;
    std::vector<Rect> rects;
  } cases[] = {
      {{}, {{}, {}, {}, {}, {}}, {}},
      {{}, {{}, {}, {2, 2}, {}, {}}, {{4, 11, 4, 11}}},   // blocks 1 and 2 of rows 1 and 2 read it
      {{}, {{0, 0}, {}, {}, {}, {}}, {{0, 3, 0, 3}}},
      {{}, {{}, {}, {}, {}, {5, 5}}, {{12, 15, 16, 19}}},  // the last block reaches past the pass
      {{}, {{1, 1}, {}, {}, {3, 4}, {}}, {{0, 3, 0, 7}, {8, 15, 8, 19}}},
      {{}, {{}, {0, 5}, {0, 5}, {}, {}}, {{0, 11, 0, 19}}},
      // Moved a pixel right: the old output lacks the last 4 columns.
      {{1, 0}, {{}, {}, {}, {}, {}}, {{0, 15, 16, 19}}},
      // A pixel left and down: the first 4 columns and the last 4 rows are new.
      {{-1, 1}, {{}, {}, {}, {}, {0, 5}}, {{12, 15, 0, 19}, {0, 11, 0, 3}}},
      {{-1, 1}, {{}, {3, 3}, {}, {}, {0, 5}}, {{12, 15, 0, 19}, {0, 11, 0, 3}, {0, 7, 8, 15}}},
      // Further than the written part reaches: all of it.
      {{6, 0}, {{}, {}, {}, {}, {}}, {{0, 15, 0, 19}}},
  };
  for (const auto& c : cases) {
    std::vector<Rect> rects;
    ChangedOutput(FrameReuse::Changes{c.shift, c.rows}, 4, 19, 15,
                  [&](int32_t t, int32_t b, int32_t l, int32_t r) { rects.push_back({t, b, l, r}); });
    EXPECT_EQ(rects, c.rects) << "shift " << c.shift.X << "," << c.shift.Y;
  }
}

}  // namespace
}  // namespace vizo::engine
