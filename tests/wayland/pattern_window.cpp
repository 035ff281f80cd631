// A full-screen window of the end-to-end tests' pattern (every pixel differs
// from its neighbours), the known screen content under the magnifier.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "qt/desktop.h"

namespace {

class Pattern final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.size() != size()) {
      image_ = QImage(size(), QImage::Format_RGB32);
      for (int y = 0; y < image_.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image_.scanLine(y));
        for (int x = 0; x < image_.width(); ++x) row[x] = 0xFF000000u | vizo::e2e::PatternPixel(x, y);
      }
    }
    QPainter p(this);
    p.drawImage(0, 0, image_);
  }

 private:
  QImage image_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "wayland");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  Pattern w;
  w.setWindowTitle("pattern");
  w.showFullScreen();
  return app.exec();
}
