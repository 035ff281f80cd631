// The last captures, each with the pointer it was taken for, so that a frozen
// picture can be stepped back through the moments before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "image/Dib.h"

namespace vizo::engine {

class CaptureRing {
 public:
  // The most memory the captures may take, and the most captures kept.
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  static constexpr int32_t kMaxFrames = 512;

  struct Frame {
    const uint32_t* pixels = nullptr;  // width x height words, rows one after the other
    int32_t width = 0, height = 0;
    TPoint origin;   // the screen point of pixel (0, 0)
    TPoint pointer;  // as the system reported it
    std::optional<uint32_t> pointerPixel;
  };

  // Makes room for captures of this size, dropping every kept one. The memory
  // is had once, here, so recording never allocates; where it cannot be had
  // nothing is kept.
  void Resize(int32_t width, int32_t height);
  void Clear() { count_ = 0; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Capacity() const { return capacity_; }
  int32_t Count() const { return count_; }

  // Keeps a copy of the capture (of the ring's size; others are ignored),
  // over the oldest once the ring is full.
  void Record(const TDIB& capture, TPoint origin, TPoint pointer, std::optional<uint32_t> pointerPixel);
  // back 0 is the newest capture, Count() - 1 the oldest.
  Frame At(int32_t back) const;

 private:
  std::unique_ptr<uint32_t[]> store_;
  struct Meta {
    TPoint origin, pointer;
    std::optional<uint32_t> pointerPixel;
  };
  std::unique_ptr<Meta[]> meta_;
  int32_t width_ = 0, height_ = 0;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t next_ = 0;  // the slot the next capture goes into
};

}  // namespace vizo::engine
