// Reading the screen cast's buffers: pictures, cursor-only buffers, the
// cursor metadata and malformed data; the crop of the capture; the kept token.
#include <gtest/gtest.h>

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/wayland/WaylandPixels.h"
#include "platform/wayland/stream_frames.h"
#include "support/temp_folder.h"

using vizo::TDIB;
using vizo::TPoint;
using namespace vizo::platform::wayland;

namespace {

// At 4 bytes a pixel a tight row takes 24 bytes and the whole picture 96.
constexpr int kW = 6, kH = 4;

// One buffer as a producer fills it: a BGRx picture, a header and cursor metadata.
struct Buffer {
  std::vector<uint8_t> pixels;
  spa_chunk chunk{};
  spa_data data{};
  spa_meta_header header{};
  std::vector<uint8_t> cursor;
  spa_meta metas[2]{};
  spa_buffer buffer{};

  // A stride above kW * 4 leaves padding after each row; the memory is exactly stride * kH bytes.
  explicit Buffer(int stride = kW * 4) : pixels(static_cast<size_t>(stride) * kH) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // A different colour for each pixel: (3, 2) gives 35 * 0x010203 = 0x234669. The largest
        // factor is 53, and 53 * 3 = 159 fits a byte, so no channel carries into the next. The top
        // byte is filler that a reader has to ignore.
        const uint32_t word = 0xAA000000u | (y * 16 + x) * 0x010203u;
        std::memcpy(&pixels[static_cast<size_t>(y) * stride + 4 * x], &word, 4);
      }
    }
    chunk.size = static_cast<uint32_t>(pixels.size());
    chunk.stride = stride;
    data.type = SPA_DATA_MemFd;
    data.maxsize = static_cast<uint32_t>(pixels.size());
    data.data = pixels.data();
    data.chunk = &chunk;
    // From here on the struct points into itself. A copy would still point at the original's
    // members, so pass it by reference.
    metas[0] = {SPA_META_Header, sizeof header, &header};
    buffer.n_datas = 1;
    buffer.datas = &data;
    buffer.n_metas = 1;
    buffer.metas = metas;
  }

  // Cursor metadata at (x, y) with id; a bitmap of w x h RGBA pixels when w > 0.
  void Cursor(uint32_t id, int x, int y, uint32_t w = 0, uint32_t h = 0, uint32_t format = SPA_VIDEO_FORMAT_RGBA) {
    const size_t bitmapAt = sizeof(spa_meta_cursor);
    // Zeroing leaves bitmap_offset at 0, which means no bitmap, unless it is set below. The 64
    // spare bytes follow the pixels.
    cursor.assign(bitmapAt + sizeof(spa_meta_bitmap) + w * h * 4 + 64, 0);
    auto* c = reinterpret_cast<spa_meta_cursor*>(cursor.data());
    c->id = id;
    c->position = {x, y};
    c->hotspot = {2, 1};
    // With w = 0 the default format sends no bitmap at all, while format 0 sends a bitmap header
    // of size 0 x 0. The tests rely on the difference: the first leaves the cursor unchanged, the
    // second hides it.
    if (w > 0 || format == 0) {
      c->bitmap_offset = static_cast<uint32_t>(bitmapAt);
      auto* b = reinterpret_cast<spa_meta_bitmap*>(cursor.data() + bitmapAt);
      b->format = format;
      b->size = {w, h};
      b->stride = static_cast<int32_t>(w * 4);
      b->offset = sizeof(spa_meta_bitmap);
      uint8_t* p = cursor.data() + bitmapAt + b->offset;
      for (uint32_t i = 0; i < w * h; ++i) {
        // Only the first pixel is opaque, so a test can tell both the pixel order and the handling
        // of alpha.
        const uint8_t rgba[4] = {0x10, 0x20, 0x30, static_cast<uint8_t>(i == 0 ? 0xFF : 0x80)};
        std::memcpy(p + 4 * i, rgba, 4);
      }
    }
    // Set last, since the assign above may have moved the vector's memory.
    metas[1] = {SPA_META_Cursor, static_cast<uint32_t>(cursor.size()), cursor.data()};
    buffer.n_metas = 2;
  }
};

