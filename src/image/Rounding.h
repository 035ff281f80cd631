// Float-to-integer conversion of the pixel passes: to nearest, halves to the
// even neighbour. This is the floating-point unit's default mode, which
// nothing in the program changes.
#pragma once

#include <cmath>
#include <cstdint>

namespace vizo {

// For |v| < 2^31. Adding 1.5 * 2^52 leaves no fraction bit, so the sum is v
// rounded to an integer (halves to even: the constant is even), and
// subtracting it again is exact. Unlike std::lrint this is never a library
// call, and the map's build loop stays in registers.
inline int32_t RoundHalfEven(double v) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return static_cast<int32_t>((v + kShift) - kShift);
}
inline int32_t RoundHalfEven(long double v) { return static_cast<int32_t>(std::lrint(v)); }

}  // namespace vizo
