// Pixel buffer: a 32-bit bitmap whose canvas and directly addressed memory are one.
//
// Pixel (x, y) is the word at TopRow() + y * RowStep() + 4 * x, row 0 at the top.
// Word layout: blue in bits 0-7, green 8-15, red 16-23, bits 24-31 carry no colour.
// Rows are stored top-down (RowStep = +4 * Width); every pass reaches rows only
// through TopRow/RowStep, so nothing depends on that choice.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

namespace vizo {

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Where a buffer's pixel memory comes from. The default is zero-filled heap
// memory; a backend may supply memory that its graphics system draws into
// directly (on Windows a DIB section selected into a memory device context).
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  // First byte of row 0; rows are 4 * width bytes, top-down, contiguous.
  virtual uint8_t* Bits() = 0;
  // The native drawing context on this memory, or null where there is none.
  virtual void* NativeHandle() { return nullptr; }
  // Whether a picture may start anywhere in it: not where a native context
  // draws from its first byte.
  virtual bool Movable() { return NativeHandle() == nullptr; }
};

// Returns null when the memory cannot be had.
using PixelMemoryFactory = std::unique_ptr<PixelMemory> (*)(int32_t width, int32_t height);

// Installs the factory for every buffer sized from now on; null restores the heap.
void SetPixelMemoryFactory(PixelMemoryFactory factory);

// The default: zero-filled heap memory, rows on 64 bytes. For factories that
// fall back to it.
std::unique_ptr<PixelMemory> HeapPixelMemory(int32_t width, int32_t height);

enum class TPenMode { pmCopy, pmNot };

struct TPen {
  TPenMode Mode = TPenMode::pmCopy;
  int32_t Width = 1;
  uint32_t Color = 0;  // used by pmCopy only
};

class TDIB;

// Software canvas over the buffer's own pixels: drawing lands at once, so
// there is never pending drawing to complete before direct access.
class TCanvas {
 public:
  TPen Pen;

  void MoveTo(int32_t x, int32_t y) { pos_ = {x, y}; }
  // Draws from the pen position to (x, y), leaving out the end point, and
  // moves the pen there. Whatever falls outside the buffer is clipped.
  void LineTo(int32_t x, int32_t y);
  TPoint PenPos() const { return pos_; }
  // Native drawing context on the pixel memory (null on the heap backend).
  void* Handle() const;

 private:
  friend class TDIB;
  explicit TCanvas(TDIB& owner) : owner_(owner) {}
  void Plot(int64_t x, int64_t y);
  void Span(int64_t x, int64_t y, bool alongX);

  TDIB& owner_;
  TPoint pos_;
};

class TDIB {
 public:
  TDIB();
  ~TDIB();
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Same dimensions (and room): nothing happens. Width or height <= 0: the
  // buffer becomes empty. Otherwise new memory (contents unspecified) replaces
  // the old; on failure std::bad_alloc is thrown and the buffer is left as it
  // was. Only 32 bits per pixel are supported (std::invalid_argument otherwise).
  // room: rows of memory kept before and after the picture, for Slide; none
  // where the memory cannot move (a native context draws from its first byte).
  void SetDimensions(int32_t width, int32_t height, int32_t bitsPerPixel = 32, int32_t room = 0);

  // Moves where the picture starts in its memory by words: word i of the
  // block is then what word i + words was, so a picture scrolled by whole
  // pixels keeps what both share without a copy. False, with nothing moved,
  // where the picture would leave its memory.
  bool Slide(int64_t words);
  // The picture back in the middle of its memory; its contents unspecified.
  void Recentre();
  // The whole memory the picture can slide in, and its size in bytes.
  const uint8_t* Memory() const { return base_; }
  int64_t MemoryBytes() const { return memoryBytes_; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitCount() const { return bitCount_; }
  bool Empty() const { return bits_ == nullptr; }

  // The pixels lie top-down and packed, so the two views are one memory:
  // TopRow() is the first byte of row 0, rows follow RowStep() bytes apart,
  // and RowStep() is always 4 x Width() (there is no row padding).
  // PixelBlock() is the same pointer as TopRow(), the whole picture as one
  // block of BlockSize() = RowStep() x Height() bytes.
  uint8_t* TopRow() { return bits_; }
  const uint8_t* TopRow() const { return bits_; }
  int32_t RowStep() const { return 4 * width_; }
  uint8_t* PixelBlock() { return TopRow(); }
  const uint8_t* PixelBlock() const { return TopRow(); }
  int32_t BlockSize() const { return RowStep() * height_; }

  // Row y as words; the bound is checked in debug builds only.
  uint32_t* Row(int32_t y) {
    assert(y >= 0 && y < height_);
    return reinterpret_cast<uint32_t*>(bits_ + static_cast<ptrdiff_t>(y) * RowStep());
  }
  const uint32_t* Row(int32_t y) const {
    assert(y >= 0 && y < height_);
    return reinterpret_cast<const uint32_t*>(bits_ + static_cast<ptrdiff_t>(y) * RowStep());
  }

  // Outside the buffer: ReadPixel returns 0, WritePixel does nothing.
  uint32_t ReadPixel(int32_t x, int32_t y) const {
    return Contains(x, y) ? Row(y)[x] : 0;
  }
  void WritePixel(int32_t x, int32_t y, uint32_t value) {
    if (Contains(x, y)) Row(y)[x] = value;
  }
  bool Contains(int64_t x, int64_t y) const {
    return x >= 0 && x < width_ && y >= 0 && y < height_;
  }

  // Made on the first request and kept until the buffer is destroyed.
  TCanvas& Canvas();

  void* NativeHandle() const { return memory_ ? memory_->NativeHandle() : nullptr; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitCount_ = 0;
  int32_t room_ = 0;
  uint8_t* bits_ = nullptr;
  uint8_t* base_ = nullptr;
  int64_t memoryBytes_ = 0;
  std::unique_ptr<PixelMemory> memory_;
  std::unique_ptr<TCanvas> canvas_;
};

}  // namespace vizo
