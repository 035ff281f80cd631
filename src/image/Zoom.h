// The two ordinary enlargement passes: pixel repetition and bilinear resampling,
// with brightness and contrast applied after sampling and the colour view after
// them (nearest: to each capture pixel, before it is repeated).
//
// Geometry (set by the engine, asserted here): output W x H, capture
// (W div zoom) x (H div zoom). Both passes write columns 0..W - 2*zoom and rows
// 0..H - 2*zoom, the client area plus one column and one row; the rest of the
// output keeps its contents.
#pragma once

#include <cstdint>

#include "image/Dib.h"
#include "image/View.h"

namespace vizo {

// 2 for zoom 4, 4 for any other zoom (16): capture pixel of output x is x >> s.
inline int ZoomShift(int32_t zoom) { return zoom == 4 ? 2 : 4; }

// Every capture pixel becomes a zoom x zoom block; without tone the word is
// copied whole, fourth byte included.
void ZoomNearest(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                 TView view = TView::Normal);

// ZoomNearest with the pixel grid (image/Grid.h) drawn over its blocks in the
// same pass.
void ZoomNearestGrid(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                     TView view = TView::Normal);

// Each block starts at its own capture pixel and blends toward the right and
// lower neighbours with weights round(255 * (x mod zoom) / zoom).
void ZoomResampled(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                 TView view = TView::Normal);

// ZoomResampled over output rows first..last and columns left..right alone
// (clipped to what it writes, left taken down to the start of its block: the
// blocks are made whole from their first pixel): the same bits there, every
// other pixel left as it was. Output row y is made from capture rows y >> s
// and (y >> s) + 1.
void ZoomResampledRect(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                       TView view, int32_t first, int32_t last, int32_t left, int32_t right);

// ZoomNearest (with grid, ZoomNearestGrid) over output rows first..last and
// columns left..right alone, pixel by pixel as the references make them: for
// the few pixels a frame makes again.
void ZoomNearestRect(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast, TView view,
                     bool grid, int32_t first, int32_t last, int32_t left, int32_t right);

// The references, pixel by pixel; the two above run the fastest kernel
// available (image/Kernel.h) and give the same bits.
void ZoomNearestScalar(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                       int32_t kontrast, TView view = TView::Normal);
void ZoomResampledScalar(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                         int32_t kontrast, TView view = TView::Normal);
void ZoomNearestGridScalar(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                           TView view = TView::Normal);

}  // namespace vizo
