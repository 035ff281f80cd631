// Small helpers shared by the window and the pixel passes.
#pragma once

#include <cstdint>
#include <string>

namespace vizo {

// The seam to the operating system lies above this layer: only named here.
namespace platform {
class Platform;
}  // namespace platform

// Lo <= Value <= Hi, both ends inclusive.
inline bool InRange(int32_t value, int32_t lo, int32_t hi) { return lo <= value && value <= hi; }

// Per byte, all four bytes: (1 - T) * A + T * B in extended precision, rounded
// to nearest with halves to even and limited to 0..255. T >= 1 gives B and
// T <= 0 gives A unchanged.
uint32_t BlendColors(uint32_t a, uint32_t b, float t);

// Hands a document or web address to the system shell, which opens it with
// its default handler; true when the shell accepted it.
bool OpenUrl(platform::Platform& platform, const std::string& target);

}  // namespace vizo
