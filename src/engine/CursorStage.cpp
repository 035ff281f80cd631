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
  // Each way of drawing has its own scratches; the drawing kept in them is
  // of the cursor with this serial, drawn that way.
  enum Into { kNone, kScratch, kWhole, kMasked };
  const uint64_t serial = cursor->Serial();
  const auto drawn = [&](Into into) { return serial != 0 && extra.drawnSerial == serial && extra.drawnInto == into; };
  const auto keep = [&](Into into) {
    extra.drawnSerial = serial;
    extra.drawnInto = into;
  };
  if (!masks && CursorFitsScratch(size, hot)) {
    if (!drawn(kScratch)) {
      keep(kNone);
      FillCursorScratch(scratch);
      const TPoint at = CursorDrawOrigin(scratch, hot.X, hot.Y);
      cursor->Draw(scratch, at.X, at.Y);
      keep(kScratch);
    }
    cursor.reset();  // the system's bitmaps for it go now, within the tick
    BlendCursorScratch(scratch, capture, P, M, centred);
    return;
  }
  if (size.Width <= 0 || size.Height <= 0) size = {kCursorScratchSize, kCursorScratchSize};
  size = {std::min(size.Width, kLargestCursor), std::min(size.Height, kLargestCursor)};
  const TPoint at = CursorLanding(capture, hot, P, M, centred);
  if (!masks) {
    if (!drawn(kWhole)) {
      keep(kNone);
      TDIB& whole = Sized(extra.whole, size);
      if (whole.Empty()) return;
      FillCursorScratch(whole);
      cursor->Draw(whole, 0, 0);
      keep(kWhole);
    }
    cursor.reset();
    BlendCursorAt(*extra.whole, capture, at);
    return;
  }
  if (!drawn(kMasked)) {
    keep(kNone);
    TDIB& whole = Sized(extra.whole, size);
    if (whole.Empty()) return;
    TDIB& onWhite = Sized(extra.onWhite, size);
    if (onWhite.Empty()) return;
    Fill(whole, 0x00);
    Fill(onWhite, 0xFF);
    cursor->Draw(whole, 0, 0);
    cursor->Draw(onWhite, 0, 0);
    keep(kMasked);
  }
  cursor.reset();
  BlendMaskedCursorAt(*extra.whole, *extra.onWhite, capture, at);
}

}  // namespace vizo::engine
