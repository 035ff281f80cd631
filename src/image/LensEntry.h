// One output pixel of the cached lens, for the bilinear blend. Plain data,
// shared with the vector kernels.
#pragma once

#include <cstdint>

namespace vizo {

// The sample's 2 x 2 neighbourhood always starts at index: index + 1 is its
// right neighbour and index + capture width its lower one. Where the reference
// clamps a neighbour onto the sample itself, the entry starts one pixel left
// (or up) with weight 255 instead: both then blend 255 * sample, exactly.
//
// The weights are stored with their complements so that the vector kernels
// spread them into multiply pairs with one byte shuffle each.
struct LensEntry {
  uint32_t index;  // capture word: row * width + column
  uint8_t wxc;     // 255 - wx
  uint8_t wx;      // weights of the right and lower neighbours
  uint8_t wyc;     // 255 - wy
  uint8_t wy;
};

static_assert(sizeof(LensEntry) == 8);

}  // namespace vizo
