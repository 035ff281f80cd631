// Bilinear blend of four neighbours with 8-bit weights.
#pragma once

#include <cstdint>

namespace vizo {

// c00 the sample pixel, c01 its right, c10 its lower and c11 its lower-right
// neighbour; wx and wy in 0..255 go to the right/lower side, 255 - w to the
// pixel itself. Each pair sums to 255 but the divisor is 65536, so a uniform
// area comes out one or two levels darker (255 -> 253). Fourth byte 0.
inline uint32_t BlendBilinear(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11,
                              uint32_t wx, uint32_t wy) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = (c00 >> shift) & 0xFF, b = (c01 >> shift) & 0xFF;
    const uint32_t c = (c10 >> shift) & 0xFF, d = (c11 >> shift) & 0xFF;
    const uint32_t top = (255 - wx) * a + wx * b;
    const uint32_t bottom = (255 - wx) * c + wx * d;
    const uint32_t sum = (255 - wy) * top + wy * bottom;  // below 2^24
    out |= (sum >> 16) << shift;
  }
  return out;
}

}  // namespace vizo
