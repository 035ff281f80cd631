// A well-mixed 32-bit word for a place and a seed: made-up pictures whose
// every pixel is its own colour, so that a copy shifted, mirrored or clipped
// by a single pixel shows, and text-like marks that look the same every run.
#pragma once

#include <cstdint>

namespace vizo {

constexpr uint32_t PlaceHash(uint32_t x, uint32_t y, uint32_t seed = 0) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

}  // namespace vizo
