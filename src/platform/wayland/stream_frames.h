// What one buffer of a screen-cast stream carries: the picture, the pointer
// and the cursor image of its metadata. Plain reading of PipeWire's buffer
// structures, no stream or loop; private to src/platform/wayland.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/Dib.h"

struct spa_buffer;

namespace vizo::platform::wayland {

// A picture in the stream's memory: BGRx or BGRA bytes, which read as our
// 0x..RRGGBB words on this little-endian machine; rows Stride bytes apart.
struct FrameView {
  const uint8_t* Data = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
};

// Copies target.Width() x target.Height() pixels from (left, top) of the
// frame into the target as 0x00RRGGBB words; pixels beyond the frame are 0.
void CropFrame(const FrameView& frame, TDIB& target, int32_t left, int32_t top);

// A cursor image: premultiplied 0xAARRGGBB words, row by row.
struct CursorBitmap {
  TPoint Hotspot;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

enum class CursorShape { Unchanged, Hidden, New };

struct BufferContent {
  std::optional<FrameView> Frame;  // a whole picture
  std::optional<TPoint> Pointer;   // the pointer's hotspot on the monitor
  CursorShape Shape = CursorShape::Unchanged;
  CursorBitmap Bitmap;  // when Shape is New
};

// Largest cursor image taken, in either direction; the magnifier shows 64.
constexpr int32_t kMaxCursorSide = 1024;

// Reads a buffer of a stream of width x height pixels. A buffer flagged
// corrupted or with an empty chunk (the producer sends those when only the
// pointer moved) has no frame; data that does not fit its own bounds is not
// taken either.
BufferContent ReadBuffer(const spa_buffer& buffer, int32_t width, int32_t height);

}  // namespace vizo::platform::wayland
