// A failure that ends a vizo-frame run. The message is one line, without the
// program's name, and names the file or option at fault.
#pragma once

#include <stdexcept>

namespace vizo::app {

class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vizo::app
