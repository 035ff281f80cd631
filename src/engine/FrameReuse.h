// What the output was last enlarged from, so that a frame whose capture has
// changed in a few rows, or not at all, rewrites only the output rows made from
// those: at a large window most frames of a still screen then write next to
// nothing, and the picture is the same bits a whole pass gives.
#pragma once

#include <cstdint>
#include <vector>

#include "image/Dib.h"
#include "image/View.h"

namespace vizo::engine {

class FrameReuse {
 public:
  // Everything the pass depends on besides the capture's pixels.
  struct Pass {
    const uint8_t* output = nullptr;
    int32_t outputW = 0, outputH = 0;
    int32_t captureW = 0, captureH = 0;
    int32_t zoom = 0, jas = 0, kontrast = 0;
    TView view = TView::Normal;
    friend bool operator==(const Pass&, const Pass&) = default;
  };

  // Compares the capture with the one the output was last made from by the
  // same pass: changed[r] is 1 for each capture row that differs. False, with
  // nothing in changed, when the output holds anything else: the whole pass
  // is due. Either way the capture is kept for the next frame, and the output
  // counts as made from it (Forget if the pass then fails).
  bool Compare(const TDIB& capture, const Pass& pass, std::vector<uint8_t>& changed);
  // The output no longer holds what the last pass left.
  void Forget() { valid_ = false; }

 private:
  std::vector<uint32_t> kept_;  // on the heap: no buffer the system shares
  Pass pass_;
  bool valid_ = false;
};

// The output rows a pass of this zoom must write again for the changed capture
// rows (FrameReuse::Compare), as inclusive spans, calling span(first, last):
// output row y is made from capture rows y / zoom and y / zoom + 1.
template <typename Span>
void ChangedOutputRows(const std::vector<uint8_t>& changed, int32_t zoom, Span span) {
  const auto rows = static_cast<int32_t>(changed.size());
  int32_t start = -1;
  for (int32_t b = 0; b < rows; ++b) {
    const bool dirty = changed[b] || (b + 1 < rows && changed[b + 1]);
    if (dirty && start < 0) start = b;
    if (!dirty && start >= 0) {
      span(start * zoom, b * zoom - 1);
      start = -1;
    }
  }
  if (start >= 0) span(start * zoom, rows * zoom - 1);
}

}  // namespace vizo::engine
