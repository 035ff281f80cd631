#include <gtest/gtest.h>

#include <algorithm>

#include "image/Crosshair.h"
#include "pixels.h"

namespace vizo {
namespace {

using testing::Fill;

// The columns and rows a cross leaves inverted on a client of 300 x 180.
struct CrossCase {
  const char* name;
  int32_t zoom;
  bool atCursor;
  TPoint P, M;
  int32_t penWidth;
  std::vector<int32_t> columns, rows;  // fully inverted over the client area (crossing excepted)
};

class Crosshair : public ::testing::TestWithParam<CrossCase> {};

TEST_P(Crosshair, InvertsTheExpectedLines) {
  const CrossCase& c = GetParam();
  const int32_t W = 300, H = 180;
  TDIB out;
  out.Canvas().Pen.Mode = TPenMode::pmNot;
  out.Canvas().Pen.Width = c.penWidth;
  out.SetDimensions(W + 2 * c.zoom, H + 2 * c.zoom, 32);
  Fill(out, 0x00123456u);
  if (c.atCursor) {
    DrawCrossAtCursor(out, c.P, c.M, c.zoom, W, H);
  } else {
    DrawCentreCross(out, W, H);
  }
  auto has = [](const std::vector<int32_t>& v, int32_t i) {
    return std::find(v.begin(), v.end(), i) != v.end();
  };
  for (int32_t y = 0; y < out.Height(); ++y) {
    for (int32_t x = 0; x < out.Width(); ++x) {
      const bool onColumn = has(c.columns, x) && y < H;
      const bool onRow = has(c.rows, y) && x < W;
      const bool inverted = onColumn != onRow;  // inverted twice where they cross
      ASSERT_EQ(out.ReadPixel(x, y), inverted ? ~0x00123456u : 0x00123456u)
          << c.name << " at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Crosshair,
    ::testing::Values(CrossCase{"centre", 4, false, {}, {}, 1, {150}, {90}},
                      CrossCase{"centre_bold", 4, false, {}, {}, 2, {149, 150}, {89, 90}},
                      CrossCase{"zoom4_top_left", 4, true, {1, 0}, {38, 23}, 1, {2}, {}},
                      CrossCase{"zoom4_bottom_right", 4, true, {1024, 767}, {986, 745}, 1, {302}, {178}},
                      CrossCase{"zoom16_top_left", 16, true, {0, 0}, {10, 6}, 1, {}, {}},
                      CrossCase{"zoom16_bottom_right", 16, true, {1023, 767}, {1014, 762}, 1, {294}, {170}},
                      CrossCase{"far_off_leaves_no_trace", 4, true, {INT32_MAX, 400}, {986, 400}, 1,
                                {}, {90}},
                      // (P.X - M.X) * 4 = 2^32: wrapped to 32 bits it would land on column 150.
                      CrossCase{"far_off_does_not_wrap_into_view", 4, true, {1073742810, 400}, {986, 400},
                                1, {}, {90}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vizo
