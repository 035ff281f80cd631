#include <algorithm>
#include <cstring>

#include "image/ToneTable.h"
#include "image/Zoom.h"
#include "image/ZoomFast.h"

namespace vizo {
namespace {

// Capture pixels toned at a time by a vector kernel, on the stack.
constexpr int32_t kChunk = 512;

// The factor as a template argument, so the block fill is a fixed-length loop.
// Each block row is expanded once into the first output row of the block and
// copied to the others; with tone, each capture pixel is toned once per row of
// blocks, by table or by the kernel's vectors.
template <int32_t Z, bool Toned>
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
  for (int32_t y0 = 0; y0 <= lastY; y0 += Z) {
    const uint32_t* src = capture.Row(y0 >> S);
    uint32_t* first = output.Row(y0);
    for (int32_t c0 = 0; c0 < used; c0 += kChunk) {
      const int32_t c1 = std::min(used, c0 + kChunk);
      const uint32_t* from = src + c0;
      if (vectorTone) {
        k.toneRow(from, toned, c1 - c0, &args);
        from = toned;
      }
      uint32_t* d = first + static_cast<ptrdiff_t>(c0) * Z;
      const int32_t full = std::min(c1, whole);
      for (int32_t sx = c0; sx < full; ++sx, d += Z) {
        const uint32_t v = from[sx - c0];
        const uint32_t w = Toned && !vectorTone ? tone(v) : v;
        for (int32_t i = 0; i < Z; ++i) d[i] = w;
      }
      if (rest > 0 && c1 == used) {
        const uint32_t v = from[whole - c0];
        const uint32_t w = Toned && !vectorTone ? tone(v) : v;
        for (int32_t i = 0; i < rest; ++i) d[i] = w;
      }
    }
    const int32_t yEnd = std::min(y0 + Z - 1, lastY);
    for (int32_t y = y0 + 1; y <= yEnd; ++y) std::memcpy(output.Row(y), first, rowBytes);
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
                     int32_t kontrast, const rows::RowKernels& k, TView view) {
  const TToneParams p = PrepareTone(jas, kontrast);
  ToneTable tone;
  if (p.Active && !k.toneRow) BuildToneTable(p, tone);
  const rows::ToneArgs args = ToneArgsFor(p);
  const bool four = ZoomShift(zoom) == 2;
  if (view != TView::Normal) {
    const rows::ViewArgs va = ViewArgsFor(PrepareView(view));
    four ? NearestViewedBlocks<4>(capture, output, p.Active, tone, k, args, va)
         : NearestViewedBlocks<16>(capture, output, p.Active, tone, k, args, va);
    return;
  }
  if (four) {
    p.Active ? NearestBlocks<4, true>(capture, output, tone, k, args)
             : NearestBlocks<4, false>(capture, output, tone, k, args);
  } else {
    p.Active ? NearestBlocks<16, true>(capture, output, tone, k, args)
             : NearestBlocks<16, false>(capture, output, tone, k, args);
  }
}

}  // namespace vizo
