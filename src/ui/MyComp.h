// The brightness and contrast bars: the framework's scroll bar with a wheel
// step of adjustable sensitivity and direction.
#pragma once

#include <cstdint>

#include "forms/ScrollBar.h"

namespace vizo::ui {

class TScrollBarW : public forms::TScrollBar {
 public:
  explicit TScrollBarW(forms::TComponent* AOwner);
  ~TScrollBarW() override;

  int32_t WheelSens() const { return FWheelSens; }
  // Limited to 0..1000.
  void SetWheelSens(int32_t value);
  bool WheelRevers = false;

  // One wheel movement (120 a notch, positive away from the user). False when
  // the bar takes no wheel input (Min >= Max, sensitivity 0, disabled); true
  // otherwise, also when the position stays. A change goes through OnScroll
  // first, as a thumb drag would, and the bar takes what the handler leaves.
  bool DoWheel(int32_t WheelDelta);

  // Records the bar as the wheel's target, then raises OnMouseMove.
  void MouseMove(forms::TShiftState Shift, int X, int Y) override;

 private:
  int32_t FWheelSens = 50;
};

// The control over which the mouse last moved, as the bars and the main window
// record it; null at start. Not owning.
extern forms::TWinControl* WheelTarget;

}  // namespace vizo::ui
