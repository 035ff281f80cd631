// The fish-eye lens: a radial picture of the capture over the whole output.
// An output pixel at distance r from the centre shows the capture point s * r
// output pixels from it, s = (0.97 * r / R)^2, R half the output's diagonal.
//
// Precision is part of the result: cx, cy, k, dx, dy, s and the rounded u and v
// are single precision, everything else (r included) double.
#pragma once

#include <cstdint>

#include "image/Dib.h"

namespace vizo {

struct LensGeometry {
  float cx = 0;  // W * 0.5
  float cy = 0;  // H * 0.5
  float k = 0;   // 0.97 / sqrt(cx^2 + cy^2)
};

struct LensSample {
  float s = 0;   // lens factor
  double u = 0;  // capture position, in capture pixels
  double v = 0;
  int32_t sx = 0, sy = 0;  // u and v rounded, halves to even
  int32_t wx = 0, wy = 0;  // bilinear weights, measured from sx - 0.5 and sy - 0.5
};

LensGeometry LensFor(int32_t outputW, int32_t outputH);
LensSample SampleLens(const LensGeometry& lens, int32_t x, int32_t y);

// Writes every output pixel, margin included, when zoom is 4; any other zoom
// writes nothing. The few margin pixels whose sample or neighbour would fall one
// beyond the capture take the nearest pixel inside it instead.
void FishEye(const TDIB& capture, TDIB& output, int32_t zoom, bool resample, int32_t jas,
             int32_t kontrast);

}  // namespace vizo
