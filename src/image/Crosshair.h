// The inverting crosshair, drawn with the output buffer's pen (its mode and
// width set by the window). The vertical line goes first; where the two lines
// cross the picture is inverted twice and shows unchanged.
#pragma once

#include <cstdint>

#include "image/Dib.h"

namespace vizo {

// Through the middle of the client area (clientW x clientH).
void DrawCentreCross(TDIB& output, int32_t clientW, int32_t clientH);

// Through the pointer P when the capture centre M was moved off it.
void DrawCrossAtCursor(TDIB& output, TPoint P, TPoint M, int32_t zoom, int32_t clientW,
                       int32_t clientH);

}  // namespace vizo
