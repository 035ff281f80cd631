// Headless screen, pointer, cursor and window painting: Platform::PrimaryDisplay,
// DisplayAt, Displays, CopyScreen, CursorPos, CurrentCursor and Window::Paint.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/headless/Headless.h"

namespace vizo::platform {

WindowRect HeadlessPlatform::PrimaryDisplay() {
  ++screenReads_;
  if (!displays_.empty()) return displays_.front();
  return {screenOrigin_.X, screenOrigin_.Y, screen_.width, screen_.height};
}

WindowRect HeadlessPlatform::DisplayAt(TPoint point) {
  if (displays_.empty()) return PrimaryDisplay();
  ++screenReads_;
  return NearestDisplay(displays_, point);
}

std::vector<WindowRect> HeadlessPlatform::Displays() {
  if (displays_.empty()) return {{screenOrigin_.X, screenOrigin_.Y, screen_.width, screen_.height}};
  return displays_;
}

bool HeadlessPlatform::CopyScreen(TDIB& target, int32_t screenLeft, int32_t screenTop) {
  // In the picture's own pixels; 64 bits, since the origin may lie anywhere.
  const int64_t left = int64_t{screenLeft} - screenOrigin_.X, top = int64_t{screenTop} - screenOrigin_.Y;
  if (copyRefused_) return false;
  const int32_t w = target.Width();
  // The columns that lie on the picture, the same for every row: [x0, x1).
  const int64_t x0 = std::clamp<int64_t>(-left, 0, w);
  const int64_t x1 = std::clamp<int64_t>(int64_t{screen_.width} - left, x0, w);
  for (int32_t y = 0; y < target.Height(); ++y) {
    uint32_t* row = target.Row(y);
    const int64_t sy = top + y;
    if (sy < 0 || sy >= screen_.height || x0 == x1) {
      std::memset(row, 0, static_cast<size_t>(w) * 4);
      continue;
    }
    std::memset(row, 0, static_cast<size_t>(x0) * 4);
    const uint32_t* from = screen_.pixels.data() + static_cast<size_t>(sy) * screen_.width +
                           static_cast<size_t>(left + x0);
    std::memcpy(row + x0, from, static_cast<size_t>(x1 - x0) * 4);
    std::memset(row + x1, 0, static_cast<size_t>(w - x1) * 4);
  }
  return true;
}

bool HeadlessPlatform::CursorPos(TPoint& pos) {
  ++pointerReads_;
  if (pointerRefused_) return false;
  if (pointerRefusedUntil_) {
    if (static_cast<int32_t>(tick_ - *pointerRefusedUntil_) < 0) return false;
    pointerRefusedUntil_.reset();
  }
  pos = pointer_;
  return true;
}

// The image is a copy, as a cursor the system hands over is. A frame asks for
// one each tick, so images come from a few slots kept for the program's life,
// and each slot keeps the pixel vector of its last image: steady frames then
// allocate nothing. Beyond the slots, images come from the heap as usual.
class HeadlessCursorImage final : public CursorImage {
 public:
  HeadlessCursorImage(HeadlessPlatform& owner, const HeadlessCursor& cursor);
  ~HeadlessCursorImage() override;

  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  TPoint Hotspot() const override { return cursor_.hotspot; }
  TSize Size() const override { return {cursor_.image.width, cursor_.image.height}; }
  bool Monochrome() const override { return cursor_.monochrome; }
  uint64_t Serial() const override { return serial_; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    ++owner_.cursorDraws_;
    const Picture& img = cursor_.image;
    for (int32_t y = 0; y < img.height; ++y) {
      for (int32_t x = 0; x < img.width; ++x) {
        const uint32_t argb = img.At(x, y);
        if ((argb >> 24) == 0) continue;
        const int64_t tx = static_cast<int64_t>(left) + x, ty = static_cast<int64_t>(top) + y;
        if (!target.Contains(tx, ty)) continue;
        uint32_t& t = target.Row(static_cast<int32_t>(ty))[tx];
        if (cursor_.monochrome && (argb >> 24) == 0x01) {
          t ^= argb & 0x00FFFFFFu;
        } else {
          t = argb & 0x00FFFFFFu;
        }
      }
    }
  }

