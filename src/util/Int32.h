// Pointer coordinates come from outside; sums and products of them are formed
// in 64 bits and limited to the 32-bit range, so a far-off pointer stays far
// off instead of wrapping around onto the picture.
#pragma once

#include <cstdint>
#include <limits>

namespace vizo {

inline int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace vizo
