// The loupe's overlays in Qt: NativeWindow::ShowReadout, HideReadout,
// ShowHelp and HideHelp, labels over the picture like the notice. While one
// shows, the picture is painted through Qt, under it.
#include <QLabel>
#include <QStringList>

#include <cmath>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {

int ScaledBy(int32_t ppi, int pixels) { return static_cast<int>(std::lround(pixels * ppi / 96.0)); }

QLabel* MakeOverlayLabel(QWidget* parent, int32_t ppi) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The text follows the DPI by itself; the room around it likewise.
  label->setStyleSheet(QString("QLabel { background: #202020; color: white; padding: %1px %2px; }")
                           .arg(ScaledBy(ppi, 2))
                           .arg(ScaledBy(ppi, 4)));
  return label;
}

QString OverlayHtml(const std::string& text, std::optional<uint32_t> swatch) {
  QString html = QString::fromStdString(text).toHtmlEscaped();
  if (swatch) {
    const QString colour = QString("#%1").arg(*swatch & 0xFFFFFFu, 6, 16, QChar('0'));
    html = QString("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;").arg(colour) + html;
  }
  return html;
}

void QtNativeWindow::PlaceNotice() {
  if (!notice_) return;
  const int below = readout_ && !readout_->isHidden() && !readoutAtTop_ ? readout_->height() : 0;
  const int margin = ScaledBy(PixelsPerInch(), 4);
  notice_->move(margin, std::max(0, surface_->height() - below - notice_->height() - margin));
}

void QtNativeWindow::ShowReadout(const std::string& text, std::optional<uint32_t> swatch, bool atTop) {
  if (!readout_) readout_ = MakeOverlayLabel(surface_, PixelsPerInch());
  readout_->setText(OverlayHtml(text, swatch));
  readout_->adjustSize();
  const int h = readout_->height();
  readout_->setGeometry(0, atTop ? 0 : std::max(0, surface_->height() - h), surface_->width(), h);
  readout_->show();
  readout_->raise();
  readoutAtTop_ = atTop;
  PlaceNotice();
}

void QtNativeWindow::HideReadout() {
  if (readout_) readout_->hide();
  PlaceNotice();
}

void QtNativeWindow::ShowHelp(const std::string& text) {
  if (!help_) help_ = MakeOverlayLabel(surface_, PixelsPerInch());
  QStringList lines;
  for (const QString& line : QString::fromStdString(text).split('\n')) lines << line.toHtmlEscaped();
  help_->setText(lines.join("<br>"));
  help_->adjustSize();
  help_->move(ScaledBy(PixelsPerInch(), 4), ScaledBy(PixelsPerInch(), 4));
  help_->show();
  help_->raise();
}

void QtNativeWindow::HideHelp() {
  if (help_) help_->hide();
}

}  // namespace vizo::platform
