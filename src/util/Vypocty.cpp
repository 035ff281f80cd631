#include "util/Vypocty.h"

#include <cmath>

#include "platform/Platform.h"  // OpenUrl's one call through the seam

namespace vizo {

uint32_t BlendColors(uint32_t a, uint32_t b, float t) {
  if (t >= 1.0f) return b;
  if (t <= 0.0f) return a;
  // long double is the 80-bit format (64-bit significand) on x86 g++ and mingw-w64.
  const long double wt = t;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const long double va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
    long v = std::lrint((1.0L - wt) * va + wt * vb);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

bool OpenUrl(platform::Platform& platform, const std::string& target) {
  return platform.ShellOpen(target);
}

}  // namespace vizo
