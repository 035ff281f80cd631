#include "forms/DXTimer.h"

#include <algorithm>

#include "forms/Application.h"

namespace vizo::forms {

namespace {

// n * 1000 / ms to the nearest integer, halves to even.
int RateHalfEven(uint64_t n, uint64_t ms) {
  const uint64_t num = n * 1000;
  uint64_t q = num / ms;
  const uint64_t r2 = 2 * (num % ms);
  if (r2 > ms || (r2 == ms && (q & 1))) ++q;
  return static_cast<int>(q);
}

}  // namespace

TDXTimer::TDXTimer(TComponent* AOwner) : TComponent(AOwner) { SetEnabled(true); }

TDXTimer::~TDXTimer() {
  if (Application) Application->RemoveIdleDriver(this);
}

void TDXTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    oldTime_ = TheApplication().Platform().MilliSeconds();
    windowStart_ = oldTime_;
    frames_ = 0;
    TheApplication().AddIdleDriver(this);
    TheApplication().Platform().WakeLoop();
  } else {
    TheApplication().RemoveIdleDriver(this);
  }
}

void TDXTimer::SetActiveOnly(bool activeOnly) {
  if (activeOnly == activeOnly_) return;
  activeOnly_ = activeOnly;
  if (enabled_ && !activeOnly_) TheApplication().Platform().WakeLoop();
}

bool TDXTimer::Idle(bool& done, uint32_t& waitMs) {
  if (!enabled_) return false;
  if (activeOnly_ && !TheApplication().Active()) return false;
  done = false;  // keep polling while the queue stays empty
  const uint32_t now = TheApplication().Platform().MilliSeconds();
  const uint32_t elapsed = now - oldTime_;  // modulo 2^32
  const auto interval = static_cast<uint32_t>(interval_);
  if (elapsed < interval) {
    waitMs = std::min(waitMs, interval - elapsed);
    return false;
  }
  // The handler below may take a while: the wait is asked for after it.
  waitMs = 0;
  uint32_t lag = elapsed / (interval == 0 ? 1 : interval);
  if (lag < 1) lag = 1;
  oldTime_ = now;
  ++frames_;
  const uint32_t windowMs = now - windowStart_;
  if (windowMs >= 1000) {
    fps_ = RateHalfEven(frames_, windowMs);
    frames_ = 0;
    windowStart_ = now;
  }
  if (OnTimer) OnTimer(this, lag > INT32_MAX ? INT32_MAX : static_cast<int>(lag));
  return true;
}

void TDXTimer::Wait(uint32_t& waitMs) const {
  if (!enabled_ || (activeOnly_ && !TheApplication().Active())) return;
  const uint32_t elapsed = TheApplication().Platform().MilliSeconds() - oldTime_;
  const auto interval = static_cast<uint32_t>(interval_);
  waitMs = std::min(waitMs, elapsed < interval ? interval - elapsed : 0);
}

}  // namespace vizo::forms
