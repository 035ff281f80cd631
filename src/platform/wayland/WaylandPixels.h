// The Linux build's screen, pointer and cursor on a Wayland desktop (and in
// its XWayland sessions, whose X root shows none of it): a monitor's picture
// from the ScreenCast portal's PipeWire stream, the pointer's place and the
// cursor image from the stream's cursor metadata. Implements for the seam:
//   screen:  ScreenSize, CopyScreen
//   pointer: CursorPos
//   cursor:  CurrentCursor
// Coordinates are the monitor's pixels. The stream is served on the calling
// (user-interface) thread, from the Qt event loop and at every call; nothing
// is locked. Needs a running QApplication.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace vizo::platform {

namespace wayland {
class PipeWireStream;
}

class WaylandPixels {
 public:
  struct Options {
    // Where the desktop's token for the permission is kept between runs, so
    // that its dialog asks only once; empty: nowhere.
    std::string tokenFile;
  };
  // Opens the screen cast; null, with error set to one line, when the
  // desktop cannot give a picture with the pointer or the user refused.
  static std::unique_ptr<WaylandPixels> Open(const Options& options, std::string& error);
  ~WaylandPixels();
  WaylandPixels(const WaylandPixels&) = delete;
  WaylandPixels& operator=(const WaylandPixels&) = delete;

  // The monitor's size in pixels.
  TSize ScreenSize();
  // Copies target.Width() x target.Height() pixels from (left, top) of the
  // newest picture as 0x00RRGGBB words; pixels beyond the monitor read as 0.
  // False (target unchanged) while the stream has no picture.
  bool CopyScreen(TDIB& target, int32_t left, int32_t top);
  // Where the metadata last put the pointer; the monitor's centre until it
  // has said. Never refused: once the stream has ended the place stays.
  bool CursorPos(TPoint& pos);
  // The cursor image the metadata last sent; null while it is hidden.
  std::unique_ptr<CursorImage> CurrentCursor();

  // For measurement.
  const wayland::PipeWireStream& Stream() const;

 private:
  struct State;
  explicit WaylandPixels(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// The token kept in path, or empty when there is none that looks like one.
std::string ReadRestoreToken(const std::string& path);
// Replaces the file's content with the token, readable by the user only,
// never half-written; false when that cannot be done.
bool WriteRestoreToken(const std::string& path, const std::string& token);

}  // namespace vizo::platform
