// vizo-frame's picture readers on arbitrary bytes: a picture with the sides
// its header names, or a FrameError; never anything else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/frame/FrameError.h"
#include "app/frame/Netpbm.h"
#include "app/frame/Options.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "picture reader fault: %s\n", what);
  std::abort();
}

template <typename Read>
void Check(const uint8_t* data, size_t size, int32_t maxSide, bool alpha, Read read) {
  // fmemopen refuses an empty buffer; an empty file is a case of its own.
  std::FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
  if (!f) return;
  try {
    const vizo::platform::Picture p = read(f, "in.pnm", maxSide);
    if (p.width < 1 || p.height < 1 || p.width > maxSide || p.height > maxSide) Fault("sides out of range");
    if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height)) Fault("pixel count");
    if (!alpha)
      for (uint32_t px : p.pixels)
        if (px >> 24) Fault("a PPM pixel with a fourth byte");
  } catch (const vizo::app::FrameError& e) {
    const std::string message = e.what();
    if (message.empty() || message.find('\n') != std::string::npos) Fault("message not one line");
  }
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size, vizo::app::kMaxScreenSide, false, vizo::app::ReadPpm);
  Check(data, size, vizo::app::kMaxCursorSide, true, vizo::app::ReadPam);
  return 0;
}
