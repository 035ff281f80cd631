// The colour views through the reference: hand-computed pixels per view, the
// tables' round trip, and the names the key and vizo-frame use.
#include <gtest/gtest.h>

#include <cstdint>

#include "image/View.h"
#include "image/Zoom.h"
#include "pixels.h"

namespace vizo {
namespace {

constexpr uint32_t kWords[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                               0x808080, 0x123456, 0xC86414, 0x01FE7F};

// Worked by hand from the definitions (ROUNDING.md). For example protanopia of
// pure red: Linear = 4095, 0, 0; the red and green rows give
// (460 * 4095 + 2048) >> 12 = 460 and Encode[460] = 94 (0x5E), the blue row
// (16 * 4095 + 2048) >> 12 = 16 and Encode[16] = 13 (0x0D). Greyscale of
// 0x123456: (54 * 18 + 183 * 52 + 19 * 86 + 128) >> 8 = 47 (0x2F).
const struct {
  TView view;
  uint32_t want[std::size(kWords)];
} kTable[] = {
    {TView::Invert, {0xFFFFFF, 0x000000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x7F7F7F, 0xEDCBA9, 0x379BEB, 0xFE0180}},
    {TView::Grey, {0x000000, 0xFFFFFF, 0x363636, 0xB6B6B6, 0x131313, 0x808080, 0x2F2F2F, 0x737373, 0xBFBFBF}},
    {TView::Protanopia,
     {0x000000, 0xFFFFFF, 0x5E5E0D, 0xF2F200, 0x0000FF, 0x808080, 0x313156, 0x757517, 0xF1F17E}},
    {TView::Deuteranopia,
     {0x000000, 0xFFFFFF, 0x939300, 0xDBDB29, 0x0000FF, 0x808080, 0x2D2D56, 0x8B8B00, 0xDADA85}},
    {TView::Tritanopia,
     {0x000000, 0xFFFFFF, 0xFF0000, 0x6AEFEF, 0x006969, 0x808080, 0x003A3A, 0xCB5D5D, 0x5EF1F1}},
    {TView::Achromatopsia,
     {0x000000, 0xFFFFFF, 0x7F7F7F, 0xDCDCDC, 0x4C4C4C, 0x808080, 0x333333, 0x808080, 0xDDDDDD}},
};

TEST(View, HandComputedPixels) {
  for (const auto& row : kTable) {
    const TViewParams p = PrepareView(row.view);
    EXPECT_TRUE(p.Active);
    for (size_t i = 0; i < std::size(kWords); ++i) {
      // The fourth byte carries no colour and comes out 0.
      EXPECT_EQ(ApplyView(p, kWords[i] | 0xA5000000u), row.want[i])
          << ViewName(row.view) << " of " << std::hex << kWords[i];
    }
  }
}

TEST(View, NormalLeavesTheWordWhole) {
  const TViewParams p = PrepareView(TView::Normal);
  EXPECT_FALSE(p.Active);
  EXPECT_EQ(ApplyView(p, 0xA5123456u), 0xA5123456u);
}

TEST(View, TablesRoundTripAndGreysStayGrey) {
  const ViewTables& t = LinearTables();
  EXPECT_EQ(t.linear[0], 0);
  EXPECT_EQ(t.linear[255], 4095);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(t.encode[t.linear[c]], c) << c;
    if (c > 0) {
      EXPECT_LT(t.linear[c - 1], t.linear[c]) << c;
    }
  }
  // Every row of every simulation sums to 4096, so each grey maps to itself.
  for (TView v : {TView::Protanopia, TView::Deuteranopia, TView::Tritanopia, TView::Achromatopsia}) {
    const TViewParams p = PrepareView(v);
    for (uint32_t c = 0; c < 256; ++c) EXPECT_EQ(ApplyView(p, testing::Grey(c)), testing::Grey(c)) << ViewName(v);
  }
}

TEST(View, NamesCycleAndParse) {
  TView v = TView::Normal;
  const char* order[] = {"invert", "grey", "protanopia", "deuteranopia", "tritanopia", "achromatopsia", "normal"};
  for (const char* name : order) {
    v = NextView(v);
    EXPECT_STREQ(ViewName(v), name);
    EXPECT_EQ(ViewFromName(name), v);
  }
  EXPECT_STREQ(ViewCaption(TView::Invert), "inverze");
  EXPECT_FALSE(ViewFromName("Invert"));
  EXPECT_FALSE(ViewFromName(""));
  EXPECT_FALSE(ViewFromName("gray"));
}

// Nearest views each capture pixel after its tone and before repetition;
// bilinear views each blended, toned pixel.
TEST(View, PassesViewAfterTheTone) {
  testing::Buffers b(8, 8, 4);
  testing::Fill(b.capture, 0x00204060u);
  ZoomNearestScalar(b.capture, b.output, 4, 4, 0, TView::Invert);
  // Brightness 4: offset round(-51) = -51, gain 256: 0x20 - 51 < 0 -> 0, 0x40 -> 13, 0x60 -> 45.
  EXPECT_EQ(b.output.Row(3)[5], 0x00FFF2D2u);
  ZoomResampledScalar(b.capture, b.output, 4, 0, 0, TView::Invert);
  // A uniform area blends one level darker (ROUNDING.md): 0x1F, 0x3F, 0x5F.
  EXPECT_EQ(b.output.Row(2)[6], 0x00E0C0A0u);
}

}  // namespace
}  // namespace vizo
