// The loupe's overlays in Qt: NativeWindow::ShowReadout, HideReadout,
// ShowHelp and HideHelp, labels over the picture like the notice. While one
// shows, the picture is painted through Qt, under it.
#include <QLabel>
#include <QStringList>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {

QLabel* MakeOverlayLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet("QLabel { background: #202020; color: white; padding: 2px 4px; }");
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

void QtNativeWindow::ShowReadout(const std::string& text, std::optional<uint32_t> swatch, bool atTop) {
  if (!readout_) readout_ = MakeOverlayLabel(surface_);
  readout_->setText(OverlayHtml(text, swatch));
  readout_->adjustSize();
  const int h = readout_->height();
  readout_->setGeometry(0, atTop ? 0 : std::max(0, surface_->height() - h), surface_->width(), h);
  readout_->show();
  readout_->raise();
}

void QtNativeWindow::HideReadout() {
  if (readout_) readout_->hide();
}

void QtNativeWindow::ShowHelp(const std::string& text) {
  if (!help_) help_ = MakeOverlayLabel(surface_);
  QStringList lines;
  for (const QString& line : QString::fromStdString(text).split('\n')) lines << line.toHtmlEscaped();
  help_->setText(lines.join("<br>"));
  help_->adjustSize();
  help_->move(4, 4);
  help_->show();
  help_->raise();
}

void QtNativeWindow::HideHelp() {
  if (help_) help_->hide();
}

}  // namespace vizo::platform
