// The end of the message loop's bounded wait where Qt's loop is glib's: a
// source of glib's default context that is due at a moment of the monotonic
// clock, to the nanosecond, and the context's poll ending its wait there.
// Kept apart from the Qt headers (glib's and Qt's macros do not mix).
#pragma once

#include <cstdint>
#include <memory>

namespace vizo::platform {

// CLOCK_MONOTONIC in nanoseconds: the clock of the loop's waits.
int64_t MonotonicNs();

class GlibWake {
 public:
  // Null when there is one already.
  static std::unique_ptr<GlibWake> Install();
  ~GlibWake();
  GlibWake(const GlibWake&) = delete;
  GlibWake& operator=(const GlibWake&) = delete;

  // The next wait of the loop ends at this moment (CLOCK_MONOTONIC, in
  // nanoseconds), or at once when it has passed; the source then runs once.
  void ArmAt(int64_t ns);
  void Disarm();
  // Whether the source ran since it was armed.
  bool Woken() const { return woken_; }

 private:
  GlibWake() = default;
  struct Source;
  friend struct Source;

  Source* source_ = nullptr;
  int64_t at_ = -1;  // -1: not armed
  bool woken_ = false;
};

}  // namespace vizo::platform
