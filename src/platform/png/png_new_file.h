// PNG files that never replace anything, for the backends that write them
// with libpng (headless, Linux).
#pragma once

#include <string>

#include "platform/Platform.h"

namespace vizo::platform {

// Platform::WritePngFile on a POSIX file system: the picture goes to a
// temporary file in the same folder first and is then linked to its name,
// which fails rather than replace a file made meanwhile.
NewFileResult WritePngNewFile(const std::string& folder, const std::string& name,
                              const PixelView& picture, std::string& error);

}  // namespace vizo::platform
