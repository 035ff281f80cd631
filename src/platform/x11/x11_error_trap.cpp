// The error trap around requests that a server may refuse.
#include "platform/x11/x11_error_trap.h"

#include <cassert>

namespace vizo::platform::x11 {

ErrorTrap::ErrorTrap(Display* display) : display_(display), first_(NextRequest(display)) {
  assert(current_ == nullptr);
  current_ = this;
  previous_ = XSetErrorHandler(&ErrorTrap::Handle);
}

ErrorTrap::~ErrorTrap() {
  XSetErrorHandler(previous_);
  current_ = nullptr;
}

int ErrorTrap::Handle(Display* display, XErrorEvent* error) {
  ErrorTrap* trap = current_;
  if (trap && display == trap->display_ && error->serial >= trap->first_) {
    if (trap->code_ == 0) trap->code_ = error->error_code;
    return 0;
  }
  return trap && trap->previous_ ? trap->previous_(display, error) : 0;
}

}  // namespace vizo::platform::x11
