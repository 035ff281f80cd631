#include "image/CursorOverlay.h"

#include <algorithm>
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

namespace {

// Where scratch pixel (0, 0) lands for a scratch of the given width and height.
// C++ division truncates toward zero, as the overlay's offsets require (-17 / 2 == -8).
void Offsets(const TDIB& capture, int32_t scratchW, int32_t scratchH, TPoint P, TPoint M, bool centred,
             int64_t& offX, int64_t& offY) {
  offX = (capture.Width() - scratchW) / 2;
  offY = (capture.Height() - scratchH) / 2;
  if (!centred) {
    offX += int64_t{P.X} - M.X;
    offY += int64_t{P.Y} - M.Y;
  }
}

}  // namespace

void FillCursorScratch(TDIB& scratch) {
  if (scratch.Empty()) return;
  std::memset(scratch.PixelBlock(), kCursorFillByte, static_cast<size_t>(scratch.BlockSize()));
}

TPoint CursorDrawOrigin(const TDIB& scratch, int32_t hotX, int32_t hotY) {
  return {Saturate32(int64_t{scratch.Width() / 2} - hotX - 1),
          Saturate32(int64_t{scratch.Height() / 2} - hotY - 1)};
}

bool CursorFitsScratch(TSize size, TPoint hot) {
  if (size.Width <= 0 || size.Height <= 0) return true;
  const int64_t left = int64_t{kCursorScratchSize / 2} - hot.X - 1;
  const int64_t top = int64_t{kCursorScratchSize / 2} - hot.Y - 1;
  return left >= 0 && top >= 0 && left + size.Width <= kCursorScratchSize &&
         top + size.Height <= kCursorScratchSize;
}

void BlendCursorScratch(const TDIB& scratch, TDIB& capture, TPoint P, TPoint M, bool centred) {
  int64_t offX, offY;
  Offsets(capture, scratch.Width(), scratch.Height(), P, M, centred, offX, offY);
  BlendCursorAt(scratch, capture, {Saturate32(offX), Saturate32(offY)});
}

TPoint CursorLanding(const TDIB& capture, TPoint hot, TPoint P, TPoint M, bool centred) {
  int64_t offX, offY;
  Offsets(capture, kCursorScratchSize, kCursorScratchSize, P, M, centred, offX, offY);
  return {Saturate32(offX + kCursorScratchSize / 2 - hot.X - 1),
          Saturate32(offY + kCursorScratchSize / 2 - hot.Y - 1)};
}

void BlendCursorAt(const TDIB& scratch, TDIB& capture, TPoint at) {
  // Each scratch pixel lands on its own capture pixel, so the order of the
  // blends does not matter: row by row over only the part on the capture,
  // [x0, x1) x [y0, y1) of the scratch, rather than column by column with a
  // range test per pixel.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{at.X}), y0 = std::max<int64_t>(0, -int64_t{at.Y});
  const int64_t x1 = std::min<int64_t>(scratch.Width(), int64_t{capture.Width()} - at.X);
  const int64_t y1 = std::min<int64_t>(scratch.Height(), int64_t{capture.Height()} - at.Y);
  for (int64_t j = y0; j < y1; ++j) {
    const uint32_t* from = scratch.Row(static_cast<int32_t>(j)) + x0;
    uint32_t* to = capture.Row(static_cast<int32_t>(at.Y + j)) + (at.X + x0);
    for (int64_t i = 0, n = x1 - x0; i < n; ++i) {
      const uint32_t s = from[i], c = to[i];
      // BlendHalf four bytes at once: the mean rounded down, then up by one
      // where the sum is odd and that mean is odd (its even neighbour above).
      const uint32_t low = s ^ c;
      const uint32_t mean = (s & c) + ((low >> 1) & 0x7F7F7F7Fu);
      const uint32_t blended = mean + (low & mean & 0x01010101u);
      to[i] = (s & 0xFFu) == kCursorFillByte ? c : blended;
    }
  }
}

void BlendMaskedCursorAt(const TDIB& onBlack, const TDIB& onWhite, TDIB& capture, TPoint at) {
  const int32_t w = std::min(onBlack.Width(), onWhite.Width());
  const int32_t h = std::min(onBlack.Height(), onWhite.Height());
  // Only the part on the capture: [x0, x1) x [y0, y1) of the scratches.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{at.X}), y0 = std::max<int64_t>(0, -int64_t{at.Y});
  const int64_t x1 = std::min<int64_t>(w, int64_t{capture.Width()} - at.X);
  const int64_t y1 = std::min<int64_t>(h, int64_t{capture.Height()} - at.Y);
  for (int64_t j = y0; j < y1; ++j) {
    const uint32_t* black = onBlack.Row(static_cast<int32_t>(j));
    const uint32_t* white = onWhite.Row(static_cast<int32_t>(j));
    uint32_t* row = capture.Row(static_cast<int32_t>(at.Y + j));
    for (int64_t i = x0; i < x1; ++i) {
      const uint32_t b = black[i] & 0x00FFFFFFu, wh = white[i] & 0x00FFFFFFu;
      uint32_t& c = row[at.X + i];
      if (b == wh) {
        c = BlendColors(b, c, 0.5f);
      } else if ((b ^ wh) == 0x00FFFFFFu) {
        c ^= b;  // 0 where the screen shows through
      } else {
        c = BlendColors(b, c, 0.5f);  // neither: taken for colour
      }
    }
  }
}

}  // namespace vizo
