// PNG encoding with libpng, shared by vizo-frame and the backends that save
// pictures with it (headless, Linux).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace vizo::platform {

// Row y of the picture, Width words of 0x..RRGGBB.
using PngRowSource = std::function<const uint32_t*(int32_t y)>;

// Writes an 8-bit RGB PNG of the red, green and blue bytes of every word to
// out. On failure returns false with libpng's reason in error.
bool EncodePng(std::FILE* out, int32_t width, int32_t height, const PngRowSource& row, std::string& error);

}  // namespace vizo::platform
