// PNG output, so that snapshots open anywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/frame/Netpbm.h"

namespace vizo::app {

// 8-bit RGB PNG of the red, green and blue bytes of 0x..RRGGBB words. On
// failure returns false with libpng's reason in error.
bool WritePng(std::FILE* out, int32_t width, int32_t height, const RowSource& row, std::string& error);

}  // namespace vizo::app
