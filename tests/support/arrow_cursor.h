// A plain 11 x 17 triangle of a cursor, white with alpha, hotspot at its tip:
// enough for the overlay to land in every frame of an engine test.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/headless/Headless.h"

namespace vizo::testing {

inline platform::HeadlessCursor ArrowCursor() {
  platform::HeadlessCursor c;
  c.image = {11, 17, std::vector<uint32_t>(11 * 17, 0)};
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x <= y && x < 11; ++x) c.image.pixels[static_cast<size_t>(y) * 11 + x] = 0xFFFFFFFFu;
  c.hotspot = {0, 0};
  return c;
}

}  // namespace vizo::testing
