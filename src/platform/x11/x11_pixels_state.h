// What an X11Pixels object keeps between calls; private to src/platform/x11.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_segment.h"

namespace vizo::platform::x11 {

struct PixelsState {
  Display* display = nullptr;
  xcb_connection_t* xcb = nullptr;  // the display's own, asked for once
  ::Window root = 0;
  X11Pixels::Options options;
  bool readable = false;  // a visual whose pixels are our words
  bool shm = false;
  bool fixes = false;
  bool monitors = false;  // RandR 1.5
  std::string lastError;

  // The screen copy's own segment, sized for the last target that is not in
  // a segment itself (x11_screen_copy.cpp).
  std::unique_ptr<Segment> scratch;
  // The cursor as last fetched (x11_cursor.cpp). While the server sends no
  // notification of another one (selected on the root: cursorNotify), every
  // frame reuses it.
  std::shared_ptr<const XFixesCursorImage> cursor;
  bool cursorNotify = false;
  int fixesEvent = 0;  // the extension's first event code
  int64_t cursorFetches = 0;
  // The root's size as last asked for, to tell which captures cross its edge
  // without asking every frame; 0 x 0 until asked.
  TSize knownRoot;

  // The frame tick's reads (x11_tick_reads.cpp): between BeginTick and
  // EndTick the pointer, the monitors and the root's size go out as one
  // batch the first time one of them is read, and each reply is taken once.
  struct TickReads {
    bool open = false;
    bool asked = false;
    bool pointerPending = false, monitorsPending = false, geometryPending = false;
    xcb_query_pointer_cookie_t pointer{};
    xcb_randr_get_monitors_cookie_t monitors{};
    xcb_get_geometry_cookie_t geometry{};
    std::optional<TSize> root;  // as read in this tick
    // The copy expected for this tick, sent after the reads above.
    bool copyPending = false;
    // The expected copy was answered: all the server sent before it has been
    // read off the connection, so nothing more is read to see it.
    bool copyAnswered = false;
    xcb_shm_get_image_cookie_t copy{};
    const uint8_t* copyBits = nullptr;
    int32_t copyLeft = 0, copyTop = 0, copyWidth = 0, copyHeight = 0;
  };
  TickReads tick;

  void Fail(const char* message) { lastError = message; }
  // The root window's size now, read once a tick (x11_tick_reads.cpp).
  TSize RootSize();
  // The tick's batch, sent if it has not gone out yet; false outside a tick.
  bool AskTick();
  // The pointer from the tick's batch: nullopt when the batch has none left
  // (outside a tick, or taken already); else whether the server answered.
  std::optional<bool> TakeTickPointer(TPoint& pos);
  // The active monitors from the tick's batch, as RandR lists them with the
  // primary's index; false when the batch has none left.
  bool TakeTickMonitors(std::vector<WindowRect>& list, int& primary);
  // The expected copy's answer, waited for: whether the server wrote the
  // pixels. False when none is pending.
  bool TakeExpectedCopy();
  void EndTick();
  // The scratch segment at w x h, made anew when its size differs; false,
  // with shared memory off for good, when none can be had.
  bool EnsureScratch(int32_t w, int32_t h);
  // Turns shared memory off for good with one message.
  void GiveUpShm(const char* message);
};

}  // namespace vizo::platform::x11
