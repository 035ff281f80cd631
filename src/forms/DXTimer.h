// The idle-time driver: while enabled it is the application's idle handler,
// keeps the loop polling, and raises OnTimer at most once per Interval ms
// of the millisecond clock.
#pragma once

#include "forms/Component.h"

namespace vizo::forms {

using TDXTimerEvent = std::function<void(TObject* Sender, int LagCount)>;

class TDXTimer : public TComponent {
 public:
  // Enabled, ActiveOnly, 1000 ms.
  explicit TDXTimer(TComponent* AOwner);
  ~TDXTimer() override;

  bool Enabled() const { return enabled_; }
  // Setting the value it has does nothing. Enabling restarts its clock: the
  // last event and the start of the rate window become now.
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  // Negative counts as 0; applies from the next idle notification.
  void SetInterval(int ms) { interval_ = ms < 0 ? 0 : ms; }
  // When true, no events while the application is not the active one.
  bool ActiveOnly() const { return activeOnly_; }
  void SetActiveOnly(bool activeOnly);
  // Events per second over the last closed window of at least 1000 ms,
  // halves to even; 0 until the first window has closed.
  int FramesPerSecond() const { return fps_; }

  // LagCount: whole intervals since the previous event, at least 1.
  TDXTimerEvent OnTimer;

 private:
  friend class TApplication;
  // Keeps the loop polling; lowers waitMs to the time until the next event is
  // due (0 once it is). Whether the event ran.
  bool Idle(bool& done, uint32_t& waitMs);
  // Lowers waitMs to the time until the next event is due, firing nothing.
  void Wait(uint32_t& waitMs) const;

  bool enabled_ = false;
  bool activeOnly_ = true;
  int interval_ = 1000;
  int fps_ = 0;
  uint32_t oldTime_ = 0;
  uint32_t windowStart_ = 0;
  uint32_t frames_ = 0;
};

}  // namespace vizo::forms
