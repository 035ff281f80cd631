// The fast bodies of ZoomNearest and ZoomResampled; the geometry is asserted
// by the callers.
#pragma once

#include <cstdint>

#include "image/Dib.h"
#include "image/RowKernels.h"
#include "image/View.h"

namespace vizo {

// One expanded, toned row per block, copied to the block's other rows; with
// grid, the pixel grid drawn in the same pass.
void ZoomNearestFast(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                     const rows::RowKernels& k, TView view, bool grid = false);

// Separable: each capture row blended horizontally once, then one vertical
// blend per output row; output rows first..last and columns left..right only
// (left taken down to the start of its block).
void ZoomResampledFast(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                       int32_t kontrast, const rows::RowKernels& k, TView view, int32_t first,
                       int32_t last, int32_t left, int32_t right);

}  // namespace vizo
