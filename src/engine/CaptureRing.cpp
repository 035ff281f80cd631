#include "engine/CaptureRing.h"

#include <algorithm>
#include <new>

#include "image/StreamCopy.h"

namespace vizo::engine {

void CaptureRing::Resize(int32_t width, int32_t height) {
  count_ = next_ = 0;
  if (width == width_ && height == height_ && (capacity_ > 0 || width <= 0 || height <= 0)) return;
  store_.reset();
  meta_.reset();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  capacity_ = 0;
  const size_t words = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (words == 0 || words > kMaxBytes / 4) return;
  const auto frames = static_cast<int32_t>(std::min<size_t>(kMaxFrames, kMaxBytes / 4 / words));
  // Left unset: pages the ring has not reached yet cost no memory.
  store_.reset(new (std::nothrow) uint32_t[words * static_cast<size_t>(frames)]);
  meta_.reset(new (std::nothrow) Meta[static_cast<size_t>(frames)]);
  if (!store_ || !meta_) {
    store_.reset();
    meta_.reset();
    return;
  }
  capacity_ = frames;
}

void CaptureRing::Record(const TDIB& capture, TPoint origin, TPoint pointer, std::optional<uint32_t> pointerPixel) {
  if (capacity_ == 0 || capture.Width() != width_ || capture.Height() != height_) return;
  uint32_t* slot = store_.get() + static_cast<size_t>(next_) * width_ * height_;
  // The slot was last written 512 captures ago and is long out of the cache;
  // the rows lie packed, one block.
  CopyWordsStreaming(slot, capture.Row(0), static_cast<size_t>(width_) * static_cast<size_t>(height_));
  meta_[next_] = {origin, pointer, pointerPixel};
  next_ = (next_ + 1) % capacity_;
  count_ = std::min(count_ + 1, capacity_);
}

CaptureRing::Frame CaptureRing::At(int32_t back) const {
  if (back < 0 || back >= count_) return {};
  const int32_t slot = ((next_ - 1 - back) % capacity_ + capacity_) % capacity_;
  const Meta& m = meta_[slot];
  return {store_.get() + static_cast<size_t>(slot) * width_ * height_, width_, height_, m.origin, m.pointer,
          m.pointerPixel};
}

}  // namespace vizo::engine
