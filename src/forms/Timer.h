// The window-system timer: each expiry makes one timer message pending,
// missed expiries fold into one event, and the message is taken only when
// no other message waits.
#pragma once

#include "forms/Component.h"

namespace vizo::forms {

class TTimer : public TComponent {
 public:
  // Enabled, 1000 ms, running at once.
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  // Setting the value it has does nothing. Enabling fails with
  // EOutOfResources when the system has no timer left; the timer then stays
  // disabled.
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  // Restarts a running timer; 0 stops it.
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;

 protected:
  virtual void Timer();

 private:
  friend class TApplication;
  void Fire() { Timer(); }
  void UpdateTimer();

  uint32_t id_ = 0;
  bool enabled_ = true;
  unsigned interval_ = 1000;
};

}  // namespace vizo::forms
