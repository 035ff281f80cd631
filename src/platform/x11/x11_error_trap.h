// The X errors of a stretch of requests, caught instead of ending the process;
// private to src/platform/x11.
#pragma once

#include <X11/Xlib.h>

namespace vizo::platform::x11 {

// Catches the X errors of the requests made while it lives, instead of the
// default handler ending the process. Requests with a reply report their
// error before the reply returns; a request without one needs an XSync inside
// the trap. Errors of requests made before the trap go on to the previous
// handler. Not nested.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool Failed() const { return code_ != 0; }

 private:
  static int Handle(Display* display, XErrorEvent* error);

  static inline ErrorTrap* current_ = nullptr;
  Display* display_;
  unsigned long first_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
  int code_ = 0;
};

}  // namespace vizo::platform::x11
