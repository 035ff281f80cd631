#include <algorithm>
#include <cstring>

#include "image/ToneTable.h"
#include "image/Zoom.h"
#include "image/ZoomFast.h"

namespace vizo {
namespace {

// The factor as a template argument, so the block fill is a fixed-length loop.
template <int32_t Z, bool Toned>
void NearestBlocks(const TDIB& capture, TDIB& output, const ToneTable& tone) {
  constexpr int S = Z == 4 ? 2 : 4;
  const int32_t lastX = output.Width() - 2 * Z;
  const int32_t lastY = output.Height() - 2 * Z;
  if (lastX < 0 || lastY < 0) return;
  const int32_t n = lastX + 1;
  const int32_t whole = n >> S, rest = n & (Z - 1);
  const size_t rowBytes = static_cast<size_t>(n) * 4;
  for (int32_t y0 = 0; y0 <= lastY; y0 += Z) {
    const uint32_t* src = capture.Row(y0 >> S);
    uint32_t* first = output.Row(y0);
    uint32_t* d = first;
    for (int32_t sx = 0; sx < whole; ++sx, d += Z) {
      const uint32_t w = Toned ? tone(src[sx]) : src[sx];
      for (int32_t i = 0; i < Z; ++i) d[i] = w;
    }
    if (rest > 0) {
      const uint32_t w = Toned ? tone(src[whole]) : src[whole];
      for (int32_t i = 0; i < rest; ++i) d[i] = w;
    }
    const int32_t yEnd = std::min(y0 + Z - 1, lastY);
    for (int32_t y = y0 + 1; y <= yEnd; ++y) std::memcpy(output.Row(y), first, rowBytes);
  }
}

}  // namespace

void ZoomNearestFast(const TDIB& capture, TDIB& output, int32_t zoom, int32_t jas,
                     int32_t kontrast) {
  const TToneParams p = PrepareTone(jas, kontrast);
  ToneTable tone;
  if (p.Active) BuildToneTable(p, tone);
  const bool four = ZoomShift(zoom) == 2;
  if (four) {
    p.Active ? NearestBlocks<4, true>(capture, output, tone)
             : NearestBlocks<4, false>(capture, output, tone);
  } else {
    p.Active ? NearestBlocks<16, true>(capture, output, tone)
             : NearestBlocks<16, false>(capture, output, tone);
  }
}

}  // namespace vizo
