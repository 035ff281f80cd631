// How long a change of the screen takes to show in the magnifier's window, on
// an X server: a small window of its own under the pointer changes colour,
// and one root pixel inside the magnifier's picture is read until it shows
// the new colour.
//
//   vizo-latency-probe X Y WATCH_X WATCH_Y COUNT
//
// X, Y: where the pointer is (the probe's 64 x 64 window is centred there);
// WATCH_X, WATCH_Y: a root pixel inside the picture that shows the screen
// near X, Y. COUNT changes, each after a random pause of 30..60 ms so that
// they fall at every phase of the magnifier's frame timer. Prints the median,
// 95th percentile and largest latency in milliseconds, and how many changes
// never showed within a second. Exit status 0 when at least one showed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSide = 64;
constexpr unsigned long kColours[2] = {0xFF0000ul, 0x0000FFul};

// The magnifier may darken a flat area by a level or two (its bilinear blend)
// and blends a cursor or a crosshair nearby: compare by the dominant channel.
bool Shows(unsigned long pixel, int which) {
  const unsigned long r = (pixel >> 16) & 0xFF, b = pixel & 0xFF;
  return which == 0 ? r > 160 && b < 96 : b > 160 && r < 96;
}

bool Parse(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  long x = 0, y = 0, wx = 0, wy = 0, count = 0;
  if (argc != 6 || !Parse(argv[1], x) || !Parse(argv[2], y) || !Parse(argv[3], wx) || !Parse(argv[4], wy) ||
      !Parse(argv[5], count) || count < 1 || count > 100000) {
    std::fprintf(stderr, "usage: vizo-latency-probe X Y WATCH_X WATCH_Y COUNT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vizo-latency-probe: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = kColours[1];
  const Window probe = XCreateWindow(display, root, static_cast<int>(x - kSide / 2), static_cast<int>(y - kSide / 2),
                                     kSide, kSide, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(display, probe);
  XSync(display, False);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause(30, 60);
  std::vector<double> latencies;
  long missed = 0;
  // Settle on the first colour before timing anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (long i = 0; i < count; ++i) {
    const int which = static_cast<int>(i % 2);
    XSetWindowBackground(display, probe, kColours[which]);
    XClearWindow(display, probe);
    XSync(display, False);
    const Clock::time_point start = Clock::now();
    bool shown = false;
    while (Clock::now() - start < std::chrono::seconds(1)) {
      XImage* image = XGetImage(display, root, static_cast<int>(wx), static_cast<int>(wy), 1, 1, AllPlanes, ZPixmap);
      const bool match = image && Shows(XGetPixel(image, 0, 0), which);
      if (image) XDestroyImage(image);
      if (match) {
        shown = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (shown) {
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    } else {
      ++missed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  if (latencies.empty()) {
    std::printf("latency: no change showed (%ld missed)\n", missed);
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * static_cast<double>(latencies.size())))];
  };
  std::printf("latency ms: median %.1f p95 %.1f max %.1f (%zu changes, %ld missed)\n", at(0.5), at(0.95),
              latencies.back(), latencies.size(), missed);
  return 0;
}
