// Whether this session has an X server that shows the desktop, or a Wayland
// compositor: X11Unavailable, WaylandUnavailable; and the scale its X server
// asks for: ReadX11ScaleHints. Plain Xlib, before Qt exists (and apart from Qt's headers,
// which Xlib's macros would break).
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/qt/QtPlatform.h"
#include "platform/qt/qt_scaling.h"

namespace vizo::platform {
namespace {

// A name from the environment may hold anything; it must not break the line.
std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    const auto u = static_cast<unsigned char>(*p);
    out.push_back(u < 0x20 || u == 0x7F ? '?' : *p);
  }
  return out;
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

std::optional<std::string> X11Unavailable() {
  const bool wayland = Set("WAYLAND_DISPLAY");
  if (!Set("DISPLAY")) {
    if (wayland) {
      return std::string(
          "this is a Wayland session without X11 access to the screen (DISPLAY is not set), so "
          "the desktop cannot be read");
    }
    return std::string("there is no display to magnify (DISPLAY is not set)");
  }
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(name);
  if (!display) {
    return "the X display \"" + Printable(name) + "\" cannot be opened" +
           (wayland ? " (XWayland is not usable)" : "");
  }
  // XWayland shows only X11 windows on its root: the rest of the desktop
  // would read as black.
  int opcode = 0, event = 0, error = 0;
  const bool xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error);
  XCloseDisplay(display);
  if (xwayland) {
    return std::string(
        "this is a Wayland session: its X11 server (XWayland) cannot read the desktop, which "
        "would show black");
  }
  return std::nullopt;
}

std::optional<std::string> WaylandUnavailable() {
  if (!Set("WAYLAND_DISPLAY")) return std::string("there is no Wayland display (WAYLAND_DISPLAY is not set)");
  const std::string name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name;
  if (name.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') {
      return "the Wayland display \"" + Printable(name.c_str()) + "\" cannot be reached (XDG_RUNTIME_DIR is not set)";
    }
    path = std::string(runtime) + "/" + name;
  }
  // Qt would end the process with its own message where no compositor answers.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  bool reached = false;
  if (path.size() < sizeof addr.sun_path) {
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    reached = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (!reached) return "the Wayland display \"" + Printable(name.c_str()) + "\" cannot be reached";
  return std::nullopt;
}

X11ScaleHints ReadX11ScaleHints() {
  X11ScaleHints hints;
  Display* display = Set("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  if (!display) return hints;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        hints.xftDpi = ParseDpi(std::string_view(value.addr, strnlen(value.addr, value.size)));
      }
      XrmDestroyDatabase(db);
    }
  }
  // Qt lists the primary monitor first and names each screen after its monitor.
  int event = 0, error = 0, major = 0, minor = 0;
  if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
      int chosen = count > 0 ? 0 : -1;
      for (int i = 0; i < count; ++i) {
        if (m[i].primary) {
          chosen = i;
          break;
        }
      }
      if (chosen >= 0) {
        if (char* name = XGetAtomName(display, m[chosen].name)) {
          hints.primaryScreen = name;
          XFree(name);
        }
      }
      XRRFreeMonitors(m);
    }
  }
  XCloseDisplay(display);
  return hints;
}

}  // namespace vizo::platform
