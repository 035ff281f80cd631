#include "image/Tone.h"

#include <cmath>

#include "image/Rounding.h"

namespace vizo {
namespace {

// |ch + Offset - 128| >= 32640 saturates every channel for any Gain >= 1, and
// Gain >= 32768 saturates every channel that differs from the pivot, so these
// limits change no result while keeping (ch + Offset - 128) * Gain below 2^31.
constexpr double kOffsetLimit = 32768.0;
constexpr double kGainLimit = 32768.0;

}  // namespace

TToneParams PrepareTone(int32_t jas, int32_t kontrast) {
  TToneParams p;
  p.Active = jas != 0 || kontrast != 0;
  if (!p.Active) return p;
  // -jas * 255 / 20 is exact in double for every 32-bit jas (a multiple of 0.25).
  const double offset = std::fmin(std::fmax(-static_cast<double>(jas) * 255.0 / 20.0, -kOffsetLimit),
                                  kOffsetLimit);
  p.Offset = RoundHalfEven(offset);
  const double gain = std::fmin(256.0 * std::exp(-0.115 * static_cast<double>(kontrast)), kGainLimit);
  p.Gain = RoundHalfEven(gain);
  return p;
}

}  // namespace vizo
