// The frozen picture: captures kept by the live frames, stepped through and
// enlarged again with whatever the window is set to now.
#include <algorithm>
#include <cstring>

#include "engine/Magnifier.h"
#include "util/Int32.h"

namespace vizo::engine {

void TMagnifier::Freeze() {
  frozen_ = true;
  shown_ = 0;
}

void TMagnifier::Unfreeze() {
  frozen_ = false;
  shown_ = 0;
  // A zoom or size changed while frozen: the ring takes the new size now.
  if (FScreenDib && (FScreenDib->Width() != ring_.Width() || FScreenDib->Height() != ring_.Height())) {
    ring_.Resize(FScreenDib->Width(), FScreenDib->Height());
  }
}

int32_t TMagnifier::StepFrozen(int32_t delta) {
  const int32_t last = std::max(ring_.Count() - 1, 0);
  shown_ = std::clamp<int64_t>(int64_t{shown_} + delta, 0, last);
  return shown_;
}

void TMagnifier::ProduceFrozenFrame() {
  const CaptureRing::Frame f = ring_.At(shown_);
  const bool roko = host_.Checked(Switch::ROko);
  TPoint P = f.pixels ? f.pointer : lastPointer_;
  const TPoint unshifted = P;
  if (!roko && FZoom == 4) P.X = Saturate32(int64_t{P.X} + 1);
  const TPoint M = CaptureCentre(P);
  if (f.pixels) {
    // The kept capture's pixels where the capture of the current size
    // overlaps it, black beyond, as the screen copy leaves what is off the display.
    const int32_t w = FScreenDib->Width(), h = FScreenDib->Height();
    const int64_t ox = int64_t{M.X} - w / 2 - f.origin.X, oy = int64_t{M.Y} - h / 2 - f.origin.Y;
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = FScreenDib->Row(y);
      std::fill(row, row + w, 0u);
      const int64_t sy = oy + y;
      if (sy < 0 || sy >= f.height) continue;
      const int64_t x0 = std::max<int64_t>(0, -ox), x1 = std::min<int64_t>(w, f.width - ox);
      if (x0 < x1) {
        std::memcpy(row + x0, f.pixels + sy * f.width + ox + x0, 4 * static_cast<size_t>(x1 - x0));
      }
    }
    pointerPixel_ = f.pointerPixel;
    captureOrigin_ = {M.X - w / 2, M.Y - h / 2};
  }
  FinishFrame(unshifted, P, M, roko);
}

}  // namespace vizo::engine
