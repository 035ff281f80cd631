// Frames that rewrite only what changed against frames made whole: the same
// picture after every step, whatever changed in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/FrameReuse.h"
#include "engine/Magnifier.h"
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

// One magnifier on a headless platform of its own.
struct Side {
  HeadlessPlatform platform;
  testing::FakeTickHost host;
  TMagnifier m{platform, host};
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

TEST(FrameReuse, ComparesOnlyCapturesOfTheSamePass) {
  TDIB capture;
  capture.SetDimensions(5, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) capture.Row(y)[x] = static_cast<uint32_t>(10 * y + x);
  const FrameReuse::Pass pass{nullptr, 20, 16, 5, 4, 4, 0, 0, TView::Normal};
  FrameReuse reuse;
  std::vector<uint8_t> changed;
  EXPECT_FALSE(reuse.Compare(capture, pass, changed)) << "nothing made yet";
  ASSERT_TRUE(reuse.Compare(capture, pass, changed));
  EXPECT_EQ(changed, (std::vector<uint8_t>{0, 0, 0, 0}));
  capture.Row(2)[4] ^= 1;
  ASSERT_TRUE(reuse.Compare(capture, pass, changed));
  EXPECT_EQ(changed, (std::vector<uint8_t>{0, 0, 1, 0}));
  FrameReuse::Pass toned = pass;
  toned.jas = 1;
  EXPECT_FALSE(reuse.Compare(capture, toned, changed)) << "another tone";
  reuse.Forget();
  EXPECT_FALSE(reuse.Compare(capture, toned, changed)) << "forgotten";
  EXPECT_TRUE(reuse.Compare(capture, toned, changed));
}

TEST(FrameReuse, ChangedCaptureRowsGiveTheBlocksThatReadThem) {
  const struct {
    std::vector<uint8_t> changed;
    std::vector<std::pair<int32_t, int32_t>> spans;
  } cases[] = {
      {{0, 0, 0, 0, 0}, {}},
      {{0, 0, 1, 0, 0}, {{4, 11}}},          // blocks 1 and 2 read row 2
      {{1, 0, 0, 0, 0}, {{0, 3}}},
      {{0, 0, 0, 0, 1}, {{12, 19}}},         // the last block reaches past the pass
      {{1, 0, 0, 1, 0}, {{0, 3}, {8, 15}}},
      {{0, 1, 1, 0, 0}, {{0, 11}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    ChangedOutputRows(c.changed, 4, [&](int32_t first, int32_t last) { spans.emplace_back(first, last); });
    EXPECT_EQ(spans, c.spans);
  }
}

}  // namespace
}  // namespace vizo::engine
