/*
 * Turns 32-bit pixel words into an RGB PNG on an open stdio stream. EncodePng sets up libpng and a
 * buffer for one row, WriteRows packs and writes the rows from the top down, and EncodePng then
 * frees the libpng structs whether or not that worked. An error inside libpng goes to OnPngError,
 * which stores the message in the caller's string and jumps back to the setjmp in WriteRows. The
 * stream stays open for the caller to close.
 */
#include "platform/png/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace vizo::platform {
namespace {

struct PngFailure {
  std::string* error;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  *failure->error = message ? message : "libpng failed";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back into this function; everything with a
// destructor lives in the caller, so the jump skips none.
bool WriteRows(png_structp png, png_infop info, std::FILE* out, int32_t width, int32_t height,
               const PngRowSource& row, uint8_t* bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* words = row(y);
    for (int32_t x = 0; x < width; ++x) {
      // PNG wants red first: 0x00112233 becomes the bytes 11, 22, 33 in hex.
      bytes[3 * x] = static_cast<uint8_t>(words[x] >> 16);
      bytes[3 * x + 1] = static_cast<uint8_t>(words[x] >> 8);
      bytes[3 * x + 2] = static_cast<uint8_t>(words[x]);
    }
    png_write_row(png, bytes);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool EncodePng(std::FILE* out, int32_t width, int32_t height, const PngRowSource& row, std::string& error) {
  PngFailure failure{&error};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng could not start";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * 3);
  const bool ok = WriteRows(png, info, out, width, height, row, bytes.data());
  png_destroy_write_struct(&png, &info);
  // The stream's error flag stays set once raised, so a failed write that libpng did not report is
  // caught here.
  if (ok && std::ferror(out)) {
    error = "write error";
    return false;
  }
  return ok;
}

}  // namespace vizo::platform
