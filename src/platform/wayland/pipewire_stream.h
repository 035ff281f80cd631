// A PipeWire video stream of a monitor, consumed on the caller's thread: the
// stream's loop is iterated by whoever owns the object (its descriptor tells
// when there is something to do), so nothing here runs on another thread and
// nothing is locked. The newest whole picture is held (its buffer is given
// back when a newer one arrives), and the pointer and cursor image of every
// buffer's metadata are kept. Private to src/platform/wayland and its tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/stream_frames.h"

namespace vizo::platform::wayland {

class PipeWireStream {
 public:
  struct Options {
    // Ask for cursor metadata (the pointer position and image with every buffer).
    bool cursorMeta = true;
  };
  // Connects over fd (taken over; -1: the user's own PipeWire daemon) to the
  // node and asks for shared-memory BGRx/BGRA pictures. Null, with error set
  // to one line, when the connection cannot be made.
  static std::unique_ptr<PipeWireStream> Connect(int fd, uint32_t node, Options options,
                                                 std::string& error);
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // Readable when the loop has something to do; then call Dispatch.
  int Fd() const;
  // Handles whatever is pending, without waiting.
  void Dispatch();
  // Handles events for up to timeoutMs, until the first picture has come or
  // the stream failed. False, with error set, when it failed or the time ran out.
  bool WaitForPicture(int timeoutMs, std::string& error);

  // The negotiated picture size; 0 x 0 before negotiation.
  TSize Size() const;
  // The newest whole picture, valid until the next Dispatch.
  const std::optional<FrameView>& Frame() const;
  // Where the last metadata put the pointer, if any did.
  const std::optional<TPoint>& Pointer() const;
  // The cursor image the metadata last sent; null while hidden or before any.
  const CursorBitmap* Cursor() const;
  // Set once the stream failed or was ended by the other side; one line.
  const std::string& Failure() const;

  // Counters for measurement: buffers with a picture, buffers with only
  // metadata, and when (steady clock, ns) the newest of each arrived.
  struct Counts {
    uint64_t frames = 0;
    uint64_t pointerOnly = 0;
    int64_t lastFrameNs = 0;
    int64_t lastPointerNs = 0;
  };
  const Counts& Stats() const;

 // The stream's own state, which its callbacks reach too.
  struct State;

 private:
  PipeWireStream();
  std::unique_ptr<State> s_;
};

}  // namespace vizo::platform::wayland
