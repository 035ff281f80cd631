// Blending the mouse cursor, drawn into a 64 x 64 scratch, into the capture.
#pragma once

#include <cstdint>

#include "image/Dib.h"

namespace vizo {

constexpr int32_t kCursorScratchSize = 64;
// Cursors larger than this on a side are cut off there.
constexpr int32_t kLargestCursor = 1024;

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

// Whether a cursor of this size (0 x 0: not known) and hotspot lies wholly in
// the 64 x 64 scratch when drawn at CursorDrawOrigin.
bool CursorFitsScratch(TSize size, TPoint hot);

// Blends every touched scratch pixel at half weight into the capture, the
// scratch centred on the capture (offsets truncated toward zero) and, when the
// capture was moved off the pointer (centred false), shifted by P - M.
void BlendCursorScratch(const TDIB& scratch, TDIB& capture, TPoint P, TPoint M, bool centred);

// Capture position of the cursor's own top-left pixel: where drawing it at
// CursorDrawOrigin into the 64 x 64 scratch and blending that scratch puts it.
// A cursor too large for the scratch lands by the same rules, uncut.
TPoint CursorLanding(const TDIB& capture, TPoint hot, TPoint P, TPoint M, bool centred);

// BlendCursorScratch for a scratch holding the cursor at its own (0, 0), which
// lands on capture pixel at.
void BlendCursorAt(const TDIB& scratch, TDIB& capture, TPoint at);

// A cursor drawn by masks, once onto black and once onto white: equal words
// are colour, blended at half weight; black under white shows a transparent
// pixel, left out; otherwise the pixel XORs the screen (white over black
// inverts it), and the capture beneath is XORed likewise, in full. Both
// scratches hold the cursor at their (0, 0), which lands on capture pixel at.
void BlendMaskedCursorAt(const TDIB& onBlack, const TDIB& onWhite, TDIB& capture, TPoint at);

}  // namespace vizo
