// Small helpers for building pixel-buffer fixtures.
#pragma once

#include <cstdint>
#include <random>

#include "image/Dib.h"

namespace vizo::testing {

inline uint32_t Grey(uint32_t level) { return level | level << 8 | level << 16; }

// A capture and an output sized as the engine sizes them for a client area.
struct Buffers {
  TDIB capture, output;
  Buffers(int32_t clientW, int32_t clientH, int32_t zoom) {
    output.SetDimensions(clientW + 2 * zoom, clientH + 2 * zoom, 32);
    capture.SetDimensions(output.Width() / zoom, output.Height() / zoom, 32);
  }
};

inline void FillRandom(TDIB& d, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < d.Height(); ++y)
    for (int32_t x = 0; x < d.Width(); ++x) d.Row(y)[x] = static_cast<uint32_t>(rng());
}

inline void Fill(TDIB& d, uint32_t word) {
  for (int32_t y = 0; y < d.Height(); ++y)
    for (int32_t x = 0; x < d.Width(); ++x) d.Row(y)[x] = word;
}

}  // namespace vizo::testing
