#include "engine/CursorStage.h"

#include <algorithm>
#include <cstring>

#include "image/CursorOverlay.h"

namespace vizo::engine {

namespace {

TDIB& Sized(std::unique_ptr<TDIB>& scratch, TSize size) {
  if (!scratch) scratch = std::make_unique<TDIB>();
  scratch->SetDimensions(size.Width, size.Height, 32);
  return *scratch;
}

void Fill(TDIB& d, int byte) { std::memset(d.PixelBlock(), byte, static_cast<size_t>(d.BlockSize())); }

}  // namespace

void OverlayCursor(std::unique_ptr<platform::CursorImage> cursor, TDIB& scratch, CursorScratches& extra,
                   TDIB& capture, TPoint P, TPoint M, bool centred) {
  if (!cursor) return;
  const TPoint hot = cursor->Hotspot();
  TSize size = cursor->Size();
  const bool masks = cursor->Monochrome();
  if (!masks && CursorFitsScratch(size, hot)) {
    FillCursorScratch(scratch);
    const TPoint at = CursorDrawOrigin(scratch, hot.X, hot.Y);
    cursor->Draw(scratch, at.X, at.Y);
    cursor.reset();  // the system's bitmaps for it go now, within the tick
    BlendCursorScratch(scratch, capture, P, M, centred);
    return;
  }
  if (size.Width <= 0 || size.Height <= 0) size = {kCursorScratchSize, kCursorScratchSize};
  size = {std::min(size.Width, kLargestCursor), std::min(size.Height, kLargestCursor)};
  const TPoint at = CursorLanding(capture, hot, P, M, centred);
  TDIB& whole = Sized(extra.whole, size);
  if (whole.Empty()) return;
  if (!masks) {
    FillCursorScratch(whole);
    cursor->Draw(whole, 0, 0);
    cursor.reset();
    BlendCursorAt(whole, capture, at);
    return;
  }
  TDIB& onWhite = Sized(extra.onWhite, size);
  if (onWhite.Empty()) return;
  Fill(whole, 0x00);
  Fill(onWhite, 0xFF);
  cursor->Draw(whole, 0, 0);
  cursor->Draw(onWhite, 0, 0);
  cursor.reset();
  BlendMaskedCursorAt(whole, onWhite, capture, at);
}

}  // namespace vizo::engine
