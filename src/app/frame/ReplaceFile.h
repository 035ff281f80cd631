// Writing a file so that a failure never leaves it partial or changed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace vizo::app {

// write fills a temporary file in path's folder; it returns an empty string
// on success or the reason it failed. Only when it succeeds and the data is
// safely on disk is the temporary renamed over path. On any failure the
// temporary is removed, path is left as it was, and FrameError is thrown.
// An existing path keeps its permissions; a new one gets the usual ones. A
// symbolic link is followed. A device or pipe is written straight into, as
// there is no file to replace.
void ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write);

}  // namespace vizo::app
