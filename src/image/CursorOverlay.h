// Blending the mouse cursor, drawn into a 64 x 64 scratch, into the capture.
#pragma once

#include <cstdint>

#include "image/Dib.h"

namespace vizo {

constexpr int32_t kCursorScratchSize = 64;

// The scratch's fill byte: a pixel whose blue byte is still 1 counts as untouched.
constexpr uint8_t kCursorFillByte = 1;

// Sets every byte of the scratch's pixel memory to the fill byte.
void FillCursorScratch(TDIB& scratch);

// Where the cursor image goes in the scratch so that its hotspot lands on
// pixel (width div 2 - 1, height div 2 - 1), (31, 31) for the 64 x 64 scratch.
TPoint CursorDrawOrigin(const TDIB& scratch, int32_t hotX, int32_t hotY);

// BlendColors(a, b, 0.5) in integers: each byte (a + b) / 2, an odd sum's
// half rounded to the even neighbour, as the long double form rounds it.
uint32_t BlendHalf(uint32_t a, uint32_t b);

// Blends every touched scratch pixel at half weight into the capture, the
// scratch centred on the capture (offsets truncated toward zero) and, when the
// capture was moved off the pointer (centred false), shifted by P - M.
void BlendCursorScratch(const TDIB& scratch, TDIB& capture, TPoint P, TPoint M, bool centred);

}  // namespace vizo
