// vizo: the magnifier on the Linux desktop. Its only options are --help and
// --version; Qt's own options are not taken, except the session manager's
// restart (-session ID), which goes on to Qt.
#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/qt/QtPlatform.h"
#include "ui/VizoApp.h"
#include "util/Version.h"

namespace {

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string SettingsPlace() {
  std::string place;
  if (const auto path = vizo::platform::QtProfilePath(vizo::app::SettingsFileName())) place = "  " + *path + "\n";
  place += "  ($XDG_CONFIG_HOME/Vizo when XDG_CONFIG_HOME is set, otherwise ~/.config/Vizo)\n";
  return place;
}

// The icon the build drew, in every size, the same as the installed one.
QIcon AppIcon() {
  QIcon icon;
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(side).arg(QLatin1String(vizo::kAppId)));
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  using vizo::app::CommandLine;
  const CommandLine cmd = vizo::app::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                                        /*sessions=*/true);
  switch (cmd.kind) {
    case CommandLine::Kind::Help:
      return Print(vizo::app::UsageText("vizo", SettingsPlace()));
    case CommandLine::Kind::Version:
      return Print(vizo::app::VersionText());
    case CommandLine::Kind::Error:
      std::fprintf(stderr, "vizo: %s (see vizo --help)\n", cmd.error.c_str());
      return vizo::app::kUsageError;
    case CommandLine::Kind::Run:
      break;
  }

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
  // designed, whatever the screen's resolution or the desktop's scale.
  qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
  vizo::platform::UseDevicePixels(!wayland);
  // Only the program name, and the session to resume when the session
  // manager restarts the program: Qt's other options are not ours to take.
  std::string sessionOption = "-session";
  std::string session = cmd.session;
  char* qtArgv[] = {argv[0], sessionOption.data(), session.data(), nullptr};
  int qtArgc = session.empty() ? 1 : 3;
  if (qtArgc == 1) qtArgv[1] = nullptr;
  // What the task bar lists the program as: the title for WM_CLASS, the
  // desktop file for the window's entry. The caption stays the window's own.
  // The desktop file's name too, so that the task bar finds the menu entry and its icon.
  QCoreApplication::setApplicationName(QString::fromUtf8(vizo::ui::kApplicationTitle));
  QGuiApplication::setDesktopFileName(QLatin1String(vizo::kAppId));
  QApplication app(qtArgc, qtArgv);
  vizo::platform::RestoreScaleEnvironment();
  QApplication::setWindowIcon(AppIcon());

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
