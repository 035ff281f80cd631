#include <algorithm>
#include <cstring>

#include "image/Grid.h"
#include "image/ToneTable.h"
#include "image/Zoom.h"
#include "image/ZoomFast.h"

namespace vizo {
namespace {

// Capture pixels toned at a time by a vector kernel, on the stack.
constexpr int32_t kChunk = 512;

// The grid's colours of a run of pixels; a plain loop the compiler vectorizes.
void GridColours(const uint32_t* in, uint32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = GridColour(in[i]);
}

// The factor as a template argument, so the block fill is a fixed-length loop.
// Each block row is expanded once into the first output row of the block and
// copied to the others; with tone, each capture pixel is toned once per row of
// blocks, by table or by the kernel's vectors. With the grid, each block's last
// column gets the grid's colour of its pixel in that same expansion, and the
// block's last row is the grid's colour throughout, written on its own.
template <int32_t Z, bool Toned, bool Grid>
void NearestBlocks(const TDIB& capture, TDIB& output, const ToneTable& tone,
                   const rows::RowKernels& k, const rows::ToneArgs& args) {
  constexpr int S = Z == 4 ? 2 : 4;
  const int32_t lastX = output.Width() - 2 * Z;
  const int32_t lastY = output.Height() - 2 * Z;
  if (lastX < 0 || lastY < 0) return;
  const int32_t n = lastX + 1;
  const int32_t whole = n >> S, rest = n & (Z - 1);
  const int32_t used = whole + (rest > 0 ? 1 : 0);  // capture pixels per row
  const size_t rowBytes = static_cast<size_t>(n) * 4;
  const bool vectorTone = Toned && k.toneRow != nullptr;
  alignas(64) uint32_t toned[kChunk];
  alignas(64) uint32_t tablesToned[Grid ? kChunk : 1];
  alignas(64) uint32_t grid[Grid ? kChunk : 1];
  for (int32_t y0 = 0; y0 <= lastY; y0 += Z) {
    const uint32_t* src = capture.Row(y0 >> S);
    uint32_t* first = output.Row(y0);
    // The block's last row is a grid line, where the output has it.
    const int32_t lineY = y0 + Z - 1;
    uint32_t* line = Grid && lineY <= lastY ? output.Row(lineY) : nullptr;
    for (int32_t c0 = 0; c0 < used; c0 += kChunk) {
      const int32_t c1 = std::min(used, c0 + kChunk);
      const uint32_t* from = src + c0;
      if (vectorTone) {
        k.toneRow(from, toned, c1 - c0, &args);
        from = toned;
      }
      bool tonedNow = vectorTone;
      if constexpr (Grid) {
        if (Toned && !vectorTone) {
          for (int32_t i = 0; i < c1 - c0; ++i) tablesToned[i] = tone(from[i]);
          from = tablesToned;
          tonedNow = true;
        }
        GridColours(from, grid, c1 - c0);
      }
      uint32_t* d = first + static_cast<ptrdiff_t>(c0) * Z;
      uint32_t* l = line ? line + static_cast<ptrdiff_t>(c0) * Z : nullptr;
      const int32_t full = std::min(c1, whole);
      for (int32_t sx = c0; sx < full; ++sx, d += Z) {
        const uint32_t v = from[sx - c0];
        const uint32_t w = Toned && !tonedNow ? tone(v) : v;
        if constexpr (Grid) {
          const uint32_t g = grid[sx - c0];
          for (int32_t i = 0; i < Z - 1; ++i) d[i] = w;
          d[Z - 1] = g;
          if (l) {
            for (int32_t i = 0; i < Z; ++i) l[i] = g;
            l += Z;
          }
        } else {
          for (int32_t i = 0; i < Z; ++i) d[i] = w;
        }
      }
      if (rest > 0 && c1 == used) {
        // A partial block has no last column inside the output.
        const uint32_t v = from[whole - c0];
        const uint32_t w = Toned && !tonedNow ? tone(v) : v;
        for (int32_t i = 0; i < rest; ++i) d[i] = w;
        if constexpr (Grid) {
          if (l)
            for (int32_t i = 0; i < rest; ++i) l[i] = grid[whole - c0];
        }
      }
    }
    const int32_t yEnd = std::min(Grid ? lineY - 1 : lineY, lastY);
    for (int32_t y = y0 + 1; y <= yEnd; ++y) std::memcpy(output.Row(y), first, rowBytes);
  }
}

template <bool Grid>
void NearestFor(int32_t zoom, bool toned, const TDIB& capture, TDIB& output, const ToneTable& tone,
                const rows::RowKernels& k, const rows::ToneArgs& args) {
  if (ZoomShift(zoom) == 2) {
    toned ? NearestBlocks<4, true, Grid>(capture, output, tone, k, args)
          : NearestBlocks<4, false, Grid>(capture, output, tone, k, args);
  } else {
    toned ? NearestBlocks<16, true, Grid>(capture, output, tone, k, args)
          : NearestBlocks<16, false, Grid>(capture, output, tone, k, args);
  }
}

// With a colour view: each stretch of the capture row is toned and viewed
// into a buffer on the stack (each capture pixel once per row of blocks),
// then expanded. Kept apart so that the passes without a view stay as they are.
template <int32_t Z>
void NearestViewedBlocks(const TDIB& capture, TDIB& output, bool toned, const ToneTable& tone,
                         const rows::RowKernels& k, const rows::ToneArgs& args,
                         const rows::ViewArgs& view) {
  constexpr int S = Z == 4 ? 2 : 4;
  const int32_t lastX = output.Width() - 2 * Z;
  const int32_t lastY = output.Height() - 2 * Z;
  if (lastX < 0 || lastY < 0) return;
  const int32_t n = lastX + 1;
  const int32_t whole = n >> S, rest = n & (Z - 1);
  const int32_t used = whole + (rest > 0 ? 1 : 0);
  const size_t rowBytes = static_cast<size_t>(n) * 4;
  alignas(64) uint32_t viewed[kChunk];
  for (int32_t y0 = 0; y0 <= lastY; y0 += Z) {
    const uint32_t* src = capture.Row(y0 >> S);
    uint32_t* first = output.Row(y0);
    for (int32_t c0 = 0; c0 < used; c0 += kChunk) {
      const int32_t c1 = std::min(used, c0 + kChunk), m = c1 - c0;
      if (toned && k.toneRow) {
        k.toneRow(src + c0, viewed, m, &args);
      } else if (toned) {
        for (int32_t i = 0; i < m; ++i) viewed[i] = tone(src[c0 + i]);
      } else {
        std::memcpy(viewed, src + c0, static_cast<size_t>(m) * 4);
      }
      k.viewRow(viewed, m, &view);
      uint32_t* d = first + static_cast<ptrdiff_t>(c0) * Z;
      const int32_t full = std::min(c1, whole);
      for (int32_t sx = c0; sx < full; ++sx, d += Z) {
        const uint32_t w = viewed[sx - c0];
        for (int32_t i = 0; i < Z; ++i) d[i] = w;
      }
      if (rest > 0 && c1 == used) {
        const uint32_t w = viewed[whole - c0];
        for (int32_t i = 0; i < rest; ++i) d[i] = w;
      }
    }
    const int32_t yEnd = std::min(y0 + Z - 1, lastY);
    for (int32_t y = y0 + 1; y <= yEnd; ++y) std::memcpy(output.Row(y), first, rowBytes);
  }
}

}  // namespace

void ZoomNearestFast(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                     int32_t kontrast, const rows::RowKernels& k, TView view, bool grid) {
  const TToneParams p = PrepareTone(jas, kontrast);
  ToneTable tone;
  if (p.Active && !k.toneRow) BuildToneTable(p, tone);
  const rows::ToneArgs args = ToneArgsFor(p);
  if (view != TView::Normal) {
    const rows::ViewArgs va = ViewArgsFor(PrepareView(view));
    ZoomShift(zoom) == 2 ? NearestViewedBlocks<4>(capture, output, p.Active, tone, k, args, va)
                         : NearestViewedBlocks<16>(capture, output, p.Active, tone, k, args, va);
    // The grid over the viewed picture, drawn as its reference draws it.
    if (grid) DrawPixelGridScalar(output, zoom);
    return;
  }
  grid ? NearestFor<true>(zoom, p.Active, capture, output, tone, k, args)
       : NearestFor<false>(zoom, p.Active, capture, output, tone, k, args);
}

}  // namespace vizo
