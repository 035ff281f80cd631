#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "image/Dib.h"

namespace vizo {
namespace {

TEST(Dib, StartsEmpty) {
  TDIB d;
  EXPECT_EQ(d.Width(), 0);
  EXPECT_EQ(d.Height(), 0);
  EXPECT_EQ(d.BlockSize(), 0);
  EXPECT_EQ(d.PixelBlock(), nullptr);
  EXPECT_EQ(d.ReadPixel(0, 0), 0u);
}

TEST(Dib, AddressingIsTopDownThroughTopRowAndRowStep) {
  TDIB d;
  d.SetDimensions(5, 3, 32);
  EXPECT_EQ(d.RowStep(), 20);
  EXPECT_EQ(d.BlockSize(), 60);
  d.WritePixel(4, 2, 0xA1B2C3D4u);
  uint32_t word;
  std::memcpy(&word, d.TopRow() + 2 * d.RowStep() + 4 * 4, 4);
  EXPECT_EQ(word, 0xA1B2C3D4u);  // all four bytes kept
  EXPECT_EQ(d.ReadPixel(4, 2), 0xA1B2C3D4u);
}

TEST(Dib, SameDimensionsKeepMemoryAndContents) {
  TDIB d;
  d.SetDimensions(8, 4, 32);
  uint8_t* top = d.TopRow();
  d.WritePixel(3, 1, 0x123456u);
  d.SetDimensions(8, 4, 32);
  EXPECT_EQ(d.TopRow(), top);
  EXPECT_EQ(d.ReadPixel(3, 1), 0x123456u);
}

TEST(Dib, OutsideReadsZeroAndWritesNothing) {
  TDIB d;
  d.SetDimensions(4, 3, 32);
  std::memset(d.PixelBlock(), 0x5A, static_cast<size_t>(d.BlockSize()));
  const struct { int32_t x, y; } outside[] = {{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT32_MIN, INT32_MAX}};
  for (const auto& p : outside) {
    EXPECT_EQ(d.ReadPixel(p.x, p.y), 0u) << p.x << "," << p.y;
    d.WritePixel(p.x, p.y, 0);
  }
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(d.ReadPixel(x, y), 0x5A5A5A5Au);
}

TEST(Dib, NonPositiveDimensionsEmptyTheBuffer) {
  TDIB d;
  d.SetDimensions(4, 4, 32);
  d.SetDimensions(0, 4, 32);
  EXPECT_TRUE(d.Empty());
  EXPECT_EQ(d.Width(), 0);
  EXPECT_EQ(d.BlockSize(), 0);
}

TEST(Dib, TooLargeIsRefusedAndKeepsTheOldBuffer) {
  TDIB d;
  d.SetDimensions(3, 2, 32);
  d.WritePixel(2, 1, 7);
  EXPECT_THROW(d.SetDimensions(65536, 65536, 32), std::bad_alloc);
  EXPECT_EQ(d.Width(), 3);
  EXPECT_EQ(d.Height(), 2);
  EXPECT_EQ(d.ReadPixel(2, 1), 7u);
}

TEST(Dib, FillOfTheCursorScratchReadsBackAsOnes) {
  TDIB d;
  d.SetDimensions(64, 64, 32);
  EXPECT_EQ(d.BlockSize(), 64 * 64 * 4);
  std::memset(d.PixelBlock(), 1, static_cast<size_t>(d.BlockSize()));
  (void)d.Canvas();  // the first canvas request keeps the contents
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(d.ReadPixel(x, y), 0x01010101u);
}

TEST(Dib, PenModeSetWhileEmptyHoldsAcrossResizes) {
  TDIB d;
  d.Canvas().Pen.Mode = TPenMode::pmNot;
  d.SetDimensions(6, 6, 32);
  d.SetDimensions(10, 7, 32);
  TCanvas& c = d.Canvas();
  EXPECT_EQ(c.Pen.Mode, TPenMode::pmNot);
  c.MoveTo(2, 0);
  c.LineTo(2, 7);
  EXPECT_EQ(d.ReadPixel(2, 3) & 0xFFFFFFu, 0xFFFFFFu);
}

// Copies of a buffer's words, to compare before and after drawing.
std::vector<uint32_t> Words(const TDIB& d) {
  std::vector<uint32_t> w;
  for (int32_t y = 0; y < d.Height(); ++y)
    for (int32_t x = 0; x < d.Width(); ++x) w.push_back(d.ReadPixel(x, y));
  return w;
}

void FillPattern(TDIB& d) {
  for (int32_t y = 0; y < d.Height(); ++y)
    for (int32_t x = 0; x < d.Width(); ++x) d.WritePixel(x, y, 0x00102030u * static_cast<uint32_t>(x + 7 * y + 1));
}

struct LineCase {
  const char* name;
  int32_t width;
  int32_t x0, y0, x1, y1;
  std::vector<TPoint> covered;
};

class DibLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(DibLine, InvertsExactlyTheCoveredPixels) {
  const LineCase& lc = GetParam();
  TDIB d;
  d.SetDimensions(8, 6, 32);
  FillPattern(d);
  const std::vector<uint32_t> before = Words(d);
  TCanvas& c = d.Canvas();
  c.Pen.Mode = TPenMode::pmNot;
  c.Pen.Width = lc.width;
  c.MoveTo(lc.x0, lc.y0);
  c.LineTo(lc.x1, lc.y1);
  EXPECT_EQ(c.PenPos(), (TPoint{lc.x1, lc.y1}));
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      bool expected = false;
      for (const TPoint& p : lc.covered) expected |= p.X == x && p.Y == y;
      const uint32_t was = before[static_cast<size_t>(y) * 8 + x];
      EXPECT_EQ(d.ReadPixel(x, y), expected ? ~was : was) << lc.name << " at " << x << "," << y;
    }
  }
  // The same line again restores the picture.
  c.MoveTo(lc.x0, lc.y0);
  c.LineTo(lc.x1, lc.y1);
  EXPECT_EQ(Words(d), before) << lc.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DibLine,
    ::testing::Values(
        LineCase{"vertical_end_left_out", 1, 3, 0, 3, 4, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        LineCase{"horizontal_end_left_out", 1, 0, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}}},
        LineCase{"upwards", 1, 1, 3, 1, 0, {{1, 3}, {1, 2}, {1, 1}}},
        LineCase{"clipped_to_buffer", 1, 7, -5, 7, 100, {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}}},
        LineCase{"outside_leaves_no_trace", 1, -1, 0, -1, 6, {}},
        LineCase{"far_off_coordinates", 1, INT32_MIN, 1, INT32_MAX, 1,
                 {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        LineCase{"bold_vertical_adds_left_column", 2, 3, 0, 3, 2, {{2, 0}, {3, 0}, {2, 1}, {3, 1}}},
        LineCase{"bold_horizontal_adds_row_above", 2, 1, 3, 3, 3, {{1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        LineCase{"bold_at_edge_clipped", 2, 0, 0, 0, 2, {{0, 0}, {0, 1}}},
        LineCase{"diagonal", 1, 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        LineCase{"single_point_draws_nothing", 1, 2, 2, 2, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vizo

namespace vizo {
namespace {

// Rows of every size start on a cache line and the memory comes zeroed.
TEST(DibMemory, HeapBuffersAreAlignedAndZeroed) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{17, 1}, std::pair{640, 480}}) {
    TDIB d;
    d.SetDimensions(w, h);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.PixelBlock()) % 64, 0u) << w << "x" << h;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(d.ReadPixel(x, y), 0u) << w << "x" << h;
  }
}

}  // namespace
}  // namespace vizo

namespace vizo {
namespace {

// The picture moves within its memory by whole words, as far as the room
// reaches and no further; what it shared with where it was stays in place.
TEST(DibSlide, MovesThePictureWithinItsRoom) {
  TDIB dib;
  dib.SetDimensions(8, 6, 32, 2);
  ASSERT_EQ(dib.MemoryBytes(), 8 * (6 + 4) * 4);
  EXPECT_EQ(dib.PixelBlock(), dib.Memory() + 2 * dib.RowStep()) << "made in the middle";
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) dib.Row(y)[x] = static_cast<uint32_t>(100 * y + x);
  // Two pixels right and a row down of the picture.
  ASSERT_TRUE(dib.Slide(2 + 8));
  EXPECT_EQ(dib.Row(0)[0], 102u);
  EXPECT_EQ(dib.Row(4)[5], 507u);
  EXPECT_EQ(dib.Row(3)[6], 500u) << "the next row's first pixel";
  const uint8_t* at = dib.PixelBlock();
  EXPECT_FALSE(dib.Slide(8 * 2)) << "past the end";
  EXPECT_EQ(dib.PixelBlock(), at);
  ASSERT_TRUE(dib.Slide(8 - 2));
  EXPECT_EQ(dib.PixelBlock() + dib.BlockSize(), dib.Memory() + dib.MemoryBytes());
  EXPECT_FALSE(dib.Slide(1));
  ASSERT_TRUE(dib.Slide(-8 * 4));
  EXPECT_EQ(dib.PixelBlock(), dib.Memory());
  EXPECT_FALSE(dib.Slide(-1));
  dib.Recentre();
  EXPECT_EQ(dib.PixelBlock(), dib.Memory() + 2 * dib.RowStep());
  // The same size and room again: nothing happens, the picture stays put.
  ASSERT_TRUE(dib.Slide(3));
  at = dib.PixelBlock();
  dib.SetDimensions(8, 6, 32, 2);
  EXPECT_EQ(dib.PixelBlock(), at);
  // Without room it cannot move at all.
  TDIB plain;
  plain.SetDimensions(8, 6);
  EXPECT_EQ(plain.MemoryBytes(), plain.BlockSize());
  EXPECT_TRUE(plain.Slide(0));
  EXPECT_FALSE(plain.Slide(1));
  EXPECT_FALSE(plain.Slide(-1));
  TDIB empty;
  EXPECT_TRUE(empty.Slide(0));
  EXPECT_FALSE(empty.Slide(1));
}

// Memory a native context draws from its first byte is had at the picture's
// own size: a picture that could move there would be drawn from the wrong place.
TEST(DibSlide, MemoryThatCannotMoveGetsNoRoom) {
  struct Fixed final : PixelMemory {
    std::unique_ptr<PixelMemory> heap;
    uint8_t* Bits() override { return heap->Bits(); }
    bool Movable() override { return false; }
  };
  static int32_t rowsAsked = 0;
  SetPixelMemoryFactory([](int32_t w, int32_t h) -> std::unique_ptr<PixelMemory> {
    rowsAsked = h;
    auto m = std::make_unique<Fixed>();
    m->heap = HeapPixelMemory(w, h);
    return m;
  });
  TDIB dib;
  dib.SetDimensions(8, 6, 32, 3);
  SetPixelMemoryFactory(nullptr);
  EXPECT_EQ(rowsAsked, 6);
  EXPECT_EQ(dib.MemoryBytes(), dib.BlockSize());
  EXPECT_EQ(dib.PixelBlock(), dib.Memory());
  EXPECT_FALSE(dib.Slide(1));
}

}  // namespace
}  // namespace vizo
