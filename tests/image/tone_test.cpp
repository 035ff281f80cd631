#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "image/Tone.h"

namespace vizo {
namespace {

uint32_t Grey(uint32_t level) { return level | level << 8 | level << 16; }

// Offset for brightness v, gain for contrast v and for -v.
struct ToneRow {
  int32_t v, offset, gainPlus, gainMinus;
};

constexpr ToneRow kToneTable[] = {
    {0, 0, 256, 256},       {1, -13, 228, 287},     {2, -26, 203, 322},     {3, -38, 181, 361},
    {4, -51, 162, 406},     {5, -64, 144, 455},     {6, -76, 128, 510},     {7, -89, 114, 573},
    {8, -102, 102, 642},    {9, -115, 91, 721},     {10, -128, 81, 808},    {11, -140, 72, 907},
    {12, -153, 64, 1018},   {13, -166, 57, 1142},   {14, -178, 51, 1281},   {15, -191, 46, 1437},
    {16, -204, 41, 1612},   {17, -217, 36, 1808},   {18, -230, 32, 2029},   {19, -242, 29, 2276},
    {20, -255, 26, 2553},
};

TEST(Tone, ParametersMatchTheTableForEverySetting) {
  for (const ToneRow& row : kToneTable) {
    // Contrast 1 keeps the pass active even at brightness 0; the offset does not depend on it.
    EXPECT_EQ(PrepareTone(row.v, 1).Offset, row.offset) << "brightness " << row.v;
    EXPECT_EQ(PrepareTone(-row.v, 1).Offset, -row.offset) << "brightness " << -row.v;
    EXPECT_EQ(PrepareTone(1, row.v).Gain, row.gainPlus) << "contrast " << row.v;
    EXPECT_EQ(PrepareTone(1, -row.v).Gain, row.gainMinus) << "contrast " << -row.v;
  }
}

TEST(Tone, InactiveOnlyWhenBothAreZero) {
  EXPECT_FALSE(PrepareTone(0, 0).Active);
  EXPECT_TRUE(PrepareTone(1, 0).Active);
  EXPECT_TRUE(PrepareTone(0, -1).Active);
}

struct ApplyCase {
  int32_t jas, kontrast;
  uint32_t in, out;
};

TEST(Tone, ApplyToneTable) {
  const ApplyCase cases[] = {
      {0, 1, 127, 127},  // t = -228 shifts to -1: rounds toward minus infinity
      {0, 1, 129, 128},
      {-4, 0, 100, 151},
      {0, -10, 100, 39},
      {0, -10, 128, 128},
      {0, -10, 200, 255},
      {0, 20, 0, 115},
      {0, 20, 255, 140},
      {-20, 0, 0, 255},
      {20, 0, 255, 0},
  };
  for (const ApplyCase& c : cases) {
    const TToneParams p = PrepareTone(c.jas, c.kontrast);
    EXPECT_EQ(ApplyTone(p, Grey(c.in)), Grey(c.out)) << c.jas << "/" << c.kontrast << " on " << c.in;
  }
}

TEST(Tone, ChannelsAreIndependentAndTheFourthByteIsCleared) {
  const TToneParams p = PrepareTone(-4, 0);  // +51 per channel
  EXPECT_EQ(ApplyTone(p, 0xFF0A6400u), 0x003D9733u);
  const TToneParams neutral{true, 0, 256};
  EXPECT_EQ(ApplyTone(neutral, 0xAB123456u), 0x00123456u);
}

TEST(Tone, SettingsFarOutOfRangeSaturateWithoutOverflow) {
  struct Extreme {
    int32_t jas, kontrast;
    uint32_t dark, bright;  // results for channel 0 and 255
  };
  const Extreme cases[] = {
      {INT_MIN, 0, 255, 255},   // huge brightening
      {INT_MAX, 0, 0, 0},       // huge darkening
      {0, INT_MIN, 0, 255},     // infinite contrast around the pivot
      {0, INT_MAX, 128, 128},   // no contrast at all
      {INT_MIN, INT_MIN, 255, 255},
      {INT_MAX, INT_MAX, 128, 128},
      {-21, 0, 255, 255},
      {0, 200, 128, 128},  // gain rounds to 0
  };
  for (const Extreme& c : cases) {
    const TToneParams p = PrepareTone(c.jas, c.kontrast);
    EXPECT_EQ(ApplyTone(p, Grey(0)), Grey(c.dark)) << c.jas << "/" << c.kontrast;
    EXPECT_EQ(ApplyTone(p, Grey(255)), Grey(c.bright)) << c.jas << "/" << c.kontrast;
  }
  // With infinite contrast the pivot itself stays put and its neighbours saturate.
  const TToneParams steep = PrepareTone(0, INT_MIN);
  EXPECT_EQ(ApplyTone(steep, Grey(128)), Grey(128));
  EXPECT_EQ(ApplyTone(steep, Grey(127)), Grey(0));
  EXPECT_EQ(ApplyTone(steep, Grey(129)), Grey(255));
}

// Beyond -20..20 the limits must not change any result against exact arithmetic.
TEST(Tone, LimitedParametersAgreeWithWideArithmetic) {
  const int32_t settings[] = {-200000000, -1000, -60, -33, -21, 21, 33, 60, 1000, 200000000};
  for (int32_t jas : settings) {
    for (int32_t kontrast : {-30, -21, 0, 21, 50}) {
      const TToneParams p = PrepareTone(jas, kontrast);
      const long double offset = std::nearbyint(-static_cast<long double>(jas) * 12.75L);
      const long double gain = std::nearbyint(256.0L * std::exp(-0.115L * kontrast));
      for (uint32_t ch : {0u, 1u, 100u, 127u, 128u, 129u, 200u, 255u}) {
        const long double t = (ch + offset - 128) * gain;
        long double v = std::floor(t / 256) + 128;
        v = v > 255 ? 255 : v < 0 ? 0 : v;
        EXPECT_EQ(ApplyTone(p, Grey(ch)), Grey(static_cast<uint32_t>(v)))
            << jas << "/" << kontrast << " on " << ch;
      }
    }
  }
}

}  // namespace
}  // namespace vizo
