// vizo: the magnifier on the Linux desktop. Reads no command line.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/qt/QtPlatform.h"
#include "ui/VizoApp.h"

int main(int, char** argv) {
  // X11 where its server shows the desktop; else Wayland (also in an XWayland
  // session, whose X root is black), where the screen cast gives the pixels.
  bool wayland = false;
  if (const auto noX11 = vizo::platform::X11Unavailable()) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const auto noWayland = display && *display ? vizo::platform::WaylandUnavailable() : noX11;
    if (noWayland) {
      std::fprintf(stderr, "vizo: cannot magnify: %s.\n", noWayland->c_str());
      return 1;
    }
    wayland = true;
  }
  // Qt runs where the pixels come from; the layout is in device pixels, as
  // designed, whatever the screen's resolution.
  qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Only the program name: Qt's own options are not ours to take.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);

  std::string error;
  auto platform = vizo::platform::ConnectQt(error);
  if (!platform) {
    std::fprintf(stderr, "vizo: cannot magnify: %s.\n", error.c_str());
    return 1;
  }
  return vizo::ui::RunVizo(*platform);
}
