// The Qt platform's connection and its plain services:
//   ConnectQt
//   screen, pointer, cursor, time: ScreenSize, CopyScreen, CursorPos,
//     CurrentCursor, TickCount (through X11Pixels on Qt's own X connection,
//     or WaylandPixels on Wayland)
//   shell: ShellOpen
//   message box: ShowMessageBox
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include <chrono>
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
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    WaylandPixels::Options options;
    options.tokenFile = QtProfilePath(kScreenCastTokenFile).value_or(std::string());
    auto pixels = WaylandPixels::Open(options, error);
    if (!pixels) return nullptr;
    return std::make_unique<QtPlatform>(std::move(pixels));
  }
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) {
    error = "Qt: not running on X11 or Wayland (platform \"" + QGuiApplication::platformName().toStdString() +
            "\")";
    return nullptr;
  }
  return std::make_unique<QtPlatform>(x11->display());
}

QtPlatform::QtPlatform(std::unique_ptr<WaylandPixels> pixels)
    : display_(nullptr), wayland_(std::move(pixels)), wake_(std::make_unique<QTimer>()) {
  Start();
}

uint32_t QtPlatform::TickCount() {
  if (x11_) return x11_->TickCount();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

QtPlatform::QtPlatform(Display* display)
    : display_(display),
      own_{OpenConnectionLike(display)},
      wake_(std::make_unique<QTimer>()) {
  x11_.emplace(PixelsDisplay());
  // Errors of requests on the own connection outside a trap go to the
  // process's Xlib error handler, which Qt has made one that ignores them.
  // The buffers the window makes from now on live where the server reads and
  // writes them. Another platform on the same process keeps the heap.
  try {
    shared_ = std::make_unique<X11SharedBuffers>(PixelsDisplay());
  } catch (const std::logic_error&) {
  }
  frameAtom_ = FrameExtentsAtom(display);
  Start();
}

void QtPlatform::Start() {
  wake_->setSingleShot(true);
  wake_->setTimerType(Qt::PreciseTimer);
  StartWaking();
  appState_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged,
                               [this](Qt::ApplicationState state) {
                                 if (sink_) sink_->AppActivated(state == Qt::ApplicationActive);
                               });
}

QtPlatform::~QtPlatform() {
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
