// What the output was last enlarged from, so that a frame whose capture has
// changed in a few places, or not at all, or only moved with the pointer,
// rewrites only the output made from what is new: at a large window most
// frames then write next to nothing, and the picture is the same bits a whole
// pass gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/Dib.h"
#include "image/View.h"

namespace vizo::engine {

class FrameReuse {
 public:
  // Everything the pass depends on besides the capture's pixels.
  struct Pass {
    const uint8_t* output = nullptr;  // the output's memory (TDIB::Memory)
    int32_t outputW = 0, outputH = 0;
    int32_t captureW = 0, captureH = 0;
    int32_t zoom = 0, jas = 0, kontrast = 0;
    TView view = TView::Normal;
    int32_t kind = 0;  // which pass: the caller's own numbers
    friend bool operator==(const Pass&, const Pass&) = default;
  };

  // Columns first..last of a capture row; none while first > last.
  struct Span {
    int32_t first = 0, last = -1;
    bool Empty() const { return first > last; }
    friend bool operator==(const Span&, const Span&) = default;
  };

  struct Changes {
    // How far the capture's origin moved from the kept capture's, in its
    // pixels: capture pixel (x, y) shows what kept pixel (x + X, y + Y) did.
    TPoint shift;
    // Per capture row, the columns that differ from the kept pixels at the
    // same place on the screen: the whole row where the kept capture held no
    // such row. Columns it held no pixels for (shift.X of them at one side)
    // are not counted: the output's own edge is made again for them.
    std::vector<Span> rows;
    bool None() const {
      return shift == TPoint{} && std::all_of(rows.begin(), rows.end(), [](const Span& s) { return s.Empty(); });
    }
  };

  // Compares the capture, taken at origin, with the one the output was last
  // made from by the same pass. With follow (the output can slide along) the
  // pixels are compared where they lie on the screen; without it, where they
  // lie in the capture (shift 0). False, with no changes, when the output
  // holds anything else: the whole pass is due. Either way the capture is
  // kept for the next frame, and the output counts as made from it (Forget if
  // the pass then fails).
  bool Compare(const TDIB& capture, TPoint origin, const Pass& pass, bool follow, Changes& changes);
  // The output no longer holds what the last pass left.
  void Forget() { valid_ = false; }

 private:
  std::vector<uint32_t> kept_;  // on the heap: no buffer the system shares
  TPoint origin_;
  Pass pass_;
  bool valid_ = false;
};

// The output rectangles a pass of this zoom must write again, once the output
// has slid along with the changes' shift (zoom output pixels a capture pixel),
// as inclusive rect(top, bottom, left, right) calls: the rows and columns the
// old output did not hold, and the blocks that read changed capture pixels
// (output block (x, y) reads capture pixels x..x + 1 of rows y..y + 1).
// lastX and lastY are the last column and row the pass writes.
template <typename Rect>
void ChangedOutput(const FrameReuse::Changes& changes, int32_t zoom, int32_t lastX, int32_t lastY, Rect rect) {
  const int64_t ox = int64_t{zoom} * changes.shift.X, oy = int64_t{zoom} * changes.shift.Y;
  const auto clip = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -1, INT32_MAX)); };
  // What the slid output holds from the old one: rows top..bottom, columns left..right.
  const int32_t top = clip(std::max<int64_t>(0, -oy)), bottom = clip(std::min<int64_t>(lastY, lastY - oy));
  const int32_t left = clip(std::max<int64_t>(0, -ox)), right = clip(std::min<int64_t>(lastX, lastX - ox));
  if (top > bottom || left > right) {
    rect(0, lastY, 0, lastX);
    return;
  }
  if (top > 0) rect(0, top - 1, 0, lastX);
  if (bottom < lastY) rect(bottom + 1, lastY, 0, lastX);
  if (left > 0) rect(top, bottom, 0, left - 1);
  if (right < lastX) rect(top, bottom, right + 1, lastX);
  // Block rows with the same span of block columns go as one rectangle.
  const auto rows = static_cast<int32_t>(changes.rows.size());
  int32_t runFirst = 0, runX0 = 0, runX1 = -1;  // output rows from runFirst, columns runX0..runX1
  const auto flush = [&](int32_t end) {
    if (runX0 > runX1) return;
    const int32_t y0 = std::max(runFirst, top);
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(end, bottom));
    if (y0 <= y1) rect(y0, y1, runX0, runX1);
  };
  for (int32_t b = 0; b < rows; ++b) {
    FrameReuse::Span s = changes.rows[static_cast<size_t>(b)];
    if (b + 1 < rows) {
      const FrameReuse::Span& n = changes.rows[static_cast<size_t>(b) + 1];
      if (!n.Empty()) s = s.Empty() ? n : FrameReuse::Span{std::min(s.first, n.first), std::max(s.last, n.last)};
    }
    int32_t x0 = 0, x1 = -1;
    if (!s.Empty()) {
      x0 = static_cast<int32_t>(std::max<int64_t>(int64_t{zoom} * (s.first - 1), left));
      x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{zoom} * s.last + zoom - 1, right));
    }
    if (x0 != runX0 || x1 != runX1) {
      flush(b * zoom - 1);
      runFirst = b * zoom;
      runX0 = x0;
      runX1 = x1;
    }
  }
  flush(rows * zoom - 1);
}

}  // namespace vizo::engine
