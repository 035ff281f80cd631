// Binary PPM (P6) and PAM (P7) pictures: the screen and cursor that vizo-frame
// reads, and the PPM it writes.
//
// Readers throw FrameError naming the file (`name`) and the problem. They
// check the header fully before allocating, refuse sides beyond maxSide, and
// never allocate more than the header's own size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/headless/Headless.h"

namespace vizo::app {

// P6 with maxval 255; comments allowed in the header. Words 0x00RRGGBB.
platform::Picture ReadPpm(std::FILE* in, const std::string& name, int32_t maxSide);
// P7 with WIDTH, HEIGHT, DEPTH 4, MAXVAL 255, TUPLTYPE RGB_ALPHA and ENDHDR, in
// any order, comment lines allowed. Words 0xAARRGGBB.
platform::Picture ReadPam(std::FILE* in, const std::string& name, int32_t maxSide);

platform::Picture ReadPpmFile(const std::string& path, int32_t maxSide);
platform::Picture ReadPamFile(const std::string& path, int32_t maxSide);

// Row y (0 at the top) of the picture being written, width words long.
using RowSource = std::function<const uint32_t*(int32_t y)>;

// P6 of the red, green and blue bytes of 0x..RRGGBB words. False on a write error.
bool WritePpm(std::FILE* out, int32_t width, int32_t height, const RowSource& row);
// P7 RGB_ALPHA of 0xAARRGGBB words. False on a write error.
bool WritePam(std::FILE* out, int32_t width, int32_t height, const RowSource& row);

}  // namespace vizo::app
