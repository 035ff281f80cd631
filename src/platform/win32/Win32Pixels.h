// The Windows backend's pixels, clock and settings store. The full Win32
// platform delegates its screen, pointer, cursor, time and settings-store
// members to these classes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

// <windows.h> renames WriteProfileString to its A or W form; the seam's member
// keeps its own name in every file that includes this one after it.
#ifdef WriteProfileString
#undef WriteProfileString
#endif

namespace vizo::platform::win32 {

// Pixel memory in a top-down 32-bit DIB section selected into a memory DC of
// its own, so GDI draws straight into the buffer; null when either cannot be had.
std::unique_ptr<PixelMemory> MakeDibSection(int32_t width, int32_t height);
// Every buffer sized from now on is a DIB section.
void UseDibSections();

// The image of a cursor handle (HCURSOR), animated ones at the step they
// show at nowMs (GetTickCount); null when the system gives no image for it.
std::unique_ptr<CursorImage> CursorImageOf(void* cursor, uint32_t nowMs);
// The step of an animation whose steps last ratesJiffies (1/60 s each) at
// nowMs, counted from the clock's start; 0 when it has no length.
uint32_t AnimationStep(const std::vector<uint32_t>& ratesJiffies, uint32_t nowMs);

struct CursorIcon;  // win32_cursor.cpp

class Win32Pixels {
 public:
  Win32Pixels() = default;
  ~Win32Pixels();
  Win32Pixels(const Win32Pixels&) = delete;
  Win32Pixels& operator=(const Win32Pixels&) = delete;

  // screen
  WindowRect PrimaryDisplay();
  WindowRect DisplayAt(TPoint point);
  std::vector<WindowRect> Displays();
  // False while the input desktop is not ours to open (the lock screen, a
  // secure prompt).
  bool ScreenAccessible();
  // Only into a buffer that is a DIB section (false otherwise).
  bool CopyScreen(TDIB& target, int32_t left, int32_t top);
  // Between the two, the primary display and the virtual screen are read in
  // one enumeration of the monitors, the first time either is asked for, and
  // the pointer and the cursor in one cursor record; the next tick reads
  // them afresh.
  void BeginTick();
  void EndTick();
  // pointer
  bool CursorPos(TPoint& pos);
  // cursor
  // Its bitmaps are read again only when the system shows another cursor
  // handle (or a second has passed); until then images share them and have
  // one Serial (per animation step).
  std::unique_ptr<CursorImage> CurrentCursor();
  // How many times the cursor's bitmaps have been read.
  int64_t CursorReads() const;
  // time
  uint32_t TickCount();
  // The multimedia clock (timeGetTime) for the idle driver.
  uint32_t MilliSeconds();

 private:
  // The monitors as one enumeration gives them: the primary display (the one
  // at the origin) and the virtual screen (their bounds).
  struct Layout {
    WindowRect primary, virtualScreen;
  };
  // The tick's layout, read on first use; nullopt outside a tick.
  const Layout* TickLayout();
  bool inTick_ = false;
  std::optional<std::optional<Layout>> tickLayout_;
  // Of the cursor record read for the tick's pointer: its handle and flags.
  struct TickCursor {
    void* cursor;
    uint32_t flags;
  };
  std::optional<TickCursor> tickCursor_;
  // The screen's DC, kept from copy to copy: taking one and giving it back
  // resets it each time (under Wine a font selection and a visible-region
  // request). Taken again whenever the virtual screen it was taken for changes.
  void* screenDc_ = nullptr;  // HDC
  WindowRect screenDcFor_;
  void* ScreenDc(const WindowRect& virtualScreen);
  void DropScreenDc();
  static constexpr uint32_t kIconRereadMs = 1000;
  std::shared_ptr<const CursorIcon> icon_;  // of the cursor shown last
  uint32_t iconReadAt_ = 0;
  uint32_t iconStep_ = 0;
  uint64_t cursorSerial_ = 0;
  uint64_t cursorReads_ = 0;
};

// UTF-8 <-> UTF-16. Widen gives nullopt for text that is not valid UTF-8;
// Narrow writes U+FFFD for unpaired surrogates.
std::optional<std::wstring> Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

class Win32Profile {
 public:
  // Files named without a folder live in folder (UTF-8); empty: in the
  // Windows directory, where the system itself looks for such a name.
  explicit Win32Profile(std::string folder = {}) : folder_(std::move(folder)) {}

  // settings store
  std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                               const std::string& key);
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& value);

  // The full path a file name stands for, or nullopt when the name is not a
  // plain file name.
  std::optional<std::wstring> PathOf(const std::string& file) const;

 private:
  std::string folder_;
};

}  // namespace vizo::platform::win32
