#include "image/Dib.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

namespace vizo {
namespace {

// Rows start on a 64-byte boundary (a cache line, and the widest vector), so
// the pixel passes never split a line they could write whole.
constexpr size_t kAlignment = 64;

class HeapMemory final : public PixelMemory {
 public:
  explicit HeapMemory(void* block)
      : block_(block),
        bits_(reinterpret_cast<uint8_t*>(
            (reinterpret_cast<uintptr_t>(block) + kAlignment - 1) & ~uintptr_t{kAlignment - 1})) {}
  ~HeapMemory() override { std::free(block_); }
  uint8_t* Bits() override { return bits_; }

 private:
  void* block_;
  uint8_t* bits_;
};

std::unique_ptr<PixelMemory> HeapFactory(int32_t width, int32_t height) {
  // calloc over-allocated by the alignment rather than aligned_alloc plus
  // memset: the contents stay zeroed, and large buffers keep calloc's lazily
  // zeroed pages instead of being written through once at every resize.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  void* p = std::calloc(bytes + kAlignment - 1, 1);
  if (!p) return nullptr;
  try {
    return std::make_unique<HeapMemory>(p);
  } catch (...) {
    std::free(p);
    throw;
  }
}

PixelMemoryFactory g_factory = &HeapFactory;

}  // namespace

std::unique_ptr<PixelMemory> HeapPixelMemory(int32_t width, int32_t height) { return HeapFactory(width, height); }

void SetPixelMemoryFactory(PixelMemoryFactory factory) {
  g_factory = factory ? factory : &HeapFactory;
}

TDIB::TDIB() = default;
TDIB::~TDIB() = default;

void TDIB::SetDimensions(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t room) {
  room = std::max(room, 0);
  if (width == width_ && height == height_ && bitsPerPixel == bitCount_ && room == room_) return;
  if (bitsPerPixel != 32) throw std::invalid_argument("TDIB: only 32 bits per pixel are supported");
  if (width <= 0 || height <= 0) {
    memory_.reset();
    bits_ = base_ = nullptr;
    memoryBytes_ = 0;
    width_ = height_ = 0;
    room_ = room;
    bitCount_ = bitsPerPixel;
    return;
  }
  // BlockSize is a signed 32-bit byte count; refuse anything larger.
  if (static_cast<int64_t>(width) * height > std::numeric_limits<int32_t>::max() / 4) {
    throw std::bad_alloc();
  }
  // The room too must stay within what one factory call can describe.
  const int64_t rows = std::min<int64_t>(int64_t{height} + 2 * int64_t{room},
                                         std::numeric_limits<int32_t>::max() / 4 / width);
  int32_t extra = static_cast<int32_t>((rows - height) / 2);
  std::unique_ptr<PixelMemory> fresh = g_factory(width, height + 2 * extra);
  if (fresh && fresh->Bits() && extra > 0 && !fresh->Movable()) {
    fresh.reset();  // the room would go unused: memory of the picture's own size
    extra = 0;
    fresh = g_factory(width, height);
  }
  if (!fresh || !fresh->Bits()) throw std::bad_alloc();
  memory_ = std::move(fresh);
  base_ = memory_->Bits();
  memoryBytes_ = int64_t{width} * (height + 2 * int64_t{extra}) * 4;
  bits_ = base_ + int64_t{width} * extra * 4;
  width_ = width;
  height_ = height;
  room_ = room;
  bitCount_ = bitsPerPixel;
}

bool TDIB::Slide(int64_t words) {
  if (!bits_) return words == 0;
  const int64_t at = (bits_ - base_) / 4 + words;
  if (at < 0 || 4 * at + int64_t{BlockSize()} > memoryBytes_) return false;
  bits_ = base_ + 4 * at;
  return true;
}

void TDIB::Recentre() {
  if (!bits_) return;
  // Whole rows from the start, so that an unmoved picture starts on its alignment.
  const int64_t rowsFree = (memoryBytes_ - BlockSize()) / RowStep();
  bits_ = base_ + rowsFree / 2 * RowStep();
}

TCanvas& TDIB::Canvas() {
  if (!canvas_) canvas_.reset(new TCanvas(*this));
  return *canvas_;
}

void* TCanvas::Handle() const { return owner_.NativeHandle(); }

void TCanvas::Plot(int64_t x, int64_t y) {
  if (!owner_.Contains(x, y)) return;
  uint32_t& px = owner_.Row(static_cast<int32_t>(y))[x];
  px = Pen.Mode == TPenMode::pmNot ? ~px : Pen.Color;
}

// A pen wider than 1 covers Width pixels across the line's major axis, the
// extra ones before the line (width 2 adds the column to the left of a
// vertical line and the row above a horizontal one), as a centred pen does.
void TCanvas::Span(int64_t x, int64_t y, bool alongX) {
  const int64_t w = Pen.Width < 1 ? 1 : Pen.Width;
  const int64_t first = -(w / 2);
  for (int64_t k = first; k < first + w; ++k) {
    if (alongX) {
      Plot(x + k, y);
    } else {
      Plot(x, y + k);
    }
  }
}

void TCanvas::LineTo(int32_t x1, int32_t y1) {
  const int64_t x0 = pos_.X, y0 = pos_.Y;
  pos_ = {x1, y1};
  const int64_t dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) return;
  const int64_t w = owner_.Width(), h = owner_.Height();
  if (dx == 0 || dy == 0) {
    // Axis-aligned: clip the run to the buffer first, so far-off coordinates cost nothing.
    const bool vertical = dx == 0;
    const int64_t from = vertical ? y0 : x0;
    const int64_t to = vertical ? y1 : x1;  // excluded
    const int64_t step = to > from ? 1 : -1;
    const int64_t limit = vertical ? h : w;
    int64_t lo = step > 0 ? from : to + 1;
    int64_t hi = step > 0 ? to - 1 : from;
    if (lo < 0) lo = 0;
    if (hi > limit - 1) hi = limit - 1;
    if (lo > hi) return;
    // Each pixel of the run once, as Span would plot it: a line of the pen's
    // width beside the run for every pen pixel that falls on the buffer.
    const int64_t pw = Pen.Width < 1 ? 1 : Pen.Width;
    const bool invert = Pen.Mode == TPenMode::pmNot;
    const uint32_t colour = Pen.Color;
    for (int64_t k = -(pw / 2); k < -(pw / 2) + pw; ++k) {
      const int64_t across = (vertical ? x0 : y0) + k;
      if (across < 0 || across >= (vertical ? w : h)) continue;
      uint32_t* p = vertical ? owner_.Row(static_cast<int32_t>(lo)) + across
                             : owner_.Row(static_cast<int32_t>(across)) + lo;
      const ptrdiff_t step = vertical ? static_cast<ptrdiff_t>(w) : 1;
      for (int64_t t = lo; t <= hi; ++t, p += step) *p = invert ? ~*p : colour;
    }
    return;
  }
  // General case: Bresenham over 64-bit coordinates, end point left out.
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool yMajor = ady > adx;
  int64_t x = x0, y = y0;
  int64_t err = (yMajor ? ady : adx) / 2;
  const int64_t n = yMajor ? ady : adx;
  for (int64_t i = 0; i < n; ++i) {
    Span(x, y, yMajor);
    if (yMajor) {
      y += sy;
      err -= adx;
      if (err < 0) {
        x += sx;
        err += ady;
      }
    } else {
      x += sx;
      err -= ady;
      if (err < 0) {
        y += sy;
        err += adx;
      }
    }
  }
}

}  // namespace vizo
