// The one seam to the operating system. Every layer reaches the screen, the
// pointer, the cursor, the clock and the windows only through this interface;
// each backend (headless, win32, qt) implements it in one place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "image/Dib.h"

namespace vizo::platform {

// The cursor the system shows now. Holds whatever the system handed over for
// it (on Windows the icon's two bitmaps) and releases it when destroyed.
class CursorImage {
 public:
  virtual ~CursorImage() = default;
  // The hotspot in the cursor's own pixels.
  virtual TPoint Hotspot() const = 0;
  // Draws the cursor at its own size with its top-left corner at (left, top)
  // of the target, as the system draws a cursor (DI_NORMAL); clipped.
  virtual void Draw(TDIB& target, int32_t left, int32_t top) = 0;
};

// A native top-level window, as far as the frame tick needs one.
class Window {
 public:
  virtual ~Window() = default;
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const = 0;
  // Size of the client area in pixels.
  virtual TSize ClientSize() const = 0;
  // Copies the buffer one to one into the client area with its top-left at
  // client (x, y); what lies beyond the client area is clipped.
  virtual void Paint(const TDIB& buffer, int32_t x, int32_t y) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // screen
  // Size of the primary display in pixels, read afresh at every call.
  virtual TSize ScreenSize() = 0;
  // Copies target.Width() x target.Height() screen pixels from (left, top) into
  // the target. False when the system refuses; the target then keeps its content.
  virtual bool CopyScreen(TDIB& target, int32_t left, int32_t top) = 0;

  // pointer
  // The pointer position in screen pixels; false (pos untouched) when refused.
  virtual bool CursorPos(TPoint& pos) = 0;

  // cursor
  // The current cursor image, or null when there is none or it cannot be had.
  virtual std::unique_ptr<CursorImage> CurrentCursor() = 0;

  // time
  // Milliseconds since system start, an unsigned count that wraps at 2^32.
  virtual uint32_t TickCount() = 0;

  // settings store
  // The profile-string functions over a settings file named without a folder
  // (the backend decides where it lives). Texts are UTF-8.
  // The value of key in section, or nullopt when the file, section or key is
  // missing. Reading never creates the file.
  virtual std::optional<std::string> ReadProfileString(const std::string& file,
                                                       const std::string& section,
                                                       const std::string& key) = 0;
  // Writes key=value into section, creating the file or section as needed.
  // False when the write is refused; the file is then as it was.
  virtual bool WriteProfileString(const std::string& file, const std::string& section,
                                  const std::string& key, const std::string& value) = 0;
};

}  // namespace vizo::platform
