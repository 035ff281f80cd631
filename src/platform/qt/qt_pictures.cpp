// Qt pictures and clipboard: Platform::PicturesFolder, WritePngFile,
// SetClipboardImage, SetClipboardText, LocalNow and NativeWindow::ShowNotice,
// HideNotice. PNG files go through libpng like the headless backend's.
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

#include "platform/png/png_new_file.h"
#include "platform/qt/qt_internal.h"

namespace vizo::platform {
namespace {

// Copies row by row because the source's row step (Stride) and the image's own scan line length
// can differ. The result owns its pixels.
QImage ToImage(const PixelView& picture) {
  QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
  for (int32_t y = 0; y < picture.Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // Stride counts pixels, not bytes. Widening y first keeps the product out of 32-bit arithmetic
    // where ptrdiff_t is 64 bits: 50000 * 50000 is 2,500,000,000, past the int32_t limit.
    const uint32_t* from = picture.Pixels + static_cast<ptrdiff_t>(y) * picture.Stride;
    // Format_RGB32 wants the top byte at 0xFF, so 0x00336699 is stored as 0xFF336699.
    for (int32_t x = 0; x < picture.Width; ++x) row[x] = 0xFF000000u | from[x];
  }
  return image;
}

}  // namespace

std::string QtPlatform::PicturesFolder() {
  // Only an absolute folder counts, as for the other XDG folders. The
  // variable, where a session sets it, wins; otherwise the desktop's own
  // choice in user-dirs.dirs, which Qt reads (e.g. "$HOME/Obrázky").
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && xdg[0] == '/') return xdg;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (desktop.startsWith('/')) return desktop.toStdString();
  // Reached only when Qt gives no absolute path; HOME=/home/u yields /home/u/Pictures. The folder
  // is neither made nor checked here, and an empty result means none was found.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/Pictures";
  return {};
}

NewFileResult QtPlatform::WritePngFile(const std::string& folder, const std::string& name,
                                       const PixelView& picture, std::string& error) {
  return WritePngNewFile(folder, name, picture, error);
}

bool QtPlatform::SetClipboardImage(const PixelView& picture, std::string& error) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    error = "Qt: there is no clipboard";
    return false;
  }
  const QImage image = ToImage(picture);
  if (image.isNull()) {
    error = "Out of memory";
    return false;
  }
  clipboard->setImage(image);
  return true;
}

bool QtPlatform::SetClipboardText(const std::string& text, std::string& error) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    error = "Qt: there is no clipboard";
    return false;
  }
  clipboard->setText(QString::fromStdString(text));
  return true;
}

std::optional<LocalTime> QtPlatform::LocalNow() {
  // Date and time come from one reading of the clock; two readings around midnight could pair
  // 23:59:59 with the next day.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  if (!d.isValid() || !t.isValid()) return std::nullopt;
  return LocalTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// The label is made on first use and then reused, with the DPI of that moment. While it is
// visible, Covered() is true and Paint goes through Qt instead of straight to the window.
void QtNativeWindow::ShowNotice(const std::string& text, std::optional<uint32_t> swatch) {
  if (!notice_) notice_ = MakeOverlayLabel(surface_, PixelsPerInch());
  notice_->setText(OverlayHtml(text, swatch));
  // The size follows from the text just set, so this comes after setText.
  notice_->adjustSize();
  PlaceNotice();
  notice_->show();
  notice_->raise();
}

// The label is kept for the next notice. The first Paint after hiding still goes through Qt, which
// repaints the place it left.
void QtNativeWindow::HideNotice() {
  if (notice_) notice_->hide();
}

}  // namespace vizo::platform