// Steps by the chunk's stride, so padded rows work, and drops the filler byte.
uint32_t Word(const Buffer& b, int x, int y) {
  uint32_t w;
  std::memcpy(&w, &b.pixels[static_cast<size_t>(y) * b.chunk.stride + 4 * x], 4);
  return w & 0x00FFFFFFu;
}

}  // namespace

TEST(StreamBuffer, APictureWithItsPointer) {
  Buffer b(kW * 4 + 8);  // rows padded
  b.Cursor(1, 3, 2);
  const BufferContent c = ReadBuffer(b.buffer, kW, kH);
  ASSERT_TRUE(c.Frame);
  EXPECT_EQ(c.Frame->Stride, kW * 4 + 8);
  ASSERT_TRUE(c.Pointer);
  EXPECT_EQ(*c.Pointer, (TPoint{3, 2}));
  EXPECT_EQ(c.Shape, CursorShape::Unchanged);
}

// Each case spoils one field of an otherwise valid buffer, so a missing picture can be put down to
// that field.
struct NoFrameCase {
  const char* name;
  void (*spoil)(Buffer&);
};

class StreamBufferWithoutPicture : public ::testing::TestWithParam<NoFrameCase> {};

// The producer's cursor-only buffers, and data that does not hold together:
// no picture, but the pointer still counts.
TEST_P(StreamBufferWithoutPicture, KeepsThePointerOnly) {
  Buffer b;
  b.Cursor(1, 5, 0);
  GetParam().spoil(b);
  const BufferContent c = ReadBuffer(b.buffer, kW, kH);
  EXPECT_FALSE(c.Frame);
  ASSERT_TRUE(c.Pointer);
  EXPECT_EQ(*c.Pointer, (TPoint{5, 0}));
}

