// Float-to-integer conversion of the pixel passes: to nearest, halves to the
// even neighbour. This is the floating-point unit's default mode, which
// nothing in the program changes; std::lrint honours it.
#pragma once

#include <cmath>
#include <cstdint>

namespace vizo {

inline int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::lrint(v)); }
inline int32_t RoundHalfEven(long double v) { return static_cast<int32_t>(std::lrint(v)); }

}  // namespace vizo
