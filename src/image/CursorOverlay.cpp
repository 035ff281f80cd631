#include "image/CursorOverlay.h"

#include <cstring>

#include "util/Int32.h"
#include "util/Vypocty.h"

namespace vizo {

uint32_t BlendHalf(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
    // sum / 2, an odd sum's half rounded to the even neighbour.
    const uint32_t half = sum >> 1;
    out |= (half + (sum & half & 1u)) << shift;
  }
  return out;
}

void FillCursorScratch(TDIB& scratch) {
  if (scratch.Empty()) return;
  std::memset(scratch.PixelBlock(), kCursorFillByte, static_cast<size_t>(scratch.BlockSize()));
}

TPoint CursorDrawOrigin(const TDIB& scratch, int32_t hotX, int32_t hotY) {
  return {Saturate32(int64_t{scratch.Width() / 2} - hotX - 1),
          Saturate32(int64_t{scratch.Height() / 2} - hotY - 1)};
}

void BlendCursorScratch(const TDIB& scratch, TDIB& capture, TPoint P, TPoint M, bool centred) {
  // C++ division truncates toward zero, as the overlay's offsets require (-17 / 2 == -8).
  int64_t offX = (capture.Width() - scratch.Width()) / 2;
  int64_t offY = (capture.Height() - scratch.Height()) / 2;
  if (!centred) {
    offX += int64_t{P.X} - M.X;
    offY += int64_t{P.Y} - M.Y;
  }
  const int32_t lastX = capture.Width() - 1, lastY = capture.Height() - 1;
  for (int32_t i = 0; i < scratch.Width(); ++i) {
    for (int32_t j = 0; j < scratch.Height(); ++j) {
      const uint32_t s = scratch.ReadPixel(i, j);
      if ((s & 0xFF) == kCursorFillByte) continue;
      const int32_t x = Saturate32(offX + i);
      if (!InRange(x, 0, lastX)) continue;
      const int32_t y = Saturate32(offY + j);
      if (!InRange(y, 0, lastY)) continue;
      capture.WritePixel(x, y, BlendHalf(s, capture.ReadPixel(x, y)));
    }
  }
}

}  // namespace vizo
