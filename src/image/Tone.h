// Brightness and contrast of one pass, applied to every output pixel after sampling.
#pragma once

#include <cstdint>

namespace vizo {

struct TToneParams {
  bool Active = false;
  int32_t Offset = 0;  // added to each channel; -255..255 for settings in -20..20
  int32_t Gain = 256;  // 8 fraction bits; 26..2553 for settings in -20..20
};

// Offset = round(-12.75 * jas), Gain = round(256 * e^(-0.115 * kontrast)).
// Settings beyond -20..20 (a hand-edited settings file) are limited to values
// past which no pixel comes out differently, so the arithmetic cannot overflow.
TToneParams PrepareTone(int32_t jas, int32_t kontrast);

// Per channel: v = (((ch + Offset - 128) * Gain) >> 8) + 128, clamped to 0..255.
// The fourth byte of the result is 0.
inline uint32_t ApplyTone(const TToneParams& p, uint32_t word) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t ch = static_cast<int32_t>((word >> shift) & 0xFF);
    const int32_t t = (ch + p.Offset - 128) * p.Gain;
    int32_t v = (t >> 8) + 128;  // arithmetic shift: rounds toward minus infinity
    if (v > 255) {
      v = 255;
    } else if (v < 0) {
      v = 0;
    }
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

}  // namespace vizo
