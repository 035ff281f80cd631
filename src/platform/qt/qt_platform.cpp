// The Qt platform's connection and its plain services:
//   ConnectQt (with the pixel memory: X11SharedBuffers)
//   screen, pointer, cursor, time: PrimaryDisplay, DisplayAt, Displays, CopyScreen, CursorPos,
//     CurrentCursor, TickCount (through X11Pixels on Qt's own X connection)
//   shell: ShellOpen
//   message box: ShowMessageBox
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include <stdexcept>

#include "platform/qt/qt_frame.h"
#include "platform/qt/qt_internal.h"

namespace vizo::platform {
std::unique_ptr<Platform> ConnectQt(std::string& error) {
  auto* app = qGuiApp;
  if (!app) {
    error = "Qt: no application object";
    return nullptr;
  }
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) {
    error = "Qt: not running on X11 (platform \"" + QGuiApplication::platformName().toStdString() +
            "\")";
    return nullptr;
  }
  auto platform = std::make_unique<QtPlatform>(x11->display());
  // Pixel memory (as ConnectWin32 does it): every buffer sized from now on
  // lives where the server reads and writes it. A process whose buffers have
  // such a home already (a test's own, or an earlier platform's) keeps it.
  if (!X11SharedBuffers::InUse()) {
    try {
      platform->ShareBuffers();
    } catch (const std::exception& e) {
      error = e.what();
      return nullptr;
    }
  }
  return platform;
}

QtPlatform::QtPlatform(Display* display)
    : display_(display),
      own_{OpenConnectionLike(display)},
      pixels_(PixelsDisplay()),
      wake_(std::make_unique<QTimer>()) {
  // Errors of requests on the own connection outside a trap go to the
  // process's Xlib error handler, which Qt has made one that ignores them.
  wake_->setSingleShot(true);
  wake_->setTimerType(Qt::PreciseTimer);
  StartWaking();
  StartEnding();
  frameAtom_ = FrameExtentsAtom(display);
  appState_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged,
                               [this](Qt::ApplicationState state) {
                                 if (sink_) sink_->AppActivated(state == Qt::ApplicationActive);
                               });
}

void QtPlatform::ShareBuffers() { shared_ = std::make_unique<X11SharedBuffers>(PixelsDisplay()); }

QtPlatform::~QtPlatform() {
  StopEnding();
  QObject::disconnect(appState_);
  StopWaking();
}

bool QtPlatform::ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  const QString text = QString::fromUtf8(target);
  QUrl url(text, QUrl::StrictMode);
  // A plain path is a document, never something to interpret.
  if (!url.isValid() || url.scheme().isEmpty()) url = QUrl::fromLocalFile(text);
  return url.isValid() && QDesktopServices::openUrl(url);
}

void QtPlatform::ShowMessageBox(const std::string& title, const std::string& text, MessageIcon) {
  // QMessageBox runs its own loop: our timers and posted messages still
  // arrive, the idle notification (ours) does not.
  QMessageBox::critical(nullptr, QString::fromUtf8(title), QString::fromUtf8(text));
}

}  // namespace vizo::platform
