/*
 * Pins down the fisheye pass from its lens arithmetic up to whole output images. LensFor turns the
 * output size into a centre and scale, SampleLens maps an output pixel to a capture position with
 * blend weights, and FishEye applies that to an entire buffer. Hand-worked numbers are checked
 * against SampleLens first and then against the pixels FishEye writes, so a failure in the first
 * points at the geometry and one only in the second at the pixel loop. The remaining tests cover
 * an ignored zoom, full coverage of the output, and very small clients.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image/Bilinear.h"
#include "image/FishEye.h"
#include "image/Tone.h"
#include "pixels.h"

namespace vizo {
namespace {

using testing::Buffers;
using testing::Fill;
using testing::FillRandom;

// The top byte is non-zero on purpose: a blended or toned pixel has that byte cleared, so it can
// never be mistaken for an unwritten one.
constexpr uint32_t kSentinel = 0xDEADBEEFu;

TEST(FishEye, LensConstantsOfAClient300x178) {
  const LensGeometry g = LensFor(308, 186);
  EXPECT_EQ(g.cx, 154.0f);
  EXPECT_EQ(g.cy, 93.0f);
  EXPECT_FLOAT_EQ(g.k, 0.005391802f);
  // Exact, unlike the tolerant check above: k must equal the double-precision result narrowed once
  // to float. Here 154² + 93² = 32365, its root is about 179.903, and 0.97 / 179.903 gives
  // 0.0053918.
  EXPECT_EQ(g.k, static_cast<float>(0.97 / std::sqrt(154.0 * 154.0 + 93.0 * 93.0)));
}

struct LensRow {
  int32_t x, y;
  float s;
  double u, v;
  int32_t sx, sy, wx, wy;
};

TEST(FishEye, WorkedExampleSamples) {
  // s is the squared distance from the centre times k²: one pixel right of centre gives k² itself,
  // and the corner gives 0.97² = 0.9409. Each weight is the offset from half a pixel before the
  // sample, scaled to 255: u = 44.93016 with sx = 45 gives 0.43016 * 255 = 109.7, so 110. Rows two
  // and three straddle the rounding step, where sx moves from 38 to 39 as wx falls from 255 to 0.
  const LensRow rows[] = {
      {0, 0, 0.9408999f, 2.275354, 1.374077, 2, 1, 198, 223},
      {154, 93, 0.0f, 38.5, 23.25, 38, 23, 255, 191},
      {155, 93, 0.00002907153f, 38.50001, 23.25, 39, 23, 0, 191},
      {250, 93, 0.2679232f, 44.93016, 23.25, 45, 23, 110, 191},
      {299, 177, 0.8163575f, 68.09296, 40.39351, 68, 40, 151, 228},
  };
  const LensGeometry g = LensFor(308, 186);
  for (const LensRow& r : rows) {
    const LensSample p = SampleLens(g, r.x, r.y);
    // The relative tolerance vanishes in the centre row, where s is 0, so the small absolute term
    // keeps the bound above zero.
    EXPECT_NEAR(p.s, r.s, std::abs(r.s) * 2e-7 + 1e-12) << r.x << "," << r.y;
    EXPECT_NEAR(p.u, r.u, 1e-5) << r.x << "," << r.y;
    EXPECT_NEAR(p.v, r.v, 1e-5) << r.x << "," << r.y;
    EXPECT_EQ(p.sx, r.sx) << r.x << "," << r.y;
    EXPECT_EQ(p.sy, r.sy) << r.x << "," << r.y;
    EXPECT_EQ(p.wx, r.wx) << r.x << "," << r.y;
    EXPECT_EQ(p.wy, r.wy) << r.x << "," << r.y;
  }
}

// The worked example's pixels through the pass itself, on a capture in which
// every pixel differs: each output pixel is made of exactly the capture
// pixels and weights written down by hand, in both samplings, toned or not.
TEST(FishEye, WorkedExamplePixelsComeFromTheirOwnCapturePixels) {
  struct Expected {
    int32_t x, y;      // output pixel
    int32_t sx, sy;    // capture pixel (nearest), top-left neighbour (bilinear)
    int32_t wx, wy;
  };
  const Expected rows[] = {
      {0, 0, 2, 1, 198, 223},
      {154, 93, 38, 23, 255, 191},
      {155, 93, 39, 23, 0, 191},
      {250, 93, 45, 23, 110, 191},
      {299, 177, 68, 40, 151, 228},
  };
  Buffers b(300, 178, 4);
  ASSERT_EQ(b.capture.Width(), 77);
  ASSERT_EQ(b.capture.Height(), 46);
  // The low byte depends on x alone and the next on y alone, which makes every word unique. At
  // 77x46 no field exceeds its byte: the largest are 228, 225, 242 and 127.
  for (int32_t y = 0; y < 46; ++y)
    for (int32_t x = 0; x < 77; ++x)
      b.capture.WritePixel(x, y, static_cast<uint32_t>((x ^ y) << 24 | (x + y) * 2 << 16 | y * 5 << 8 | x * 3));
  const TDIB& c = b.capture;
  for (int32_t jas : {0, 2}) {
    const TToneParams tone = PrepareTone(jas, 0);
    const auto toned = [&](uint32_t word) { return tone.Active ? ApplyTone(tone, word) : word; };
    FishEye(b.capture, b.output, 4, false, jas, 0);
    for (const Expected& e : rows)
      EXPECT_EQ(b.output.ReadPixel(e.x, e.y), toned(c.ReadPixel(e.sx, e.sy))) << "nearest " << e.x << "," << e.y;
    FishEye(b.capture, b.output, 4, true, jas, 0);
    for (const Expected& e : rows) {
      // Blending comes before toning, and swapping them could change the rounding. The +1
      // neighbours need no clamping, since the furthest row reads (69, 41) inside 77x46.
      const uint32_t blend = BlendBilinear(c.ReadPixel(e.sx, e.sy), c.ReadPixel(e.sx + 1, e.sy),
                                           c.ReadPixel(e.sx, e.sy + 1), c.ReadPixel(e.sx + 1, e.sy + 1), e.wx, e.wy);
      EXPECT_EQ(b.output.ReadPixel(e.x, e.y), toned(blend)) << "bilinear " << e.x << "," << e.y;
    }
  }
}

TEST(FishEye, CentreSamplesHalfAPixelApartInTheTwoModes) {
  Buffers b(300, 178, 4);
  FillRandom(b.capture, 21);
  FishEye(b.capture, b.output, 4, false, 0, 0);
  EXPECT_EQ(b.output.ReadPixel(154, 93), b.capture.ReadPixel(38, 23));  // 38.5 rounds to even
  FishEye(b.capture, b.output, 4, true, 0, 0);
  const TDIB& c = b.capture;
  // With u = 38.5 and v = 23.25 the weights are (0.5 + 0.5) * 255 = 255 and (0.25 + 0.5) * 255 =
  // 191.25, cut to 191.
  EXPECT_EQ(b.output.ReadPixel(154, 93),
            BlendBilinear(c.ReadPixel(38, 23), c.ReadPixel(39, 23), c.ReadPixel(38, 24),
                          c.ReadPixel(39, 24), 255, 191));
}

TEST(FishEye, OtherZoomWritesNothing) {
  Buffers b(60, 40, 16);
  FillRandom(b.capture, 22);
  Fill(b.output, kSentinel);
  FishEye(b.capture, b.output, 16, true, 3, 3);
  for (int32_t y = 0; y < b.output.Height(); ++y)
    for (int32_t x = 0; x < b.output.Width(); ++x) ASSERT_EQ(b.output.ReadPixel(x, y), kSentinel);
}

// Every pixel, margin included, is written: nearest copies whole capture words,
// bilinear and tone clear the fourth byte.
TEST(FishEye, WritesEveryPixelWithTheRightFourthByte) {
  for (bool resample : {false, true}) {
    for (int32_t jas : {0, 2}) {
      Buffers b(45, 33, 4);
      FillRandom(b.capture, 23);
      Fill(b.output, kSentinel);
      FishEye(b.capture, b.output, 4, resample, jas, 0);
      const LensGeometry g = LensFor(b.output.Width(), b.output.Height());
      const TToneParams tone = PrepareTone(jas, 0);
      for (int32_t y = 0; y < b.output.Height(); ++y) {
        for (int32_t x = 0; x < b.output.Width(); ++x) {
          const uint32_t out = b.output.ReadPixel(x, y);
          ASSERT_NE(out, kSentinel);
          if (!resample) {
            const LensSample p = SampleLens(g, x, y);
            // The lens is built from the output size, so the expected sample is clamped here to
            // the capture's last column and row.
            const int32_t sx = std::min(p.sx, b.capture.Width() - 1);
            const int32_t sy = std::min(p.sy, b.capture.Height() - 1);
            uint32_t word = b.capture.ReadPixel(sx, sy);
            if (tone.Active) word = ApplyTone(tone, word);
            ASSERT_EQ(out, word) << x << "," << y;
          } else {
            // Only the fourth byte is checked for blended pixels; their colours are compared in
            // the worked-example test.
            ASSERT_EQ(out >> 24, 0u) << x << "," << y;
          }
        }
      }
    }
  }
}

// Thin and tiny clients make margin pixels ask for a neighbour one beyond the
// capture; they must take the clamped one (the sanitizer build checks the reads).
TEST(FishEye, ThinClientsSampleTheClampedNeighbour) {
  const struct {
    int32_t w, h;
  } sizes[] = {{300, 2}, {3, 2}, {1, 1}, {2, 300}, {127, 127}, {263, 263}};
  for (const auto& s : sizes) {
    for (bool resample : {false, true}) {
      Buffers b(s.w, s.h, 4);
      // A flat capture makes every in-range neighbour equal, so the expected value is the same
      // across the image whichever pixels get clamped.
      Fill(b.capture, testing::Grey(77));
      FishEye(b.capture, b.output, 4, resample, 0, 0);
      // Four equal inputs make the weights irrelevant, hence 0, 0. Going through BlendBilinear
      // still matters because it clears the fourth byte, which a nearest copy keeps.
      const uint32_t expected = resample ? BlendBilinear(testing::Grey(77), testing::Grey(77),
                                                          testing::Grey(77), testing::Grey(77), 0, 0)
                                         : testing::Grey(77);
      for (int32_t y = 0; y < b.output.Height(); ++y)
        for (int32_t x = 0; x < b.output.Width(); ++x)
          ASSERT_EQ(b.output.ReadPixel(x, y), expected) << s.w << "x" << s.h << " at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vizo
