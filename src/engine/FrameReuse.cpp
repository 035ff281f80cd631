#include "engine/FrameReuse.h"

#include <cstring>
#include <new>

namespace vizo::engine {

bool FrameReuse::Compare(const TDIB& capture, const Pass& pass, std::vector<uint8_t>& changed) {
  const int32_t w = capture.Width(), h = capture.Height();
  const size_t rowBytes = 4 * static_cast<size_t>(w);
  const size_t words = static_cast<size_t>(w) * static_cast<size_t>(h);
  const bool same = valid_ && pass_ == pass && kept_.size() == words;
  changed.clear();
  valid_ = false;  // until the capture is kept
  try {
    changed.reserve(static_cast<size_t>(h));  // made once: later frames allocate nothing
    if (!same) kept_.resize(words);
  } catch (const std::bad_alloc&) {
    kept_ = {};  // nothing to compare with: this frame is made whole
    return false;
  }
  if (!same) {
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(kept_.data() + static_cast<size_t>(y) * w, capture.Row(y), rowBytes);
    }
    pass_ = pass;
    valid_ = true;
    return false;
  }
  changed.assign(static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* kept = kept_.data() + static_cast<size_t>(y) * w;
    if (std::memcmp(kept, capture.Row(y), rowBytes) != 0) {
      std::memcpy(kept, capture.Row(y), rowBytes);
      changed[static_cast<size_t>(y)] = 1;
    }
  }
  valid_ = true;
  return true;
}

}  // namespace vizo::engine
