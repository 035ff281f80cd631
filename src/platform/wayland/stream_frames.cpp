// Reading a screen-cast buffer: ReadBuffer and CropFrame.
#include "platform/wayland/stream_frames.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <algorithm>
#include <cstring>

namespace vizo::platform::wayland {
namespace {

// One pixel of a cursor bitmap as 0xAARRGGBB; false for a format not read.
bool CursorWord(uint32_t format, const uint8_t* p, uint32_t& word) {
  uint32_t a, r, g, b;
  switch (format) {
    case SPA_VIDEO_FORMAT_RGBA: r = p[0]; g = p[1]; b = p[2]; a = p[3]; break;
    case SPA_VIDEO_FORMAT_BGRA: b = p[0]; g = p[1]; r = p[2]; a = p[3]; break;
    case SPA_VIDEO_FORMAT_ARGB: a = p[0]; r = p[1]; g = p[2]; b = p[3]; break;
    case SPA_VIDEO_FORMAT_ABGR: a = p[0]; b = p[1]; g = p[2]; r = p[3]; break;
    default: return false;
  }
  word = a << 24 | r << 16 | g << 8 | b;
  return true;
}

void ReadCursor(const spa_meta& meta, BufferContent& out) {
  if (meta.size < sizeof(spa_meta_cursor) || !meta.data) return;
  const auto* c = static_cast<const spa_meta_cursor*>(meta.data);
  // Id 0: no pointer on this monitor now; what was known stays.
  if (c->id == 0) return;
  out.Pointer = TPoint{c->position.x, c->position.y};
  if (c->bitmap_offset == 0) return;
  if (c->bitmap_offset < sizeof(spa_meta_cursor) ||
      uint64_t{c->bitmap_offset} + sizeof(spa_meta_bitmap) > meta.size) {
    return;
  }
  const auto* base = static_cast<const uint8_t*>(meta.data);
  const auto* bm = reinterpret_cast<const spa_meta_bitmap*>(base + c->bitmap_offset);
  if (bm->size.width == 0 || bm->size.height == 0) {
    out.Shape = CursorShape::Hidden;
    return;
  }
  const uint32_t w = bm->size.width, h = bm->size.height;
  if (w > kMaxCursorSide || h > kMaxCursorSide || bm->stride < 0 ||
      static_cast<uint32_t>(bm->stride) < w * 4) {
    return;
  }
  const uint64_t end = uint64_t{c->bitmap_offset} + bm->offset + uint64_t{static_cast<uint32_t>(bm->stride)} * (h - 1) + w * 4;
  if (end > meta.size) return;
  CursorBitmap bitmap;
  bitmap.Width = static_cast<int32_t>(w);
  bitmap.Height = static_cast<int32_t>(h);
  bitmap.Hotspot = {c->hotspot.x, c->hotspot.y};
  bitmap.Pixels.resize(size_t{w} * h);
  const uint8_t* pixels = base + c->bitmap_offset + bm->offset;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = pixels + size_t{static_cast<uint32_t>(bm->stride)} * y;
    for (uint32_t x = 0; x < w; ++x) {
      if (!CursorWord(bm->format, row + 4 * x, bitmap.Pixels[size_t{y} * w + x])) return;
    }
  }
  out.Shape = CursorShape::New;
  out.Bitmap = std::move(bitmap);
}

std::optional<FrameView> ReadFrame(const spa_buffer& b, int32_t width, int32_t height) {
  if (b.n_datas < 1 || !b.datas || width <= 0 || height <= 0) return std::nullopt;
  if (const auto* h = static_cast<const spa_meta_header*>(
          spa_buffer_find_meta_data(&b, SPA_META_Header, sizeof(spa_meta_header)));
      h && (h->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
    return std::nullopt;
  }
  const spa_data& d = b.datas[0];
  if ((d.type != SPA_DATA_MemFd && d.type != SPA_DATA_MemPtr) || !d.data || !d.chunk) {
    return std::nullopt;
  }
  const spa_chunk& c = *d.chunk;
  if (c.size == 0 || (c.flags & SPA_CHUNK_FLAG_CORRUPTED)) return std::nullopt;
  const uint64_t row = uint64_t{static_cast<uint32_t>(width)} * 4;
  const uint64_t stride = c.stride > 0 ? static_cast<uint64_t>(c.stride) : row;
  if (stride < row) return std::nullopt;
  const uint64_t end = uint64_t{c.offset} + stride * static_cast<uint32_t>(height - 1) + row;
  if (end > d.maxsize) return std::nullopt;
  return FrameView{static_cast<const uint8_t*>(d.data) + c.offset, width, height, static_cast<int32_t>(stride)};
}

}  // namespace

BufferContent ReadBuffer(const spa_buffer& buffer, int32_t width, int32_t height) {
  BufferContent out;
  out.Frame = ReadFrame(buffer, width, height);
  for (uint32_t i = 0; i < buffer.n_metas; ++i) {
    if (buffer.metas[i].type == SPA_META_Cursor) ReadCursor(buffer.metas[i], out);
  }
  return out;
}

void CropFrame(const FrameView& frame, TDIB& target, int32_t left, int32_t top) {
  const int32_t w = target.Width(), h = target.Height();
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* dst = target.Row(y);
    const int64_t sy = int64_t{top} + y;
    if (sy < 0 || sy >= frame.Height || !frame.Data) {
      std::fill(dst, dst + w, 0u);
      continue;
    }
    const auto* src = frame.Data + static_cast<size_t>(sy) * static_cast<size_t>(frame.Stride);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t sx = int64_t{left} + x;
      if (sx < 0 || sx >= frame.Width) {
        dst[x] = 0;
      } else {
        uint32_t word;
        std::memcpy(&word, src + 4 * sx, 4);
        dst[x] = word & 0x00FFFFFFu;
      }
    }
  }
}

}  // namespace vizo::platform::wayland
