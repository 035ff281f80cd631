#include "ui/MyComp.h"

#include "ui/WheelStep.h"

namespace vizo::ui {

forms::TWinControl* WheelTarget = nullptr;

TScrollBarW::TScrollBarW(forms::TComponent* AOwner) : TScrollBar(AOwner) { FWheelSens = 50; }

TScrollBarW::~TScrollBarW() {
  if (WheelTarget == this) WheelTarget = nullptr;
}

void TScrollBarW::SetWheelSens(int32_t value) {
  FWheelSens = value < 0 ? 0 : value > 1000 ? 1000 : value;
}

bool TScrollBarW::DoWheel(int32_t WheelDelta) {
  if (Min() >= Max()) return false;
  if (FWheelSens == 0) return false;
  if (!Enabled()) return false;  // a hidden bar still takes the wheel
  int64_t wanted = int64_t{Position()} + WheelStep(WheelDelta, WheelRevers, FWheelSens, Min(), Max());
  if (wanted > Max()) {
    wanted = Max();
  } else if (wanted < Min()) {
    wanted = Min();
  }
  int next = static_cast<int>(wanted);
  if (next == Position()) return true;
  Scroll(forms::scTrack, next);
  SetPosition(next);
  return true;
}

void TScrollBarW::MouseMove(forms::TShiftState Shift, int X, int Y) {
  WheelTarget = this;
  TScrollBar::MouseMove(Shift, X, Y);
}

}  // namespace vizo::ui
