#include "image/Zoom.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "image/Bilinear.h"
#include "image/Grid.h"
#include "image/RowKernels.h"
#include "image/Rounding.h"
#include "image/Tone.h"
#include "image/ZoomFast.h"

namespace vizo {
namespace {

void AssertGeometry([[maybe_unused]] const TDIB& capture, [[maybe_unused]] const TDIB& output,
                    [[maybe_unused]] int32_t zoom) {
  assert(zoom == 4 || zoom == 16);
  assert(output.Empty() || (capture.Width() == output.Width() / zoom &&
                            capture.Height() == output.Height() / zoom));
}

// Output rows first..last of the reference.
void ResampledScalarRows(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                         TView view, int32_t first, int32_t last, int32_t left = 0,
                         int32_t right = INT32_MAX) {
  AssertGeometry(capture, output, zoom);
  const int s = ZoomShift(zoom);
  const TToneParams tone = PrepareTone(jas, kontrast);
  const TViewParams colours = PrepareView(view);
  const float r = 1.0f / static_cast<float>(zoom);
  // r * x - (x >> s) is exactly (x mod zoom) / zoom, so one weight per position.
  std::array<uint32_t, 16> weight{};
  for (int32_t i = 0; i < zoom && i < 16; ++i) {
    weight[i] = static_cast<uint32_t>(RoundHalfEven(255.0 * (static_cast<double>(r) * i - (i >> s))));
  }
  const int32_t mask = zoom - 1;
  const int32_t lastX = std::min(output.Width() - 2 * zoom, right);
  const int32_t lastY = std::min(output.Height() - 2 * zoom, last);
  const int32_t firstX = std::max(left, 0) >> s << s;
  for (int32_t y = std::max(first, 0); y <= lastY; ++y) {
    const int32_t sy = y >> s;
    const uint32_t* top = capture.Row(sy);
    const uint32_t* bottom = capture.Row(sy + 1);
    const uint32_t wy = weight[y & mask];
    uint32_t* dst = output.Row(y);
    for (int32_t x = firstX; x <= lastX; ++x) {
      const int32_t sx = x >> s;
      uint32_t word = BlendBilinear(top[sx], top[sx + 1], bottom[sx], bottom[sx + 1], weight[x & mask], wy);
      if (tone.Active) word = ApplyTone(tone, word);
      if (colours.Active) word = ApplyView(colours, word);
      dst[x] = word;
    }
  }
}

}  // namespace

void ZoomNearest(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                 TView view) {
  const rows::RowKernels* k = rows::Active();
  if (k && (zoom == 4 || zoom == 16)) {
    AssertGeometry(capture, output, zoom);
    ZoomNearestFast(capture, output, zoom, jas, kontrast, *k, view);
  } else {
    ZoomNearestScalar(capture, output, zoom, jas, kontrast, view);
  }
}

void ZoomNearestGrid(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                     TView view) {
  const rows::RowKernels* k = rows::Active();
  if (k && (zoom == 4 || zoom == 16)) {
    AssertGeometry(capture, output, zoom);
    ZoomNearestFast(capture, output, zoom, jas, kontrast, *k, view, true);
  } else {
    ZoomNearestGridScalar(capture, output, zoom, jas, kontrast, view);
  }
}

void ZoomNearestGridScalar(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                           TView view) {
  ZoomNearestScalar(capture, output, zoom, jas, kontrast, view);
  DrawPixelGridScalar(output, zoom);
}

void ZoomResampled(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                   TView view) {
  ZoomResampledRect(capture, output, zoom, jas, kontrast, view, 0, INT32_MAX, 0, INT32_MAX);
}

void ZoomResampledRect(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast,
                       TView view, int32_t first, int32_t last, int32_t left, int32_t right) {
  const rows::RowKernels* k = rows::Active();
  if (k && (zoom == 4 || zoom == 16)) {
    AssertGeometry(capture, output, zoom);
    ZoomResampledFast(capture, output, zoom, jas, kontrast, *k, view, first, last, left, right);
  } else {
    ResampledScalarRows(capture, output, zoom, jas, kontrast, view, first, last, left, right);
  }
}

void ZoomNearestScalar(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                       int32_t kontrast, TView view) {
  AssertGeometry(capture, output, zoom);
  const int s = ZoomShift(zoom);
  const TToneParams tone = PrepareTone(jas, kontrast);
  const TViewParams colours = PrepareView(view);
  const int32_t lastX = output.Width() - 2 * zoom;
  const int32_t lastY = output.Height() - 2 * zoom;
  for (int32_t y = 0; y <= lastY; ++y) {
    const uint32_t* src = capture.Row(y >> s);
    uint32_t* dst = output.Row(y);
    for (int32_t x = 0; x <= lastX; ++x) {
      uint32_t word = src[x >> s];
      if (tone.Active) word = ApplyTone(tone, word);
      if (colours.Active) word = ApplyView(colours, word);
      dst[x] = word;
    }
  }
}

void ZoomNearestRect(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas, int32_t kontrast, TView view,
                     bool grid, int32_t first, int32_t last, int32_t left, int32_t right) {
  AssertGeometry(capture, output, zoom);
  const int s = ZoomShift(zoom);
  const TToneParams tone = PrepareTone(jas, kontrast);
  const TViewParams colours = PrepareView(view);
  const int32_t mask = zoom - 1;
  const int32_t firstX = std::max(left, 0), lastX = std::min(output.Width() - 2 * zoom, right);
  const int32_t firstY = std::max(first, 0), lastY = std::min(output.Height() - 2 * zoom, last);
  if (lastX < firstX || lastY < firstY) return;
  // Each capture pixel toned once per row of blocks, each stretch of a row
  // expanded once, as the block's plain rows and its grid line, and copied to
  // the block's other rows.
  constexpr int32_t kSpan = 512;
  uint32_t words[kSpan / 4 + 2];
  uint32_t plain[kSpan];
  uint32_t line[kSpan];
  for (int32_t y0 = firstY >> s << s; y0 <= lastY; y0 += zoom) {
    const uint32_t* src = capture.Row(y0 >> s);
    const int32_t ya = std::max(y0, firstY), yb = std::min(y0 + mask, lastY);
    for (int32_t x0 = firstX; x0 <= lastX; x0 += kSpan) {
      const int32_t n = std::min(kSpan, lastX + 1 - x0);
      const int32_t sx0 = x0 >> s, sx1 = (x0 + n - 1) >> s;
      for (int32_t sx = sx0; sx <= sx1; ++sx) {
        uint32_t word = src[sx];
        if (tone.Active) word = ApplyTone(tone, word);
        if (colours.Active) word = ApplyView(colours, word);
        words[sx - sx0] = word;
      }
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        const uint32_t word = words[(x >> s) - sx0];
        plain[i] = grid && (x & mask) == mask ? GridColour(word) : word;
        if (grid) line[i] = GridColour(word);
      }
      for (int32_t y = ya; y <= yb; ++y) {
        const uint32_t* from = grid && (y & mask) == mask ? line : plain;
        std::memcpy(output.Row(y) + x0, from, 4 * static_cast<size_t>(n));
      }
    }
  }
}

void ZoomResampledScalar(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                         int32_t kontrast, TView view) {
  ResampledScalarRows(capture, output, zoom, jas, kontrast, view, 0, INT32_MAX);
}

}  // namespace vizo