 private:
  HeadlessPlatform& owner_;
  HeadlessCursor cursor_;
  uint64_t serial_;
};

namespace {

constexpr int kCursorSlots = 4;

struct CursorSlots {
  alignas(HeadlessCursorImage) unsigned char bytes[kCursorSlots][sizeof(HeadlessCursorImage)];
  std::atomic<bool> used[kCursorSlots] = {};
  std::vector<uint32_t> spare[kCursorSlots];
};

CursorSlots& Slots() {
  static CursorSlots slots;
  return slots;
}

// The kept pixel vector of the slot holding p, or null for a heap image.
std::vector<uint32_t>* SpareOf(const void* p) {
  CursorSlots& s = Slots();
  for (int i = 0; i < kCursorSlots; ++i) {
    if (p == s.bytes[i]) return &s.spare[i];
  }
  return nullptr;
}

}  // namespace

void* HeadlessCursorImage::operator new(std::size_t size) {
  CursorSlots& s = Slots();
  if (size <= sizeof(s.bytes[0])) {
    for (int i = 0; i < kCursorSlots; ++i) {
      if (!s.used[i].exchange(true, std::memory_order_acquire)) return s.bytes[i];
    }
  }
  return ::operator new(size);
}

void HeadlessCursorImage::operator delete(void* p) noexcept {
  CursorSlots& s = Slots();
  for (int i = 0; i < kCursorSlots; ++i) {
    if (p == s.bytes[i]) {
      s.used[i].store(false, std::memory_order_release);
      return;
    }
  }
  ::operator delete(p);
}

HeadlessCursorImage::HeadlessCursorImage(HeadlessPlatform& owner, const HeadlessCursor& cursor)
    : owner_(owner), serial_(owner.cursorSerial_) {
  cursor_.hotspot = cursor.hotspot;
  cursor_.monochrome = cursor.monochrome;
  cursor_.image.width = cursor.image.width;
  cursor_.image.height = cursor.image.height;
  if (std::vector<uint32_t>* spare = SpareOf(this)) cursor_.image.pixels.swap(*spare);
  cursor_.image.pixels.assign(cursor.image.pixels.begin(), cursor.image.pixels.end());
  ++owner_.cursorsOutstanding_;
}

HeadlessCursorImage::~HeadlessCursorImage() {
  --owner_.cursorsOutstanding_;
  if (std::vector<uint32_t>* spare = SpareOf(this)) spare->swap(cursor_.image.pixels);
}

std::unique_ptr<CursorImage> HeadlessPlatform::CurrentCursor() {
  if (!cursor_) return nullptr;
  return std::make_unique<HeadlessCursorImage>(*this, *cursor_);
}

void HeadlessWindow::Paint(const TDIB& buffer, int32_t x, int32_t y) {
  ++paintCount_;
  // An empty buffer changes no pixel: the recording keeps its size, so a
  // huge client whose buffers could not be had costs the test no memory.
  if (buffer.Empty()) return;
  if (painted_.width != size_.Width || painted_.height != size_.Height) {
    painted_.width = std::max(size_.Width, 0);
    painted_.height = std::max(size_.Height, 0);
    painted_.pixels.assign(static_cast<size_t>(painted_.width) * painted_.height, 0);
  }
  // The part of the buffer that falls on the client area, clipped once.
  const int64_t x0 = std::max<int64_t>(0, x), x1 = std::min<int64_t>(painted_.width, int64_t{x} + buffer.Width());
  const int64_t y0 = std::max<int64_t>(0, y), y1 = std::min<int64_t>(painted_.height, int64_t{y} + buffer.Height());
  for (int64_t cy = y0; cy < y1; ++cy) {
    const uint32_t* src = buffer.Row(static_cast<int32_t>(cy - y)) + (x0 - x);
    uint32_t* dst = painted_.pixels.data() + static_cast<size_t>(cy) * painted_.width + x0;
    for (int64_t cx = x0; cx < x1; ++cx) {
      *dst++ = *src++ & 0x00FFFFFFu;  // painting ignores the fourth byte
    }
  }
}

}  // namespace vizo::platform
