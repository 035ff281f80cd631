// The pixel grid over a picture enlarged by pixel repetition: a line of one
// output pixel along the last column and the last row of every zoom x zoom
// block, so that each enlarged screen pixel is framed and keeps its colour.
#pragma once

#include <cstdint>

#include "image/Dib.h"

namespace vizo {

// The grid's colour for a pixel: each of red, green and blue halfway to white
// when the pixel is dark, halfway to black when it is light, so the line shows
// on any picture and still tells the pixel's colour. Light means a luma
// (77 R + 150 G + 29 B + 128) >> 8 of 128 or more; halfway is (c + t) >> 1
// with t 255 or 0. The fourth byte is kept.
inline uint32_t GridColour(uint32_t word) {
  const uint32_t r = (word >> 16) & 0xFFu, g = (word >> 8) & 0xFFu, b = word & 0xFFu;
  const uint32_t luma = (77 * r + 150 * g + 29 * b + 128) >> 8;
  const uint32_t t = luma < 128 ? 255u : 0u;
  return (word & 0xFF000000u) | ((r + t) >> 1) << 16 | ((g + t) >> 1) << 8 | ((b + t) >> 1);
}

// Draws the grid into the part of the output that the zoom passes write
// (columns 0..W - 2 zoom, rows 0..H - 2 zoom); zoom is 4 or 16.
void DrawPixelGrid(TDIB& output, int32_t zoom);

// The reference, pixel by pixel.
void DrawPixelGridScalar(TDIB& output, int32_t zoom);

}  // namespace vizo
