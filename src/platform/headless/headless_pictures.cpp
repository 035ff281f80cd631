// Headless pictures and clipboard: Platform::WritePngFile, SetClipboardImage,
// SetClipboardText and NativeWindow::ShowNotice. The clipboard and the notice
// are only recorded; PNG files are real where the build has libpng.
#include "platform/headless/Headless.h"
#include "platform/png/png_new_file.h"

namespace vizo::platform {

// An absent swatch is stored too, so a notice without one clears the swatch of the notice before
// it.
void HeadlessNativeWindow::ShowNotice(const std::string& text, std::optional<uint32_t> swatch) {
  noticeVisible_ = true;
  noticeText_ = text;
  noticeSwatch_ = swatch;
  ++noticeCount_;
}

NewFileResult HeadlessPlatform::WritePngFile(const std::string& folder, const std::string& name,
                                             const PixelView& picture, std::string& error) {
#ifdef VIZO_HAVE_LIBPNG
  return WritePngNewFile(folder, name, picture, error);
#else
  return Platform::WritePngFile(folder, name, picture, error);
#endif
}

bool HeadlessPlatform::SetClipboardImage(const PixelView& picture, std::string& error) {
  // A refusal comes before any change, so the image or text set earlier stays in place.
  if (clipboardRefused_) {
    error = "The clipboard is in use by another program";
    return false;
  }
  Picture copy;
  copy.width = picture.Width;
  copy.height = picture.Height;
  copy.pixels.reserve(static_cast<size_t>(picture.Width) * picture.Height);
  for (int32_t y = 0; y < picture.Height; ++y) {
    // Stride counts pixels, not bytes; the row offset is worked out in ptrdiff_t because y times
    // Stride could overflow 32 bits.
    const uint32_t* row = picture.Pixels + static_cast<ptrdiff_t>(y) * picture.Stride;
    // The top byte is dropped, so 0xFF102030 is kept as 0x00102030.
    for (int32_t x = 0; x < picture.Width; ++x) copy.pixels.push_back(row[x] & 0x00FFFFFFu);
  }
  clipboardImage_ = std::move(copy);
  // Image and text push each other out, since the clipboard holds just the last thing set;
  // SetClipboardText does the reverse.
  clipboardText_.reset();
  return true;
}

bool HeadlessPlatform::SetClipboardText(const std::string& text, std::string& error) {
  if (clipboardRefused_) {
    error = "The clipboard is in use by another program";
    return false;
  }
  clipboardText_ = text;
  clipboardImage_.reset();
  return true;
}

}  // namespace vizo::platform
