#include <gtest/gtest.h>

#include "image/Bilinear.h"
#include "image/Tone.h"
#include "image/Zoom.h"
#include "pixels.h"

namespace vizo {
namespace {

using testing::Buffers;
using testing::Fill;
using testing::FillRandom;
using testing::Grey;

constexpr uint32_t kSentinel = 0xDEADBEEFu;

TEST(BlendBilinear, UniformAreasComeOutDarker) {
  const struct {
    uint32_t level, out;
  } cases[] = {{255, 253}, {129, 127}, {128, 127}, {1, 0}, {0, 0}};
  for (const auto& c : cases) {
    for (uint32_t w : {0u, 64u, 191u, 255u}) {
      EXPECT_EQ(BlendBilinear(Grey(c.level), Grey(c.level), Grey(c.level), Grey(c.level), w, 255 - w),
                Grey(c.out))
          << c.level << " weight " << w;
    }
  }
}

TEST(BlendBilinear, WeightsGoToTheRightAndLowerNeighbours) {
  const uint32_t a = 0x000000FF, b = 0x0000FF00, c = 0x00FF0000, d = 0xFF000000;
  EXPECT_EQ(BlendBilinear(a, b, c, d, 0, 0), 0x000000FDu);      // the pixel itself: 255 * 255 * 255 >> 16
  EXPECT_EQ(BlendBilinear(a, b, c, d, 255, 0), 0x0000FD00u);    // right neighbour
  EXPECT_EQ(BlendBilinear(a, b, c, d, 0, 255), 0x00FD0000u);    // lower neighbour
  EXPECT_EQ(BlendBilinear(a, b, c, d, 255, 255), 0x00000000u);  // lower-right: fourth byte ignored
}

// Output (x, y) of a pass over a capture whose every pixel is distinct.
class ZoomPasses : public ::testing::TestWithParam<int32_t> {};

TEST_P(ZoomPasses, NearestCopiesWholeWordsIntoBlocksAndLeavesTheMarginAlone) {
  const int32_t z = GetParam();
  Buffers b(37, 21, z);
  FillRandom(b.capture, 11);
  Fill(b.output, kSentinel);
  ZoomNearest(b.capture, b.output, z, 0, 0);
  for (int32_t y = 0; y < b.output.Height(); ++y) {
    for (int32_t x = 0; x < b.output.Width(); ++x) {
      const bool written = x <= 37 && y <= 21;
      EXPECT_EQ(b.output.ReadPixel(x, y), written ? b.capture.ReadPixel(x / z, y / z) : kSentinel)
          << x << "," << y;
    }
  }
}

TEST_P(ZoomPasses, ResampledUsesThePositionWeightsAndLeavesTheMarginAlone) {
  const int32_t z = GetParam();
  const std::vector<uint32_t> weights =
      z == 4 ? std::vector<uint32_t>{0, 64, 128, 191}
             : std::vector<uint32_t>{0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239};
  Buffers b(41, 19, z);
  FillRandom(b.capture, 12);
  Fill(b.output, kSentinel);
  ZoomResampled(b.capture, b.output, z, 0, 0);
  for (int32_t y = 0; y < b.output.Height(); ++y) {
    for (int32_t x = 0; x < b.output.Width(); ++x) {
      if (x > 41 || y > 19) {
        ASSERT_EQ(b.output.ReadPixel(x, y), kSentinel) << x << "," << y;
        continue;
      }
      const int32_t sx = x / z, sy = y / z;
      const TDIB& c = b.capture;
      const uint32_t expected =
          BlendBilinear(c.ReadPixel(sx, sy), c.ReadPixel(sx + 1, sy), c.ReadPixel(sx, sy + 1),
                        c.ReadPixel(sx + 1, sy + 1), weights[x % z], weights[y % z]);
      ASSERT_EQ(b.output.ReadPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_P(ZoomPasses, ToneAppliesAfterSamplingAndClearsTheFourthByte) {
  const int32_t z = GetParam();
  Buffers plain(30, 20, z), toned(30, 20, z);
  FillRandom(plain.capture, 13);
  FillRandom(toned.capture, 13);
  const TToneParams tone = PrepareTone(-3, 5);
  ZoomNearest(plain.capture, plain.output, z, 0, 0);
  ZoomNearest(toned.capture, toned.output, z, -3, 5);
  for (int32_t y = 0; y <= 20; ++y)
    for (int32_t x = 0; x <= 30; ++x)
      ASSERT_EQ(toned.output.ReadPixel(x, y), ApplyTone(tone, plain.output.ReadPixel(x, y)));
  ZoomResampled(plain.capture, plain.output, z, 0, 0);
  ZoomResampled(toned.capture, toned.output, z, -3, 5);
  for (int32_t y = 0; y <= 20; ++y)
    for (int32_t x = 0; x <= 30; ++x)
      ASSERT_EQ(toned.output.ReadPixel(x, y), ApplyTone(tone, plain.output.ReadPixel(x, y)));
}

TEST_P(ZoomPasses, OutputLowerThanTwiceTheZoomIsNotWritten) {
  const int32_t z = GetParam();
  TDIB capture, output;
  output.SetDimensions(3 * z, 2 * z - 1, 32);
  capture.SetDimensions(3, 1, 32);
  Fill(capture, Grey(200));
  Fill(output, kSentinel);
  ZoomNearest(capture, output, z, 0, 0);
  ZoomResampled(capture, output, z, 4, 4);
  for (int32_t y = 0; y < output.Height(); ++y)
    for (int32_t x = 0; x < output.Width(); ++x) EXPECT_EQ(output.ReadPixel(x, y), kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomPasses, ::testing::Values(4, 16));

TEST(ZoomResampled, UniformCaptureLevels) {
  for (const auto& [level, out] : {std::pair{255u, 253u}, {1u, 0u}, {0u, 0u}}) {
    Buffers b(20, 12, 4);
    Fill(b.capture, Grey(level));
    ZoomResampled(b.capture, b.output, 4, 0, 0);
    for (int32_t y = 0; y <= 12; ++y)
      for (int32_t x = 0; x <= 20; ++x) ASSERT_EQ(b.output.ReadPixel(x, y), Grey(out)) << level;
  }
}

TEST(ZoomResampled, BlackToWhiteRamp) {
  Buffers b(8, 8, 4);
  Fill(b.capture, Grey(0));
  b.capture.WritePixel(1, 0, Grey(255));
  b.capture.WritePixel(1, 1, Grey(255));
  ZoomResampled(b.capture, b.output, 4, 0, 0);
  const uint32_t row0[] = {0, 63, 127, 189};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(b.output.ReadPixel(x, 0), Grey(row0[x])) << x;
}

}  // namespace
}  // namespace vizo
