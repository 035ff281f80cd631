// The pixel grid: its colour, where its lines lie, and the fused pass.
#include <gtest/gtest.h>

#include <vector>

#include "image/Grid.h"
#include "image/Kernel.h"
#include "image/Tone.h"
#include "image/Zoom.h"
#include "pixels.h"

namespace vizo {
namespace {

using testing::Buffers;
using testing::Fill;
using testing::FillRandom;

TEST(Grid, ColourGoesHalfwayAwayFromThePixelsLuma) {
  struct Case {
    uint32_t in, out;
  };
  const Case cases[] = {
      {0x000000, 0x7F7F7F},  // black: halfway to white
      {0xFFFFFF, 0x7F7F7F},  // white: halfway to black
      {0x808080, 0x404040},  // luma 128 is light
      {0x7F7F7F, 0xBFBFBF},  // luma 127 is dark
      {0xFF0000, 0xFF7F7F},  // red, luma 77: dark
      {0x00FF00, 0x007F00},  // green, luma 149: light
      {0x0000FF, 0x7F7FFF},  // blue, luma 29: dark
      {0x123456, 0x8899AA},  // luma 46
      {0xC8A040, 0x645020},  // luma 161
      {0xAB102030, 0xAB878F97},  // the fourth byte is kept
  };
  for (const Case& c : cases) EXPECT_EQ(GridColour(c.in), c.out) << std::hex << c.in;
}

// A 5 x 3 client at 4x: capture 3 x 2, the passes write columns 0..5 and rows
// 0..3; column 3 and row 3 are the grid's.
TEST(Grid, LinesAlongEachBlocksLastColumnAndRow) {
  Buffers b(5, 3, 4);
  const uint32_t a = 0x000000, c = 0xFFFFFF, e = 0x102030, f = 0xF0E0D0;
  b.capture.WritePixel(0, 0, a);
  b.capture.WritePixel(1, 0, c);
  b.capture.WritePixel(0, 1, e);
  b.capture.WritePixel(1, 1, f);
  const uint32_t sentinel = 0x0BADF00D;
  Fill(b.output, sentinel);
  ZoomNearestGrid(b.capture, b.output, 4, 0, 0);
  const uint32_t ga = GridColour(a), gc = GridColour(c);
  const std::vector<std::vector<uint32_t>> want = {
      {a, a, a, ga, c, c},
      {a, a, a, ga, c, c},
      {a, a, a, ga, c, c},
      {ga, ga, ga, ga, gc, gc},
  };
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(b.output.ReadPixel(x, y), want[y][x]) << x << "," << y;
  // The rest of the output is left as it was, as by the plain pass.
  for (int32_t y = 0; y < b.output.Height(); ++y) {
    for (int32_t x = 0; x < b.output.Width(); ++x) {
      if (x > 5 || y > 3) {
        EXPECT_EQ(b.output.ReadPixel(x, y), sentinel) << x << "," << y;
      }
    }
  }
}

TEST(Grid, EveryKernelMatchesTheReference) {
  const std::vector<int32_t> tones = {0, -20, 7, 20, 1000, -2561};
  uint32_t seed = 0x61D;
  if (const char* s = std::getenv("VIZO_TEST_SEED")) seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
  for (Kernel k : {Kernel::Portable, Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
    if (!KernelAvailable(k)) continue;
    for (int i = 0; i < 120; ++i) {
      const int32_t w = 1 + i % 67, h = 1 + (i * 13) % 40;
      const int32_t jas = tones[i % tones.size()], kontrast = tones[(i * 5 + 1) % tones.size()];
      const uint32_t s = seed + static_cast<uint32_t>(i) * 2654435761u;
      for (int32_t zoom : {4, 16}) {
        Buffers want(w, h, zoom), got(w, h, zoom);
        FillRandom(want.capture, s);
        FillRandom(got.capture, s);
        FillRandom(want.output, s ^ 0x5A5A5A5Au);
        FillRandom(got.output, s ^ 0x5A5A5A5Au);
        ASSERT_TRUE(ForceKernel(Kernel::Scalar));
        ZoomNearestGridScalar(want.capture, want.output, zoom, jas, kontrast);
        ASSERT_TRUE(ForceKernel(k));
        ZoomNearestGrid(got.capture, got.output, zoom, jas, kontrast);
        for (int32_t y = 0; y < want.output.Height(); ++y)
          for (int32_t x = 0; x < want.output.Width(); ++x)
            ASSERT_EQ(got.output.ReadPixel(x, y), want.output.ReadPixel(x, y))
                << KernelName(k) << " client " << w << "x" << h << " z" << zoom << " tone " << jas << ","
                << kontrast << " seed " << s << " at " << x << "," << y;
      }
    }
  }
  ForceKernel(Kernel::Auto);
}

}  // namespace
}  // namespace vizo