// The numbers behind two cases: a stride of 20 is less than the 24 bytes a row needs, and an
// offset of 8 plus 96 bytes of picture passes the 96 bytes of memory.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBufferWithoutPicture,
    ::testing::Values(NoFrameCase{"EmptyChunk", [](Buffer& b) { b.chunk.size = 0; }},
                      NoFrameCase{"ChunkCorrupted", [](Buffer& b) { b.chunk.flags = SPA_CHUNK_FLAG_CORRUPTED; }},
                      NoFrameCase{"HeaderCorrupted", [](Buffer& b) { b.header.flags = SPA_META_HEADER_FLAG_CORRUPTED; }},
                      NoFrameCase{"StrideTooShort", [](Buffer& b) { b.chunk.stride = kW * 4 - 4; }},
                      NoFrameCase{"BeyondItsMemory", [](Buffer& b) { b.chunk.offset = 8; }},
                      NoFrameCase{"NotMapped", [](Buffer& b) { b.data.data = nullptr; }},
                      NoFrameCase{"DmaBuf", [](Buffer& b) { b.data.type = SPA_DATA_DmaBuf; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The position is filled in all the same; the id alone decides.
TEST(StreamBuffer, CursorIdZeroTellsNoPointer) {
  Buffer b;
  b.Cursor(0, 5, 1);
  EXPECT_FALSE(ReadBuffer(b.buffer, kW, kH).Pointer);
}

TEST(StreamBuffer, ABitmapIsTakenPremultipliedAsArgb) {
  Buffer b;
  b.Cursor(1, 1, 1, 3, 2);
  const BufferContent c = ReadBuffer(b.buffer, kW, kH);
  ASSERT_EQ(c.Shape, CursorShape::New);
  EXPECT_EQ(c.Bitmap.Width, 3);
  EXPECT_EQ(c.Bitmap.Height, 2);
  EXPECT_EQ(c.Bitmap.Hotspot, (TPoint{2, 1}));
  ASSERT_EQ(c.Bitmap.Pixels.size(), 6u);
  EXPECT_EQ(c.Bitmap.Pixels[0], 0xFF102030u);
  // Bytes 10 20 30 80 keep their colour and only change order. Multiplying by alpha once more
  // would give about 0x80081018.
  EXPECT_EQ(c.Bitmap.Pixels[5], 0x80102030u);
}

TEST(StreamBuffer, AnEmptyBitmapHidesTheCursorAndABadOneChangesNothing) {
  Buffer hidden;
  hidden.Cursor(1, 1, 1, 0, 0, 0);  // as GNOME's compositor sends a hidden cursor
  EXPECT_EQ(ReadBuffer(hidden.buffer, kW, kH).Shape, CursorShape::Hidden);

  Buffer unknown;
  // The size is sound here, so only the format can be the reason for leaving the cursor as it was.
  unknown.Cursor(1, 1, 1, 2, 2, SPA_VIDEO_FORMAT_NV12);
  EXPECT_EQ(ReadBuffer(unknown.buffer, kW, kH).Shape, CursorShape::Unchanged);

  Buffer tooLarge;
  tooLarge.Cursor(1, 1, 1, 2, 2);
  // 1000 rows of 8 bytes need 8000, far more than the 80 bytes that follow the bitmap's header.
  reinterpret_cast<spa_meta_bitmap*>(tooLarge.cursor.data() + sizeof(spa_meta_cursor))->size.height = 1000;
  EXPECT_EQ(ReadBuffer(tooLarge.buffer, kW, kH).Shape, CursorShape::Unchanged);
}

TEST(CropFrame, CopiesTheRectangleAndBlackensWhatLiesBeyond) {
  Buffer b(kW * 4 + 4);
  const BufferContent c = ReadBuffer(b.buffer, kW, kH);
  ASSERT_TRUE(c.Frame);
  TDIB target;
  target.SetDimensions(4, 3);
  // Wholly inside, over the top left corner, over the bottom right corner, and wholly outside.
  // From (4, 2) only the target's top left 2 x 2 pixels have a source; the other eight must be
  // black.
  for (const auto& [left, top] : {std::pair{0, 0}, std::pair{-2, -1}, std::pair{4, 2}, std::pair{-10, 40}}) {
    // The target is reused, so pixels left from the crop before would show up where black is due.
    vizo::platform::wayland::CropFrame(*c.Frame, target, left, top);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        const int sx = left + x, sy = top + y;
        const uint32_t want = sx >= 0 && sx < kW && sy >= 0 && sy < kH ? Word(b, sx, sy) : 0u;
        EXPECT_EQ(target.Row(y)[x], want) << "at " << x << "," << y << " from " << left << "," << top;
      }
    }
  }
}

TEST(RestoreToken, KeptForTheUserAloneAndReadBack) {
  vizo::testfs::TempFolder dir;
  const std::string path = (dir.Path() / "Vizo" / "screencast.token").string();
  // A file that does not exist reads as an empty token, not as an error.
  EXPECT_EQ(vizo::platform::ReadRestoreToken(path), "");
  ASSERT_TRUE(vizo::platform::WriteRestoreToken(path, "0f3c2a9e-1b7d-4e21-9d3a-5c6b7a8e9f01"));
  EXPECT_EQ(vizo::platform::ReadRestoreToken(path), "0f3c2a9e-1b7d-4e21-9d3a-5c6b7a8e9f01");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type; what remains must be read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing that is not a token goes in or comes out.
  EXPECT_FALSE(vizo::platform::WriteRestoreToken(path, "a\nb"));
  EXPECT_FALSE(vizo::platform::WriteRestoreToken(path, ""));
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is read.
  std::ofstream(path) << "../../etc/passwd\n";
  EXPECT_EQ(vizo::platform::ReadRestoreToken(path), "");
}
