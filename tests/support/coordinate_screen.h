// A made-up display whose every pixel encodes its own coordinates, so a
// capture can be traced back to the screen rectangle it came from.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/headless/Headless.h"

namespace vizo::testing {

inline uint32_t Enc(int32_t x, int32_t y) { return static_cast<uint32_t>(x) << 12 | static_cast<uint32_t>(y); }

inline platform::Picture CoordinateScreen(int32_t w, int32_t h) {
  platform::Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.pixels[static_cast<size_t>(y) * w + x] = Enc(x, y);
  return p;
}

}  // namespace vizo::testing
