#include <algorithm>
#include <cstring>

#include "image/Rounding.h"
#include "image/ToneTable.h"
#include "image/Zoom.h"
#include "image/ZoomFast.h"

namespace vizo {
namespace {

// Output columns per tile: two horizontal rows of a tile (32 KiB) stay in the
// first-level cache and on the stack, whatever the window's width.
constexpr int32_t kTile = 2048;
// The horizontal step writes whole blocks (up to 15 pixels past the tile's
// last column; AVX2 whole groups of 16 pixels, which its layout of 6 bytes a
// pixel keeps within the same space), the vertical step reads whole vectors
// (up to 7) or the same groups.
constexpr int32_t kSlack = 16;

}  // namespace

void ZoomResampledFast(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                       int32_t kontrast, const rows::RowKernels& k, TView view, int32_t first,
                       int32_t last, int32_t left, int32_t right) {
  const int s = ZoomShift(zoom);
  const int32_t lastX = std::min(output.Width() - 2 * zoom, right);
  const int32_t lastY = std::min(output.Height() - 2 * zoom, last);
  first = std::max(first, 0);
  // The horizontal step starts at a block's first pixel.
  const int32_t firstX = std::max(left, 0) >> s << s;
  if (lastX < firstX || lastY < first) return;
  const TToneParams p = PrepareTone(jas, kontrast);
  ToneTable tone;
  if (p.Active && !k.fusedTone) BuildToneTable(p, tone);
  const rows::ToneArgs args = ToneArgsFor(p);
  const rows::ToneArgs* fused = p.Active && k.fusedTone ? &args : nullptr;
  const bool viewed = view != TView::Normal;
  const rows::ViewArgs va = viewed ? ViewArgsFor(PrepareView(view)) : rows::ViewArgs{};
  // The vertical step views its rows itself, except after a tone by table.
  const rows::ViewArgs* fusedView = viewed && (k.fusedTone || !p.Active) ? &va : nullptr;
  // The same weights as the reference, from the same formula.
  const float r = 1.0f / static_cast<float>(zoom);
  uint16_t weight[16] = {};
  for (int32_t i = 0; i < zoom; ++i) {
    weight[i] = static_cast<uint16_t>(RoundHalfEven(255.0 * (static_cast<double>(r) * i - (i >> s))));
  }

  // Capture row sy lives in ring[sy & 1]; output row y needs rows sy and sy + 1.
  // Left unset: both rows a block reads are written first, and the vertical
  // step reads no further than the horizontal one wrote (zoom output pixels
  // for every block of the tile, whole groups in AVX2, and zoom is a
  // multiple of the four pixels an SSE2 read takes).
  alignas(64) uint16_t ring[2][(kTile + kSlack) * 4];
  for (int32_t x0 = firstX; x0 <= lastX; x0 += kTile) {
    const int32_t n = std::min(kTile, lastX + 1 - x0);
    const int32_t sxFirst = x0 >> s, sxLast = (x0 + n - 1) >> s;
    int32_t held[2] = {-1, -1};
    // The rows of a block share their two horizontal rows, so the kernel
    // reads them once for all of its rows.
    for (int32_t y0 = first >> s << s; y0 <= lastY; y0 += zoom) {
      const int32_t sy = y0 >> s;
      for (int32_t row = sy; row <= sy + 1; ++row) {
        if (held[row & 1] != row) {
          k.horizontal(capture.Row(row), sxFirst, sxLast, zoom, weight, ring[row & 1]);
          held[row & 1] = row;
        }
      }
      // A block cut by first or last keeps its own weights for the rows left.
      const int32_t skip = std::max(first - y0, 0);
      const int32_t rows = std::min(zoom, lastY + 1 - y0) - skip;
      uint32_t* dst[16];
      for (int32_t r = 0; r < rows; ++r) dst[r] = output.Row(y0 + skip + r) + x0;
      k.verticalBlock(ring[sy & 1], ring[(sy + 1) & 1], weight + skip, rows, dst, n, fused, fusedView);
      if (p.Active && !k.fusedTone) {
        for (int32_t r = 0; r < rows; ++r) ToneRow(tone, dst[r], n);
      }
      // The view over the rows just toned, while they are still in the cache.
      if (viewed && !fusedView) {
        for (int32_t r = 0; r < rows; ++r) k.viewRow(dst[r], n, &va);
      }
    }
  }
}

}  // namespace vizo
