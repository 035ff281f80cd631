// A private X desktop for the end-to-end tests: Xvfb, a window manager, a
// known pattern on the root window, and helpers to start programs on it, drive
// the pointer and keyboard with xdotool and read back the screen's pixels.
#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"
#include "x11/xvfb_server.h"

namespace vizo::e2e {

// Pixels as 0x00RRGGBB, row 0 at the top.
using Image = platform::Picture;
// The w x h part of image with its top-left at (x, y).
Image Crop(const Image& image, int x, int y, int w, int h);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::string ToString(const Rect& r);

// A child process; killed and reaped when the object goes, unless it has ended.
class Process {
 public:
  Process() = default;
  // env entries "NAME=value" replace or add variables; "NAME" alone removes one.
  // stdout and stderr go to the file outPath (or /dev/null when empty).
  static Process Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& outPath = {});
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit status (128 + signal for a signal), or nullopt after timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct RunResult {
  int status = -1;
  std::string out;  // stdout and stderr together
};

// Runs a program to its end (at most timeout) and collects its output.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Polls cond every few milliseconds until it holds or timeout passes.
bool PollUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

// The root pattern: every pixel differs from its neighbours in all three
// channels, so any misplaced or mis-filtered pixel shows.
uint32_t PatternPixel(int x, int y);

class Desktop {
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;

  Desktop();
  ~Desktop();

  // Empty when the desktop is up; otherwise why not (the test then skips).
  const std::string& Problem() const { return problem_; }
  Display* X() const { return xvfb_.Display(); }
  const std::string& Name() const { return xvfb_.Name(); }
  // The environment for programs on this desktop.
  std::vector<std::string> Env() const;

  // xdotool with these arguments; true when it succeeded.
  bool Xdo(const std::vector<std::string>& args);
  std::string XdoOut(const std::vector<std::string>& args);
  void MovePointer(int x, int y);

  // The top-level client window whose name matches the regular expression, or 0.
  Window FindWindow(const std::string& nameRegex);
  std::string WindowName(Window w);
  // Client area in root coordinates, and the outer rectangle with the frame.
  std::optional<Rect> ClientRect(Window w);
  std::optional<Rect> OuterRect(Window w);
  bool HasState(Window w, const char* state);
  // An override-redirect window (a popup menu) that is mapped now, or 0.
  Window FindPopup();
  // Shows a cursor of two opaque colours, the hotspot off its corner, over
  // the lower right quarter of the screen.
  void UseTestCursor();
  // Asks the window to close, as the close button does.
  void RequestClose(Window w);

  // The X server dies under everything on it; nothing of the desktop may be
  // used afterwards.
  void LoseDisplay() { xvfb_.Kill(); }

  Image Grab(const Rect& r);
  // Writes the picture as binary PPM (P6).
  static bool WritePpm(const std::filesystem::path& path, const Image& image);
  static std::optional<Image> ReadPpm(const std::filesystem::path& path);

 private:
  Window FindPopupUntrapped();
  vizo::testing::XvfbServer xvfb_;
  Process wm_;
  std::string problem_;
  Pixmap pattern_ = 0;
  Window cursorWindow_ = 0;
};

}  // namespace vizo::e2e
