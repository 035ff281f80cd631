// vizo: the magnifier on the Linux desktop. Reads no command line.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/qt/QtPlatform.h"
#include "ui/VizoApp.h"

int main(int, char** argv) {
  if (const auto why = vizo::platform::X11Unavailable()) {
    std::fprintf(stderr, "vizo: cannot magnify: %s.\n", why->c_str());
    return 1;
  }
  // The pixels come from X11, so Qt must run there too; the layout is in
  // device pixels, as designed, whatever the screen's resolution.
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Only the program name: Qt's own options are not ours to take.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  // What the task bar lists the program as: the title for WM_CLASS, the
  // desktop file for the window's entry. The caption stays the window's own.
  QCoreApplication::setApplicationName(QString::fromUtf8(vizo::ui::kApplicationTitle));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(vizo::ui::kApplicationId));
  QApplication app(qtArgc, qtArgv);

  std::string error;
  auto platform = vizo::platform::ConnectQt(error);
  if (!platform) {
    std::fprintf(stderr, "vizo: cannot magnify: %s.\n", error.c_str());
    return 1;
  }
  const int rc = vizo::ui::RunVizo(*platform);
  platform.reset();
  // Ended by a signal, closed as by the close button: everything is saved
  // and shut down, and whoever sent it sees the signal as the end.
  if (const int sig = vizo::platform::QtEndSignal()) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return rc;
}
