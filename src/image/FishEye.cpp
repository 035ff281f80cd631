#include "image/FishEye.h"

#include <algorithm>
#include <cmath>

#include "image/Bilinear.h"
#include "image/Rounding.h"
#include "image/Tone.h"

namespace vizo {

LensGeometry LensFor(int32_t outputW, int32_t outputH) {
  LensGeometry g;
  g.cx = static_cast<float>(outputW) * 0.5f;
  g.cy = static_cast<float>(outputH) * 0.5f;
  const double cx = g.cx, cy = g.cy;
  g.k = static_cast<float>(0.97 / std::sqrt(cx * cx + cy * cy));
  return g;
}

LensSample SampleLens(const LensGeometry& lens, int32_t x, int32_t y) {
  return SampleLensAt(lens, LensAxisAt(lens.cx, x), LensAxisAt(lens.cy, y));
}

void FishEyeScalar(const TDIB& capture, TDIB& output, int32_t zoom, bool resample, int32_t jas,
                   int32_t kontrast, TView view) {
  if (zoom != 4) return;
  const int32_t w = output.Width(), h = output.Height();
  const int32_t cw = capture.Width(), ch = capture.Height();
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return;
  const LensGeometry lens = LensFor(w, h);
  const TToneParams tone = PrepareTone(jas, kontrast);
  const TViewParams colours = PrepareView(view);
  const auto col = [cw](int32_t i) { return std::clamp(i, 0, cw - 1); };
  const auto row = [ch](int32_t i) { return std::clamp(i, 0, ch - 1); };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* dst = output.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const LensSample p = SampleLens(lens, x, y);
      uint32_t word;
      if (resample) {
        const uint32_t* top = capture.Row(row(p.sy));
        const uint32_t* bottom = capture.Row(row(p.sy + 1));
        const int32_t x0 = col(p.sx), x1 = col(p.sx + 1);
        word = BlendBilinear(top[x0], top[x1], bottom[x0], bottom[x1], static_cast<uint32_t>(p.wx),
                             static_cast<uint32_t>(p.wy));
      } else {
        word = capture.Row(row(p.sy))[col(p.sx)];
      }
      if (tone.Active) word = ApplyTone(tone, word);
      if (colours.Active) word = ApplyView(colours, word);
      dst[x] = word;
    }
  }
}

}  // namespace vizo
