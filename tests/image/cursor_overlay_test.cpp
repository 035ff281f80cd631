#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "image/CursorOverlay.h"
#include "pixels.h"
#include "util/Vypocty.h"

namespace vizo {
namespace {

using testing::Fill;
using testing::FillRandom;
using testing::Grey;

// The overlay's integer half blend is BlendColors at t = 0.5 for every pair of
// bytes, in each of the four byte places.
TEST(CursorOverlay, HalfBlendIsBlendColorsAtOneHalf) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t x = a * 0x01010101u, y = b << 24 | a << 16 | b << 8 | (255 - a);
      ASSERT_EQ(BlendHalf(x, y), BlendColors(x, y, 0.5f)) << a << " " << b;
    }
  }
}

TEST(CursorOverlay, FillSetsEveryByteToOne) {
  TDIB scratch;
  scratch.SetDimensions(64, 64, 32);
  FillCursorScratch(scratch);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(scratch.ReadPixel(x, y), 0x01010101u);
}

TEST(CursorOverlay, HotspotGoesToPixel31) {
  TDIB scratch;
  scratch.SetDimensions(64, 64, 32);
  EXPECT_EQ(CursorDrawOrigin(scratch, 0, 0), (TPoint{31, 31}));
  EXPECT_EQ(CursorDrawOrigin(scratch, 5, 9), (TPoint{26, 22}));
}

// The scratch with only its hotspot pixel (31, 31) touched, blended into a
// capture of the given size: where does it land?
struct LandingCase {
  const char* name;
  int32_t captureW, captureH;
  TPoint P, M;
  bool centred;
  TPoint landing;  // capture pixel, or off the capture
  bool lands;
};

class CursorLanding : public ::testing::TestWithParam<LandingCase> {};

