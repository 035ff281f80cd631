// The one seam to the operating system. Every layer reaches the screen, the
// pointer, the cursor, the clock and the windows only through this interface;
// each backend (headless, win32, qt) implements it in one place. Beside it, a
// backend whose system copies the screen into or paints from memory of its own
// (a DIB section, a shared segment) installs a PixelMemoryFactory
// (image/Dib.h) in its Connect function, as ConnectWin32 and ConnectQt do;
// without one, buffers live on the heap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // The cursor's own size in pixels; 0 x 0 when the backend cannot tell.
  virtual TSize Size() const { return {}; }
  // Drawn through an AND and an XOR mask, without alpha: parts of it may be
  // transparent or invert what lies beneath, which only drawing it onto black
  // and onto white tells apart.
  virtual bool Monochrome() const { return false; }
  // Stays the same, and not 0, for as long as the backend hands over the same
  // picture (the same cursor at the same animation step): a caller may keep
  // what it drew of the last one with this number. 0: not known, draw anew.
  virtual uint64_t Serial() const { return 0; }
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

// A place and size in pixels.
struct WindowRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Of the rectangles, the first that holds point, else the one whose edge lies
// nearest to it (squared distance; the first of equals); an empty list gives
// an empty rectangle. For backends that get their monitors as a list.
inline WindowRect NearestDisplay(const std::vector<WindowRect>& displays, TPoint point) {
  WindowRect best;
  double bestDistance = -1;
  for (const WindowRect& r : displays) {
    // How far the point lies outside the rectangle on each axis (0 inside).
    const auto beyond = [](int64_t v, int64_t low, int64_t size) -> double {
      if (v < low) return static_cast<double>(low - v);
      if (v >= low + size) return static_cast<double>(v - (low + size - 1));
      return 0;
    };
    const double dx = beyond(point.X, r.Left, r.Width), dy = beyond(point.Y, r.Top, r.Height);
    // Exact for any distance a desk can have; only far beyond it approximate.
    const double distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      best = r;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

// Mouse buttons and modifier keys held during an input event, as bits.
enum ShiftBits : uint32_t {
  kShiftKey = 1u << 0,
  kAltKey = 1u << 1,
  kCtrlKey = 1u << 2,
  kLeftButton = 1u << 3,
  kRightButton = 1u << 4,
  kMiddleButton = 1u << 5,
};

// What the user did to a scroll bar; the values of the system's scroll
// requests (line up = 0 ... thumb track = 5 ... end scroll = 8). The form's
// scroll bar names the same type TScrollCode.
enum class ScrollRequest : int32_t {
  LineUp = 0,
  LineDown = 1,
  PageUp = 2,
  PageDown = 3,
  ThumbPosition = 4,
  ThumbTrack = 5,
  Top = 6,
  Bottom = 7,
  EndScroll = 8,
};

// A child control of a native window. UserData belongs to the layer above;
// the backend only hands it back through the event sink.
class NativeControl {
 public:
  virtual ~NativeControl() = default;
  void* UserData = nullptr;
  // Place and size in the parent window's client pixels.
  virtual void SetBounds(const WindowRect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  // A disabled control takes no input.
  virtual void SetEnabled(bool enabled) = 0;
  // Tool-tip text (UTF-8); empty for none.
  virtual void SetHint(const std::string& text) = 0;
  // Gives the control the keyboard focus; wheel turns then go to it first.
  virtual void SetFocus() = 0;
  // The name a screen reader announces for the control (UTF-8).
  virtual void SetAccessibleName(const std::string& name) { (void)name; }
};

struct ScrollBarState {
  bool Vertical = false;
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t Position = 0;  // within [Min, Max]
  int32_t SmallChange = 1;  // arrow buttons and arrow keys
  int32_t LargeChange = 1;  // clicks in the track and page keys
  int32_t PageSize = 0;  // thumb size in positions; 0 for the default thumb
};

class NativeScrollBar : public NativeControl {
 public:
  // Moves the thumb; raises no event.
  virtual void SetState(const ScrollBarState& state) = 0;
};

class NativeButton : public NativeControl {
 public:
  virtual void SetCaption(const std::string& text) = 0;
};

// One entry of a popup menu. A caption of exactly "-" is a separator line,
// which cannot be chosen; any other caption (the empty one too) is an entry.
struct MenuItemInfo {
  std::string Caption;
  bool Checked = false;
  bool RadioItem = false;  // the check mark shows as a round bullet
  bool Enabled = true;
  friend bool operator==(const MenuItemInfo&, const MenuItemInfo&) = default;
};

class NativeMenu {
 public:
  virtual ~NativeMenu() = default;
  void* UserData = nullptr;
  // Replaces every entry; the menu shows them in this order.
  virtual void SetItems(const std::vector<MenuItemInfo>& items) = 0;
  // Shows the menu at a screen point and returns; the entry the user chooses
  // arrives later as EventSink::MenuCommand. Choosing a separator or a
  // disabled entry, or dismissing the menu, reports nothing.
  virtual void Popup(TPoint screen) = 0;
};

// A picture handed to the system: 0x..RRGGBB words (the top byte is not
// looked at), row 0 at the top, rows Stride words apart.
struct PixelView {
  const uint32_t* Pixels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
};

// A wall-clock moment in the user's time zone.
struct LocalTime {
  int32_t Year = 0;
  int32_t Month = 0;  // 1..12
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
};

// How writing a new file ended.
enum class NewFileResult { Written, Exists, Failed };

// The sizes the system gives its own vertical scroll bars: the bar's width
// and the length of each arrow button and of the thumb, in pixels.
struct ScrollBarMetrics {
  int32_t Width = 0;
  int32_t Arrow = 0;
  int32_t Thumb = 0;
  friend bool operator==(const ScrollBarMetrics&, const ScrollBarMetrics&) = default;
};

// A native top-level window with a caption and a resizable frame; hidden and
// without caption when made.
class NativeWindow : public Window {
 public:
  void* UserData = nullptr;
  // Shows a short text over the client area, with a small square of colour
  // 0x00RRGGBB beside it when given, until HideNotice or the next notice.
  virtual void ShowNotice(const std::string& text, std::optional<uint32_t> swatch) {
    (void)text;
    (void)swatch;
  }
  virtual void HideNotice() {}
  // The loupe's overlays over the client area, each until hidden or shown
  // again: the readout, one line along the bottom edge (the top edge with
  // atTop) with a square of colour 0x00RRGGBB before it when given; the help,
  // a panel of lines (separated by '\n') over the picture. Neither is part of
  // the painted picture.
  virtual void ShowReadout(const std::string& text, std::optional<uint32_t> swatch, bool atTop) {
    (void)text;
    (void)swatch;
    (void)atTop;
  }
  virtual void HideReadout() {}
  virtual void ShowHelp(const std::string& text) { (void)text; }
  virtual void HideHelp() {}
  // Rewrites the title bar (UTF-8).
  virtual void SetCaption(const std::string& text) = 0;
  // Pixels per inch of the monitor the window is on: 96 at 100 % scaling.
  virtual int32_t PixelsPerInch() const { return 96; }
  // The system's vertical scroll bar at ppi pixels per inch; where it does
  // not tell, 16 pixels at 96 for each size, in proportion at the others.
  virtual ScrollBarMetrics VerticalScrollBar(int32_t ppi) const {
    const int32_t side = (16 * ppi + 48) / 96;
    return {side, side, side};
  }
  // Tool-tip text over the client area where no control lies (UTF-8); empty
  // for none.
  virtual void SetHint(const std::string& text) = 0;
  // The outer place and size: frame and caption included, screen pixels.
  virtual WindowRect Bounds() const = 0;
  // Moves and sizes the outer window at once. Raises no Resized event; the
  // client size follows from the frame.
  virtual void SetBounds(const WindowRect& outer) = 0;
  // The least outer size the user can drag the frame to.
  virtual void SetMinTrackSize(TSize outer) = 0;
  virtual void SetStayOnTop(bool onTop) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  // Queues a message for this window; it arrives as EventSink::UserMessage
  // once the loop takes it. False when the queue refuses it.
  virtual bool PostUserMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
  // The window itself holds the focus again (no child control has it).
  virtual void FocusSelf() = 0;
  // Child controls, visible when made, owned by the caller; each must be
  // destroyed before the window.
  virtual std::unique_ptr<NativeScrollBar> CreateScrollBar(bool vertical) = 0;
  virtual std::unique_ptr<NativeButton> CreateButton() = 0;
};

enum class MessageIcon { Error };

// Where a backend reports everything that happens. It never calls a form
// handler itself: the layer above implements this and routes each event.
// Every call comes from the message loop (or a modal loop inside it) on the
// user-interface thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Mouse moved to a point: over a child control (over != null; the point in
  // the control's own pixels) or over the client area (point in client pixels).
  virtual void MouseMove(NativeWindow& window, NativeControl* over, uint32_t shift,
                         TPoint point) = 0;
  // Wheel turned by delta (120 per notch, positive away from the user) while
  // focus (null: the window itself) had the keyboard focus.
  virtual void MouseWheel(NativeWindow& window, NativeControl* focus, uint32_t shift,
                          int32_t delta, TPoint screen) = 0;
  // Right button released over the client area at a screen point.
  virtual void ContextMenu(NativeWindow& window, TPoint screen) = 0;
  // The user chose entry index (0-based) of a popup menu.
  virtual void MenuCommand(NativeMenu& menu, int32_t index) = 0;
  // A user action on a scroll bar; the bar itself does not move. trackPos is
  // where the user drags the thumb to (for ThumbPosition and ThumbTrack; for
  // the other requests, where the thumb stands). The layer above, which owns
  // the step sizes, works out the position the request asks for.
  virtual void Scroll(NativeScrollBar& bar, ScrollRequest request, int32_t trackPos) = 0;
  virtual void ButtonClick(NativeButton& button) = 0;
  // A key combination as a shortcut value (virtual key + 0x2000 Shift,
  // 0x4000 Ctrl, 0x8000 Alt). Returns true when it was used.
  virtual bool ShortCut(NativeWindow& window, uint16_t shortCut) = 0;
  // The user or the system changed the window's size; Bounds and ClientSize
  // already tell the new one.
  virtual void Resized(NativeWindow& window) = 0;
  // The user asked to close the window.
  virtual void CloseRequest(NativeWindow& window) = 0;
  // The application was minimized or came back from that state; once per change.
  virtual void AppMinimized() = 0;
  virtual void AppRestored() = 0;
  // The application became the active one, or stopped being it.
  virtual void AppActivated(bool active) = 0;
  // A monitor came or went, or the desktop's layout changed.
  virtual void DisplaysChanged() {}
  // The window's pixels per inch changed (it moved to a monitor of another
  // density, or the user changed the scale); suggested is the outer place and
  // size the system proposes for it now. PixelsPerInch tells the new density.
  virtual void DpiChanged(NativeWindow& window, WindowRect suggested) {
    (void)window;
    (void)suggested;
  }
  // The user's session was locked or disconnected (away), or is back; once
  // per change. Meanwhile nobody sees the screen, and the system refuses it.
  virtual void SessionAway(bool away) { (void)away; }
  // A timer set with SetTimer expired; missed expiries come as one.
  virtual void Timer(uint32_t id) = 0;
  virtual void UserMessage(NativeWindow& window, uint32_t msg, uintptr_t wParam,
                           intptr_t lParam) = 0;
  // The message queue is empty. Set done to false to be called again without
  // waiting for a message; waitMs (0 at first) then says how long nothing is
  // due, so the loop may sleep that long unless a message comes first.
  virtual void Idle(bool& done, uint32_t& waitMs) = 0;
  // A key asked for the window's context menu (the menu key, Shift+F10); it
  // opens wherever the pointer is.
  virtual void ContextMenuKey(NativeWindow& window) { (void)window; }
  // The system asks the program to end as its close button would (a
  // termination signal, the session manager).
  virtual void EndRequest() {}
  // The session ends now and the process with it as soon as this returns:
  // the whole shutdown runs inside it.
  virtual void SessionEnd() {}
  // What must survive is to be kept now, quietly and without touching any
  // window: the display is gone and the process is ending, or the session
  // manager asks before it ends the session.
  virtual void SaveState() {}
};

class Platform {
 public:
  virtual ~Platform() = default;

  // screen
  // The primary display's rectangle in screen pixels, read afresh at every
  // call. On Windows it always starts at (0, 0); on X11 it need not.
  virtual WindowRect PrimaryDisplay() = 0;
  // The rectangle of the monitor that holds point, or of the monitor nearest
  // to it when the point lies on none (a gap between monitors, off every one);
  // read afresh at every call. Without monitors of its own the primary display.
  virtual WindowRect DisplayAt(TPoint point) {
    (void)point;
    return PrimaryDisplay();
  }
  // Every monitor's rectangle, the primary one first; read afresh at every call.
  virtual std::vector<WindowRect> Displays() { return {PrimaryDisplay()}; }
  // Copies target.Width() x target.Height() screen pixels from (left, top) into
  // the target. False when the system refuses; the target then keeps its content.
  virtual bool CopyScreen(TDIB& target, int32_t left, int32_t top) = 0;

  // False while the screen and the pointer belong to a desktop other than the
  // user's (the lock screen, a secure prompt): there is nothing to copy then.
  virtual bool ScreenAccessible() { return true; }

  // pointer
  // The pointer position in screen pixels; false (pos untouched) when refused.
  virtual bool CursorPos(TPoint& pos) = 0;

  // The frame tick's reads. Between the two calls a backend may ask for the
  // pointer, the displays and the screen's size together, in one exchange with
  // the system, the first time one of them is read; each is still read afresh
  // in that tick, and nothing is carried over to the next.
  virtual void BeginTick() {}
  virtual void EndTick() {}
  // In a tick: the copy the tick will most likely ask for (where the last one
  // was, the pointer at rest). A backend may start it with the tick's other
  // reads; CopyScreen of this very target and place then takes that answer,
  // and any other copy is made afresh over it.
  virtual void ExpectCopy(TDIB& target, int32_t left, int32_t top) {
    (void)target;
    (void)left;
    (void)top;
  }

  // cursor
  // The current cursor image, or null when there is none or it cannot be had.
  virtual std::unique_ptr<CursorImage> CurrentCursor() = 0;

  // time
  // Two millisecond clocks, each an unsigned count that wraps at 2^32. A
  // reading of one means nothing to the other: they need not start together
  // or step alike. Headless gives both the one counter the test sets.
  // The clock of the activity stamp (when the user last moved over the window
  // or touched a control; the frame tick hides the controls once it is 500 ms
  // old and the pointer has left): time since system start, in whatever steps
  // the system counts it (Windows: GetTickCount, every 10 to 16 ms).
  virtual uint32_t TickCount() = 0;
  // The clock the idle driver paces the frames by, as fine as the system has
  // (Windows: the multimedia clock timeGetTime at 1 ms; Linux: whole
  // milliseconds of the monotonic clock, the same count as TickCount). A
  // backend may count the wait Idle asks for from the start of the
  // millisecond it last read here (the Qt loop does), so read it in Idle.
  virtual uint32_t MilliSeconds() = 0;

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
  // The writes to file from here to EndProfileUpdate are one update: another
  // process's update of the same file does not mix with it (it waits, or is
  // waited for), and the file never holds a part of it. Reads meanwhile see
  // the writes made so far.
  virtual void BeginProfileUpdate(const std::string& file) { (void)file; }
  // Ends the update: its writes are in the file. False when they could not be
  // put there (the file is then as before them; ProfileError says why).
  virtual bool EndProfileUpdate(const std::string& file) {
    (void)file;
    return true;
  }
  // Where file lives, as the user can find it (UTF-8), for messages.
  virtual std::string ProfileLocation(const std::string& file) { return file; }
  // The system's reason for the store's last refusal (one line; empty when
  // it gave none).
  virtual std::string ProfileError() { return {}; }
  // windows and controls
  // A hidden top-level window, owned by the caller.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow() = 0;
  // An empty popup menu, owned by the caller.
  virtual std::unique_ptr<NativeMenu> CreatePopupMenu() = 0;

  // event loop
  // Where events go from now on (null: nowhere); the sink outlives its use.
  virtual void SetEventSink(EventSink* sink) = 0;
  // Runs the loop until QuitMessageLoop: each message goes to the sink;
  // when the queue is empty, Idle, and the thread waits for the next message
  // unless Idle says not to (then at most the time Idle gave).
  virtual void RunMessageLoop() = 0;
  // Ends RunMessageLoop once the current message has been handled.
  virtual void QuitMessageLoop() = 0;
  // A loop waiting for a message goes on to its next idle notification, as if
  // one had arrived (someone started polling outside any message).
  virtual void WakeLoop() = 0;
  // Starts (or restarts) timer id with an interval in ms (> 0). Each expiry
  // makes one Timer event pending, never more; it is taken only when no other
  // message waits. False when the system has no timer left.
  virtual bool SetTimer(uint32_t id, uint32_t intervalMs) = 0;
  // Stops timer id and drops its pending expiry.
  virtual void KillTimer(uint32_t id) = 0;
  // (The idle driver's clock, MilliSeconds, is under time above.)

  // shell
  // Hands a document or address to the system's default handler; true when
  // the shell accepted it.
  virtual bool ShellOpen(const std::string& target) = 0;

  // pictures and clipboard
  // The user's pictures folder (UTF-8), which may not exist yet; empty when
  // the system has none.
  virtual std::string PicturesFolder() { return {}; }
  // Writes picture as an 8-bit RGB PNG to a file called name (no folder) in
  // folder, creating the folder when missing. Never replaces a file: Exists
  // when name is taken. On Failed no file is left and error holds one line.
  virtual NewFileResult WritePngFile(const std::string& folder, const std::string& name,
                                     const PixelView& picture, std::string& error) {
    (void)folder;
    (void)name;
    (void)picture;
    error = "Saving pictures is not supported here";
    return NewFileResult::Failed;
  }
  // Puts the picture on the clipboard as an image; false with one line in error.
  virtual bool SetClipboardImage(const PixelView& picture, std::string& error) {
    (void)picture;
    error = "Copying pictures is not supported here";
    return false;
  }
  // Puts UTF-8 text on the clipboard; false with one line in error.
  virtual bool SetClipboardText(const std::string& text, std::string& error) {
    (void)text;
    error = "Copying text is not supported here";
    return false;
  }
  // The local time now, or nullopt when the system cannot tell.
  virtual std::optional<LocalTime> LocalNow() { return std::nullopt; }

  // message box
  // Shows a modal box with an OK button and returns when it is dismissed. Like
  // the system's own, it runs a message loop of its own meanwhile: messages
  // and timers still reach the sink, idle notifications do not.
  virtual void ShowMessageBox(const std::string& title, const std::string& text,
                              MessageIcon icon) = 0;
};

}  // namespace vizo::platform
