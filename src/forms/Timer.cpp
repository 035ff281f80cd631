/*
 * Ties a component to a system timer through an id from the application; changes to the state or
 * interval go through UpdateTimer, which stops the timer and starts it afresh if needed.
 */
#include "forms/Timer.h"

#include "forms/Application.h"

namespace vizo::forms {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  id_ = TheApplication().AddTimer(this);
  try {
    UpdateTimer();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the id is given back here.
    TheApplication().RemoveTimer(id_);
    throw;
  }
}

TTimer::~TTimer() {
  // The application object may already be gone.
  if (Application) {
    Application->Platform().KillTimer(id_);
    Application->RemoveTimer(id_);
  }
}

void TTimer::UpdateTimer() {
  platform::Platform& p = TheApplication().Platform();
  p.KillTimer(id_);
  if (!enabled_ || interval_ == 0) return;
  if (!p.SetTimer(id_, interval_)) {
    // Reading true while silent would hide the failure from the caller's state.
    enabled_ = false;
    throw EOutOfResources("Not enough timers available");
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

}  // namespace vizo::forms