TEST_P(CursorLanding, HotspotLandsOnTheExpectedCapturePixel) {
  const LandingCase& c = GetParam();
  TDIB scratch, capture;
  scratch.SetDimensions(64, 64, 32);
  FillCursorScratch(scratch);
  scratch.WritePixel(31, 31, 0x00FFFFFFu);
  capture.SetDimensions(c.captureW, c.captureH, 32);
  Fill(capture, 0);
  BlendCursorScratch(scratch, capture, c.P, c.M, c.centred);
  int touched = 0;
  for (int32_t y = 0; y < capture.Height(); ++y) {
    for (int32_t x = 0; x < capture.Width(); ++x) {
      if (capture.ReadPixel(x, y) == 0) continue;
      ++touched;
      EXPECT_EQ(capture.ReadPixel(x, y), 0x00808080u);  // white over black at half weight
      EXPECT_EQ((TPoint{x, y}), c.landing) << c.name;
    }
  }
  EXPECT_EQ(touched, c.lands ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorLanding,
    ::testing::Values(
        // 4x, client 300 x 180: offsets (6, -8).
        LandingCase{"zoom4_centred", 77, 47, {500, 400}, {500, 400}, true, {37, 23}, true},
        // 16x: offsets -22 and -51 / 2 = -25 (truncated toward zero).
        LandingCase{"zoom16_centred", 20, 13, {500, 400}, {500, 400}, true, {9, 6}, true},
        // Pointer at the display's top-left corner: P = (1, 0), M = (38, 23).
        LandingCase{"zoom4_corner", 77, 47, {1, 0}, {38, 23}, false, {0, 0}, true},
        // Clamped by one pixel but still counted as centred: no shift.
        LandingCase{"zoom4_clamped_one_centred", 77, 47, {37, 400}, {38, 400}, true, {37, 23}, true},
        LandingCase{"far_off_the_capture", 77, 47, {5000, 400}, {986, 400}, false, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CursorOverlay, PixelsWithBlueOneAreTakenForUntouched) {
  TDIB scratch, capture;
  scratch.SetDimensions(64, 64, 32);
  FillCursorScratch(scratch);
  scratch.WritePixel(31, 31, 0x00FF0001u);  // red 255, green 0, blue 1
  scratch.WritePixel(32, 31, 0x00FF0002u);
  capture.SetDimensions(77, 47, 32);
  Fill(capture, 0x00204060u);
  BlendCursorScratch(scratch, capture, {0, 0}, {0, 0}, true);
  EXPECT_EQ(capture.ReadPixel(37, 23), 0x00204060u);
  EXPECT_EQ(capture.ReadPixel(38, 23), BlendColors(0x00FF0002u, 0x00204060u, 0.5f));
}

TEST(CursorOverlay, OnlyPixelsInsideTheCaptureAreBlended) {
  TDIB scratch, capture;
  scratch.SetDimensions(64, 64, 32);
  Fill(scratch, 0x00FFFFFFu);  // a cursor covering the whole scratch
  capture.SetDimensions(20, 13, 32);
  Fill(capture, 0);
  BlendCursorScratch(scratch, capture, {500, 400}, {500, 400}, true);
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(capture.ReadPixel(x, y), 0x00808080u);
}

// The blend as the overlay is defined: column by column over the whole
// scratch, every pixel's place range-tested on its own.
void BlendByColumns(const TDIB& scratch, TDIB& capture, TPoint at) {
  for (int32_t i = 0; i < scratch.Width(); ++i) {
    for (int32_t j = 0; j < scratch.Height(); ++j) {
      const uint32_t s = scratch.ReadPixel(i, j);
      if ((s & 0xFF) == kCursorFillByte) continue;
      const int64_t x = int64_t{at.X} + i, y = int64_t{at.Y} + j;
      if (x < 0 || x >= capture.Width() || y < 0 || y >= capture.Height()) continue;
      const auto cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
      capture.WritePixel(cx, cy, BlendColors(s, capture.ReadPixel(cx, cy), 0.5f));
    }
  }
}

// Random cursors (about half their pixels untouched, some of those with only
// the blue byte at the fill value) at random places on and off captures of
// the engine's sizes, and at the far ends of the coordinates.
TEST(CursorOverlay, BlendAtMatchesTheColumnByColumnBlend) {
  std::mt19937 rng(20261224);
  const TSize scratches[] = {{64, 64}, {1, 1}, {7, 90}, {130, 3}};
  const TSize captures[] = {{77, 47}, {20, 13}, {1, 1}, {151, 91}};
  const int32_t far[] = {INT32_MIN, INT32_MIN + 40, -200, INT32_MAX - 40, INT32_MAX};
  for (int round = 0; round < 400; ++round) {
    const TSize ss = scratches[round % 4], cs = captures[(round / 4) % 4];
    TDIB scratch, capture, expected;
    scratch.SetDimensions(ss.Width, ss.Height, 32);
    FillRandom(scratch, rng());
    for (int32_t y = 0; y < ss.Height; ++y) {
      for (int32_t x = 0; x < ss.Width; ++x) {
        uint32_t& p = scratch.Row(y)[x];
        if (rng() % 2) p = rng() % 4 ? 0x01010101u : (p & ~0xFFu) | kCursorFillByte;
      }
    }
    capture.SetDimensions(cs.Width, cs.Height, 32);
    FillRandom(capture, rng());
    expected.SetDimensions(cs.Width, cs.Height, 32);
    for (int32_t y = 0; y < cs.Height; ++y)
      for (int32_t x = 0; x < cs.Width; ++x) expected.Row(y)[x] = capture.Row(y)[x];
    TPoint at{static_cast<int32_t>(rng() % (cs.Width + ss.Width + 20)) - ss.Width - 10,
              static_cast<int32_t>(rng() % (cs.Height + ss.Height + 20)) - ss.Height - 10};
    if (round % 10 == 9) at = {far[rng() % 5], far[rng() % 5]};
    BlendByColumns(scratch, expected, at);
    BlendCursorAt(scratch, capture, at);
    for (int32_t y = 0; y < cs.Height; ++y)
      for (int32_t x = 0; x < cs.Width; ++x)
        ASSERT_EQ(capture.Row(y)[x], expected.Row(y)[x])
            << round << " at " << at.X << "," << at.Y << ", pixel " << x << "," << y;
  }
}

}  // namespace
}  // namespace vizo
