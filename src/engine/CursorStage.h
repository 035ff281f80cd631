// The cursor overlay's drawing: which scratch the cursor goes into and how its
// pixels are blended into the capture.
#pragma once

#include <cstdint>
#include <memory>

#include "image/Dib.h"
#include "platform/Platform.h"

namespace vizo::engine {

// Scratches for the cursors that the 64 x 64 one does not serve (larger
// ones, mask-drawn ones), made when the first such cursor comes.
struct CursorScratches {
  std::unique_ptr<TDIB> whole;
  std::unique_ptr<TDIB> onWhite;
  // The cursor whose drawing the scratches hold (its Serial, 0: none kept),
  // and which of them it went into.
  uint64_t drawnSerial = 0;
  int drawnInto = 0;
};

// Draws the cursor and blends it into the capture. A cursor with alpha that
// fits the 64 x 64 scratch goes there as it always did; any other lands by
// the same rules, uncut, and its transparent and inverting pixels act as on
// the screen. The cursor is released before its pixels are blended. A cursor
// of the Serial drawn last is not drawn again: its drawing is still there.
void OverlayCursor(std::unique_ptr<platform::CursorImage> cursor, TDIB& scratch, CursorScratches& extra,
                   TDIB& capture, TPoint P, TPoint M, bool centred);

}  // namespace vizo::engine
