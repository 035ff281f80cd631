// One frame of the real engine on the headless platform.
#pragma once

#include <memory>
#include <optional>

#include "app/frame/Options.h"
#include "image/Dib.h"
#include "platform/headless/Headless.h"

namespace vizo::app {

// Runs steps 3 to 9 of the frame tick once, with the window running, on fresh
// zero-filled buffers sized for the options' client area and zoom, and returns
// the whole output buffer, (W + 2z) x (H + 2z). Throws std::bad_alloc when the
// buffers cannot be had.
std::unique_ptr<TDIB> RenderFrame(const FrameOptions& options, platform::Picture screen,
                                  std::optional<platform::HeadlessCursor> cursor);

}  // namespace vizo::app
