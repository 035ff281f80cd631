// Counts the pictures a window receives, on an X server: every drawing into
// the window (or its children) that covers at least the given share of its
// area is one picture. The DAMAGE extension reports each drawing as it happens.
//
//   vizo-frame-counter WINDOW SECONDS [SHARE]
//
// WINDOW: the window's id (decimal or 0x hex); SHARE: the least part of the
// window's area a drawing must cover to count (default 0.5). Prints
// "frames N in S s" and exits 0; 2 on bad arguments or without the extension.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long window = argc >= 3 ? std::strtoul(argv[1], &end, 0) : 0;
  const bool windowOk = argc >= 3 && end != argv[1] && *end == '\0' && window != 0;
  const double seconds = argc >= 3 ? std::strtod(argv[2], &end) : 0;
  const bool secondsOk = argc >= 3 && *end == '\0' && seconds > 0 && seconds <= 3600;
  double share = 0.5;
  if (argc == 4) share = std::strtod(argv[3], &end);
  const bool shareOk = argc != 4 || (*end == '\0' && share > 0 && share <= 1);
  if (argc < 3 || argc > 4 || !windowOk || !secondsOk || !shareOk) {
    std::fprintf(stderr, "usage: vizo-frame-counter WINDOW SECONDS [SHARE]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "vizo-frame-counter: cannot open the display\n");
    return 2;
  }
  int event = 0, error = 0;
  if (!XDamageQueryExtension(d, &event, &error)) {
    std::fprintf(stderr, "vizo-frame-counter: the server has no DAMAGE extension\n");
    return 2;
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, window, &a)) {
    std::fprintf(stderr, "vizo-frame-counter: no window %lu\n", window);
    return 2;
  }
  const double least = share * a.width * a.height;
  XDamageCreate(d, window, XDamageReportRawRectangles);
  XSync(d, False);
  long frames = 0;
  const auto stop = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != event + XDamageNotify) continue;
      const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
      if (static_cast<double>(n.area.width) * n.area.height >= least) ++frames;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stop - Clock::now()).count();
    if (left <= 0) break;
    poll(&fd, 1, static_cast<int>(left));
  }
  std::printf("frames %ld in %.3f s\n", frames, seconds);
  XCloseDisplay(d);
  return 0;
}
