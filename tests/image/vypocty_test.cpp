#include <gtest/gtest.h>

#include "util/Int32.h"
#include "util/Vypocty.h"

namespace vizo {
namespace {

TEST(Vypocty, InRangeIsInclusive) {
  EXPECT_TRUE(InRange(5, 0, 5));
  EXPECT_TRUE(InRange(0, 0, 5));
  EXPECT_FALSE(InRange(-1, 0, 5));
  EXPECT_FALSE(InRange(6, 0, 5));
  EXPECT_FALSE(InRange(0, 1, 0));
}

TEST(Vypocty, BlendColorsAtHalfRoundsHalvesToEven) {
  const struct {
    uint32_t a, b, out;
  } cases[] = {
      {0x01010101u, 0x02020202u, 0x02020202u},  // 1.5 -> 2
      {0x02020202u, 0x03030303u, 0x02020202u},  // 2.5 -> 2
      {0xFEFEFEFEu, 0xFFFFFFFFu, 0xFEFEFEFEu},  // 254.5 -> 254
      {0xFFFFFFFFu, 0x00000000u, 0x80808080u},  // 127.5 -> 128
      {0x00000000u, 0x00FFFFFFu, 0x00808080u},  // black over white: fourth byte stays 0
  };
  for (const auto& c : cases) EXPECT_EQ(BlendColors(c.a, c.b, 0.5f), c.out) << std::hex << c.a << " " << c.b;
}

TEST(Vypocty, BlendColorsEndsReturnAnInputUnchanged) {
  EXPECT_EQ(BlendColors(0x12345678u, 0x9ABCDEF0u, 1.0f), 0x9ABCDEF0u);
  EXPECT_EQ(BlendColors(0x12345678u, 0x9ABCDEF0u, 2.0f), 0x9ABCDEF0u);
  EXPECT_EQ(BlendColors(0x12345678u, 0x9ABCDEF0u, 0.0f), 0x12345678u);
  EXPECT_EQ(BlendColors(0x12345678u, 0x9ABCDEF0u, -1.0f), 0x12345678u);
}

TEST(Vypocty, BlendColorsUsesTheExactSingleWeight) {
  // 0.1f is a little above 0.1: 0.1f * 255 = 25.50000038 rounds up.
  EXPECT_EQ(BlendColors(0, 0xFF, 0.1f) & 0xFF, 26u);
  EXPECT_EQ(BlendColors(0, 0xFF, 0.25f) & 0xFF, 64u);  // 63.75
}

TEST(Int32, SaturatesInsteadOfWrapping) {
  EXPECT_EQ(Saturate32(int64_t{INT32_MAX} + 1), INT32_MAX);
  EXPECT_EQ(Saturate32(int64_t{INT32_MIN} - 1), INT32_MIN);
  EXPECT_EQ(Saturate32(-21), -21);
}

}  // namespace
}  // namespace vizo
