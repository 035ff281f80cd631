#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/Grid.h"
#include "image/ToneTable.h"
#include "image/Zoom.h"
#include "image/ZoomFast.h"

namespace vizo {
namespace {

// Capture pixels toned at a time by a vector kernel, on the stack.
constexpr int32_t kChunk = 512;

// What the passes write of the output, in blocks of z (4 or 16): rows
// 0..lastY and, per row, whole full blocks and a partial one rest pixels wide,
// from used capture pixels (rowBytes the bytes of one written row); none
// where the output is smaller than its margin.
struct Blocks {
  int32_t lastY, whole, rest, used;
  size_t rowBytes;
};

std::optional<Blocks> BlocksOf(const TDIB& output, int32_t z) {
  const int32_t lastX = output.Width() - 2 * z;
  const int32_t lastY = output.Height() - 2 * z;
  if (lastX < 0 || lastY < 0) return std::nullopt;
  const int32_t n = lastX + 1;
  const int32_t whole = n / z, rest = n % z;
  return Blocks{lastY, whole, rest, whole + (rest > 0 ? 1 : 0), static_cast<size_t>(n) * 4};
}

// Four words, in the compiler's own vector type (GCC and clang), so the grid's
// loops are whole-vector work at any optimization level.
using Quad = uint32_t __attribute__((vector_size(16)));
using QuadSigned = int32_t __attribute__((vector_size(16)));

Quad LoadQuad(const uint32_t* p) {
  Quad q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

void StoreQuad(uint32_t* p, Quad q) { std::memcpy(p, &q, sizeof q); }

// 77 R + 150 G + 29 B of four pixels.
Quad LumaSums(Quad w) {
#if defined(__SSE2__)
  // Blue and red as the two 16-bit halves of each word, green alone: two
  // multiply-adds of 16-bit pairs.
  const __m128i v = reinterpret_cast<__m128i>(w);
  const __m128i rb = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xFF));
  return reinterpret_cast<Quad>(_mm_add_epi32(_mm_madd_epi16(rb, _mm_set1_epi32(77 << 16 | 29)),
                                              _mm_madd_epi16(g, _mm_set1_epi32(150))));
#else
  return 77 * ((w >> 16) & 0xFFu) + 150 * ((w >> 8) & 0xFFu) + 29 * (w & 0xFFu);
#endif
}

// The grid's colours of a run of pixels: GridColour, four at a time. Halfway
// to t per byte is the rounded-down average (c & t) + ((c ^ t) >> 1).
void GridColours(const uint32_t* in, uint32_t* out, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const Quad w = LoadQuad(in + i);
    const Quad luma = (LumaSums(w) + 128) >> 8;
    // Signed, which SSE2 compares directly; luma is at most 255.
    const Quad t = reinterpret_cast<Quad>(reinterpret_cast<QuadSigned>(luma) < 128) & 0x00FFFFFFu;
    const Quad half = (w & t) + (((w ^ t) >> 1) & 0x7F7F7F7Fu);
    StoreQuad(out + i, (w & 0xFF000000u) | (half & 0x00FFFFFFu));
  }
  for (; i < n; ++i) out[i] = GridColour(in[i]);
}

// A block row's Z words: the pixel, and the grid's colour in the last column.
template <int32_t Z>
void GridBlock(uint32_t* d, uint32_t w, uint32_t g) {
  const Quad fill = {w, w, w, w};
  for (int32_t i = 0; i + 4 < Z; i += 4) StoreQuad(d + i, fill);
  StoreQuad(d + Z - 4, Quad{w, w, w, g});
}

template <int32_t Z>
void GridLine(uint32_t* l, uint32_t g) {
  const Quad fill = {g, g, g, g};
  for (int32_t i = 0; i < Z; i += 4) StoreQuad(l + i, fill);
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
  const std::optional<Blocks> span = BlocksOf(output, Z);
  if (!span) return;
  const auto [lastY, whole, rest, used, rowBytes] = *span;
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
      if constexpr (Grid) {
        for (int32_t sx = c0; sx < full; ++sx, d += Z) GridBlock<Z>(d, from[sx - c0], grid[sx - c0]);
        if (l) {
          for (int32_t sx = c0; sx < full; ++sx, l += Z) GridLine<Z>(l, grid[sx - c0]);
        }
      } else {
        for (int32_t sx = c0; sx < full; ++sx, d += Z) {
          const uint32_t v = from[sx - c0];
          const uint32_t w = Toned && !tonedNow ? tone(v) : v;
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
  const std::optional<Blocks> span = BlocksOf(output, Z);
  if (!span) return;
  const auto [lastY, whole, rest, used, rowBytes] = *span;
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
