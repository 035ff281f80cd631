// The deterministic backend: a still picture as the primary display, a
// scripted pointer, clock and cursor, and windows that record what is painted.
// Tests and vizo-frame run the real engine on it.
//
// Its message loop runs only when a test drives it: every input call below
// queues its event and, while the loop runs (RunMessageLoop until
// QuitMessageLoop), handles what is pending before it returns; time passes
// only through AdvanceClock, one millisecond per step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vizo::platform {

// A picture of 0x00RRGGBB words, row 0 at the top.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  friend bool operator==(const Picture&, const Picture&) = default;
};

// A cursor image of 0xAARRGGBB words: alpha 0 is transparent, any other alpha
// is drawn opaque as 0x00RRGGBB. A monochrome one is drawn as by masks: alpha
// 0x01 marks a pixel that XORs the target with its colour (white inverts).
struct HeadlessCursor {
  Picture image;
  TPoint hotspot;
  bool monochrome = false;
};

class HeadlessWindow final : public Window {
 public:
  TPoint ClientOrigin() const override { return origin_; }
  TSize ClientSize() const override { return size_; }
  void Paint(const TDIB& buffer, int32_t x, int32_t y) override;

  void SetClientOrigin(TPoint origin) { origin_ = origin; }
  void SetClientSize(TSize size) { size_ = size; }
  // The client area as last painted (client size, row 0 at the top); pixels
  // never painted read as 0.
  const Picture& Painted() const { return painted_; }
  int PaintCount() const { return paintCount_; }

 private:
  TPoint origin_;
  TSize size_;
  Picture painted_;
  int paintCount_ = 0;
};

class HeadlessPlatform;
class HeadlessNativeWindow;
class ProfileFileStore;

// What every headless child control records.
struct HeadlessControlState {
  WindowRect bounds;
  bool visible = true;
  bool enabled = true;
  std::string hint;
  std::string accessibleName;
};

// What the scroll bar and the button share: their place in the window's list
// of controls (for hit tests and focus) and the state every control records.
class HeadlessChild {
 public:
  HeadlessChild(const HeadlessChild&) = delete;
  HeadlessChild& operator=(const HeadlessChild&) = delete;

  virtual NativeControl& Native() = 0;
  const HeadlessControlState& ControlState() const { return core_; }
  bool IsScrollBar() const { return scrollBar_; }
  HeadlessNativeWindow& Parent() const { return window_; }

 protected:
  HeadlessChild(HeadlessNativeWindow& window, bool scrollBar);
  virtual ~HeadlessChild() = default;
  // Leaves the window and drops the events about native still queued.
  void Detach(const NativeControl* native);
  void Bounds(const WindowRect& bounds) { core_.bounds = bounds; }
  void Visible(bool visible);
  void Enabled(bool enabled);
  void Hint(const std::string& text) { core_.hint = text; }
  void AccessibleName(const std::string& name) { core_.accessibleName = name; }
  void Focus();

 private:
  HeadlessNativeWindow& window_;
  HeadlessControlState core_;
  bool scrollBar_;
};

// The NativeControl members of a headless control with interface Interface.
template <class Interface>
class HeadlessControl : public Interface, public HeadlessChild {
 public:
  ~HeadlessControl() override { Detach(this); }
  void SetBounds(const WindowRect& bounds) override { Bounds(bounds); }
  void SetVisible(bool visible) override { Visible(visible); }
  void SetEnabled(bool enabled) override { Enabled(enabled); }
  void SetHint(const std::string& text) override { Hint(text); }
  void SetFocus() override { Focus(); }
  void SetAccessibleName(const std::string& name) override { AccessibleName(name); }
  NativeControl& Native() override { return *this; }

 protected:
  HeadlessControl(HeadlessNativeWindow& window, bool scrollBar) : HeadlessChild(window, scrollBar) {}
};

class HeadlessScrollBar final : public HeadlessControl<NativeScrollBar> {
 public:
  HeadlessScrollBar(HeadlessNativeWindow& window, bool vertical);
  void SetState(const ScrollBarState& state) override { state_ = state; }
  const ScrollBarState& State() const { return state_; }

 private:
  ScrollBarState state_;
};

class HeadlessButton final : public HeadlessControl<NativeButton> {
 public:
  explicit HeadlessButton(HeadlessNativeWindow& window) : HeadlessControl(window, false) {}
  void SetCaption(const std::string& text) override { caption_ = text; }
  const std::string& Caption() const { return caption_; }

 private:
  std::string caption_;
};

class HeadlessMenu final : public NativeMenu {
 public:
  explicit HeadlessMenu(HeadlessPlatform& platform) : platform_(platform) {}
  ~HeadlessMenu() override;
  void SetItems(const std::vector<MenuItemInfo>& items) override { items_ = items; }
  void Popup(TPoint screen) override;

  const std::vector<MenuItemInfo>& Items() const { return items_; }
  int PopupCount() const { return popupCount_; }
  TPoint LastPopupPoint() const { return lastPopup_; }

 private:
  HeadlessPlatform& platform_;
  std::vector<MenuItemInfo> items_;
  int popupCount_ = 0;
  TPoint lastPopup_;
};

// Frame thickness of headless windows: outer size = client size + frame.
struct HeadlessFrame {
  int32_t Left = 4;
  int32_t Top = 23;  // caption bar included
  int32_t Right = 4;
  int32_t Bottom = 4;
};

class HeadlessNativeWindow final : public NativeWindow {
 public:
  HeadlessNativeWindow(HeadlessPlatform& platform, HeadlessFrame frame);
  ~HeadlessNativeWindow() override;

  TPoint ClientOrigin() const override;
  TSize ClientSize() const override;
  void Paint(const TDIB& buffer, int32_t x, int32_t y) override;
  void SetCaption(const std::string& text) override;
  int32_t PixelsPerInch() const override { return ppi_; }
  ScrollBarMetrics VerticalScrollBar(int32_t ppi) const override;
  void SetHint(const std::string& text) override { hint_ = text; }
  WindowRect Bounds() const override { return bounds_; }
  void SetBounds(const WindowRect& outer) override { bounds_ = outer; }
  void SetMinTrackSize(TSize outer) override { minTrack_ = outer; }
  void SetStayOnTop(bool onTop) override { stayOnTop_ = onTop; }
  void SetVisible(bool visible) override;
  bool Visible() const override { return visible_; }
  bool PostUserMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void FocusSelf() override { focus_ = nullptr; }
  std::unique_ptr<NativeScrollBar> CreateScrollBar(bool vertical) override;
  std::unique_ptr<NativeButton> CreateButton() override;
  void ShowNotice(const std::string& text, std::optional<uint32_t> swatch) override;
  void HideNotice() override { noticeVisible_ = false; }
  void ShowReadout(const std::string& text, std::optional<uint32_t> swatch, bool atTop) override {
    readout_ = {true, text, swatch, atTop};
    ++readoutWrites_;
  }
  void HideReadout() override {
    readout_.visible = false;
    ++readoutWrites_;
  }
  void ShowHelp(const std::string& text) override {
    helpVisible_ = true;
    helpText_ = text;
  }
  void HideHelp() override { helpVisible_ = false; }

  struct Readout {
    bool visible = false;
    std::string text;
    std::optional<uint32_t> swatch;
    bool atTop = false;
  };
  const Readout& ReadoutShown() const { return readout_; }
  // How often the readout was shown or hidden: it is redrawn only on a change.
  int ReadoutWrites() const { return readoutWrites_; }
  bool HelpVisible() const { return helpVisible_; }
  const std::string& HelpText() const { return helpText_; }

  // Recorded state.
  bool NoticeVisible() const { return noticeVisible_; }
  // The last notice shown (also after it was hidden).
  const std::string& NoticeText() const { return noticeText_; }
  std::optional<uint32_t> NoticeSwatch() const { return noticeSwatch_; }
  int NoticeCount() const { return noticeCount_; }
  const std::string& Caption() const { return caption_; }
  const std::string& Hint() const { return hint_; }
  // How often the title bar was rewritten.
  int CaptionWrites() const { return captionWrites_; }
  TSize MinTrackSize() const { return minTrack_; }
  bool StayOnTop() const { return stayOnTop_; }
  // The control holding the focus; null while the window itself has it.
  NativeControl* Focus() const;
  const std::vector<HeadlessChild*>& Controls() const { return controls_; }
  const HeadlessFrame& Frame() const { return frame_; }
  // The client area as last painted (see HeadlessWindow).
  const Picture& Painted() const { return surface_.Painted(); }
  int PaintCount() const { return surface_.PaintCount(); }

 private:
  friend class HeadlessPlatform;
  friend class HeadlessChild;
  void AddChild(HeadlessChild* child) { controls_.push_back(child); }
  void RemoveChild(HeadlessChild* child);
  void FocusChild(HeadlessChild* child);
  void Unfocus(HeadlessChild* child) {
    if (focus_ == child) focus_ = nullptr;
  }

  HeadlessPlatform& platform_;
  HeadlessFrame frame_;
  int32_t ppi_ = 96;
  WindowRect bounds_;
  std::string hint_;
  std::string caption_;
  int captionWrites_ = 0;
  TSize minTrack_;
  bool stayOnTop_ = false;
  bool visible_ = false;
  std::vector<HeadlessChild*> controls_;
  HeadlessChild* focus_ = nullptr;
  HeadlessWindow surface_;
  bool noticeVisible_ = false;
  std::string noticeText_;
  std::optional<uint32_t> noticeSwatch_;
  int noticeCount_ = 0;
  Readout readout_;
  int readoutWrites_ = 0;
  bool helpVisible_ = false;
  std::string helpText_;
};

// A message box the loop showed.
struct HeadlessMessageBox {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::Error;
};

struct HeadlessLoop;

class HeadlessPlatform final : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;
  // The first display SetDisplays gave, else the whole picture. Each call of
  // these two counts as a read of the display (ScreenReads).
  WindowRect PrimaryDisplay() override;
  WindowRect DisplayAt(TPoint point) override;
  std::vector<WindowRect> Displays() override;
  bool CopyScreen(TDIB& target, int32_t left, int32_t top) override;
  bool CursorPos(TPoint& pos) override;
  std::unique_ptr<CursorImage> CurrentCursor() override;
  uint32_t TickCount() override { return tick_; }
  std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                               const std::string& key) override;
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& value) override;
  void BeginProfileUpdate(const std::string& file) override;
  bool EndProfileUpdate(const std::string& file) override;
  // The file's full path in ProfileDirectory().
  std::string ProfileLocation(const std::string& file) override;
  std::string ProfileError() override;
  std::unique_ptr<NativeWindow> CreateNativeWindow() override;
  std::unique_ptr<NativeMenu> CreatePopupMenu() override;
  void SetEventSink(EventSink* sink) override;
  // Where events go; a test reports through it what the system would (a
  // signal, the session's end), as a real backend does from its loop.
  EventSink* Sink() const;
  // Handles what is pending and returns; the test then drives the loop.
  void RunMessageLoop() override;
  void QuitMessageLoop() override;
  void WakeLoop() override;
  bool SetTimer(uint32_t id, uint32_t intervalMs) override;
  void KillTimer(uint32_t id) override;
  uint32_t MilliSeconds() override { return tick_; }
  // Records the target; returns what SetShellResult chose (true at first).
  bool ShellOpen(const std::string& target) override;
  // Records the box; the user dismisses it after MessageBoxDuration ms of
  // its own loop (0 at first: it handles what is pending and returns).
  void ShowMessageBox(const std::string& title, const std::string& text,
                      MessageIcon icon) override;
  // The folder SetPicturesFolder chose (empty at first: none).
  std::string PicturesFolder() override { return picturesDir_; }
  // A real PNG file where the build has libpng; elsewhere not supported.
  NewFileResult WritePngFile(const std::string& folder, const std::string& name,
                             const PixelView& picture, std::string& error) override;
  // Both record what they were given and succeed, unless SetClipboardRefused.
  bool SetClipboardImage(const PixelView& picture, std::string& error) override;
  bool SetClipboardText(const std::string& text, std::string& error) override;
  // What SetLocalTime chose (2026-01-02 03:04:05 at first); nullopt after
  // SetLocalTime(nullopt).
  std::optional<LocalTime> LocalNow() override { return localTime_; }

  // ---- The scene: what the system shows and answers. Set it up before
  // the test drives the loop, or between two steps.
  void SetPicturesFolder(std::string dir) { picturesDir_ = std::move(dir); }
  void SetLocalTime(std::optional<LocalTime> time) { localTime_ = time; }
  void SetClipboardRefused(bool refused) { clipboardRefused_ = refused; }
  // The clipboard: the last text or image put there (the other one empty).
  const std::optional<std::string>& ClipboardText() const { return clipboardText_; }
  const std::optional<Picture>& ClipboardImage() const { return clipboardImage_; }

  // Pixels outside the picture read as 0.
  void SetScreen(Picture screen) { screen_ = std::move(screen); }
  const Picture& Screen() const { return screen_; }
  // The screen point of the picture's pixel (0, 0); (0, 0) at first.
  void SetScreenOrigin(TPoint origin) { screenOrigin_ = origin; }
  // The monitors, the primary first, anywhere on the screen (the picture need
  // not cover them). Empty, as at first: one display, the whole picture.
  void SetDisplays(std::vector<WindowRect> displays) { displays_ = std::move(displays); }
  void SetPointer(TPoint pos) { pointer_ = pos; }
  // While refused, CursorPos reports failure.
  void SetPointerRefused(bool refused) { pointerRefused_ = refused; }
  // CursorPos reports failure until the clock reaches tick, as for a stretch
  // of time the lock screen holds the pointer.
  void RefusePointerUntil(uint32_t tick) { pointerRefusedUntil_ = tick; }
  // While inaccessible, ScreenAccessible says so (the lock screen is up).
  void SetScreenAccessible(bool accessible) { screenAccessible_ = accessible; }
  bool ScreenAccessible() override { return screenAccessible_; }
  // When refused, CopyScreen fails and leaves the target as it was.
  void SetScreenCopyRefused(bool refused) { copyRefused_ = refused; }
  // Each cursor set is a picture of its own (a Serial of its own).
  void SetCursor(std::optional<HeadlessCursor> cursor) {
    cursor_ = std::move(cursor);
    ++cursorSerial_;
  }
  // How many times a cursor image has been drawn.
  int64_t CursorDraws() const { return cursorDraws_; }
  void SetTickCount(uint32_t tick) { tick_ = tick; }
  int CursorsOutstanding() const { return cursorsOutstanding_; }
  // How often the display's size and the pointer have been asked for.
  int64_t ScreenReads() const { return screenReads_; }
  int64_t PointerReads() const { return pointerReads_; }
  // The frame of windows made from now on.
  void SetWindowFrame(HeadlessFrame frame) { frame_ = frame; }
  // Settings files are kept in this folder (empty: the settings store refuses
  // every write and reads nothing).
  void SetProfileDirectory(std::string dir) { profileDir_ = std::move(dir); }
  const std::string& ProfileDirectory() const { return profileDir_; }
  // Refuses every write of this key, as a full disk or a locked file would at
  // that moment (empty: none refused).
  void RefuseProfileWritesOf(std::string key) { refusedKey_ = std::move(key); }
  // Timers the system can still give: negative for no limit (the start).
  void SetTimersAvailable(int count);
  void SetShellResult(bool accepted);
  void SetMessageBoxDuration(uint32_t ms);

  // ---- Time: the loop runs only while the test moves the clock on.
  // Runs the loop over ms milliseconds of virtual time, one step per ms: the
  // clock moves on by 1; pending messages are handled (timers only when no
  // other message waits); expiries now due make their timer pending (never
  // more than one pending per timer) and are handled; then, if nothing is
  // pending and the last idle notification did not ask to wait, one idle
  // notification. While the loop does not run, only the clock moves.
  void AdvanceClock(uint32_t ms);
  // Handles what is pending now, also while the loop does not run.
  void ProcessPending();
  bool LoopRunning() const;

  // ---- The test driver (headless_driver.cpp): what the user does, and what
  // the test reads back of the loop. Screen points are in screen pixels;
  // window null means the foreground window (the one shown last).
  // Moves the pointer; over a visible window's client area it reports a move
  // over the control under it, or over the client area.
  void MoveMouse(TPoint screen, uint32_t shift = 0);
  // Right click at a screen point: over the client area (not over a scroll
  // bar, which has a menu of its own) it asks for the window's context menu.
  void RightClick(TPoint screen);
  // The menu shown last and not yet closed, or null.
  HeadlessMenu* OpenMenu() const;
  // Chooses an entry of the open menu and closes it. A separator, a disabled
  // entry or an index out of range closes it with nothing chosen (false).
  bool ChooseMenuItem(int32_t index);
  bool ChooseMenuItem(const std::string& caption);
  void CloseMenu();
  // A wheel turn goes to the control holding the focus of the window.
  void TurnWheel(int32_t delta, HeadlessNativeWindow* window = nullptr, uint32_t shift = 0);
  void PressShortCut(uint16_t shortCut, HeadlessNativeWindow* window = nullptr);
  // User actions on a visible, enabled bar (false otherwise); the bar takes
  // the focus. Arrows and pages report where the thumb stands, a thumb move
  // where it is dragged to; the form works out the position asked for.
  bool ScrollArrow(NativeScrollBar& bar, int direction);
  bool ScrollPage(NativeScrollBar& bar, int direction);
  bool ScrollThumb(NativeScrollBar& bar, int32_t position,
                   ScrollRequest request = ScrollRequest::ThumbPosition);
  bool ClickButton(NativeButton& button);
  // Drags the frame to an outer size, no smaller than the least track size.
  void ResizeByUser(TSize outer, HeadlessNativeWindow* window = nullptr);
  void Minimize();
  void Restore();
  bool Minimized() const;
  void SetActive(bool active);
  // Replaces the monitors (see SetDisplays) as a monitor plugged in or
  // removed does, and tells the program.
  void ChangeDisplays(std::vector<WindowRect> displays);
  // The window (null: the foreground one) now has ppi pixels per inch, as on
  // a move to a monitor of another density; the system suggests new bounds.
  void ChangePixelsPerInch(int32_t ppi, WindowRect suggested, HeadlessNativeWindow* window = nullptr);
  // The pixels per inch of windows made from now on (96 at first).
  void SetPixelsPerInch(int32_t ppi) { ppi_ = ppi; }
  // The system's vertical scroll bar at 96 pixels per inch, in proportion at
  // the others (at first the seam's own answer).
  void SetScrollBarMetrics(ScrollBarMetrics at96) { barMetrics_ = at96; }
  // The session is locked or disconnected (away), or is back.
  void SetSessionAway(bool away);
  void CloseByUser(HeadlessNativeWindow* window = nullptr);

  HeadlessNativeWindow* ForegroundWindow() const;
  const std::vector<HeadlessNativeWindow*>& Windows() const;
  bool TimerActive(uint32_t id) const;
  bool TimerPending(uint32_t id) const;
  uint32_t TimerInterval(uint32_t id) const;
  int IdleNotifications() const;
  // How long the last idle notification said nothing is due (a real loop may
  // sleep that long).
  uint32_t LastIdleWait() const;
  // True while the last idle notification asked to wait for a message.
  bool WaitingForMessage() const;
  const std::vector<std::string>& OpenedUrls() const;
  const std::vector<HeadlessMessageBox>& MessageBoxes() const;

 private:
  friend class HeadlessNativeWindow;
  friend class HeadlessMenu;
  friend class HeadlessChild;
  std::unique_ptr<HeadlessLoop> loop_;

  friend class HeadlessCursorImage;
  HeadlessFrame frame_;
  int32_t ppi_ = 96;
  std::optional<ScrollBarMetrics> barMetrics_;
  Picture screen_;
  TPoint screenOrigin_;
  std::vector<WindowRect> displays_;
  TPoint pointer_;
  bool pointerRefused_ = false;
  std::optional<uint32_t> pointerRefusedUntil_;
  bool screenAccessible_ = true;
  bool copyRefused_ = false;
  std::optional<HeadlessCursor> cursor_;
  uint32_t tick_ = 0;
  int cursorsOutstanding_ = 0;
  uint64_t cursorSerial_ = 0;
  int64_t cursorDraws_ = 0;
  int64_t screenReads_ = 0;
  int64_t pointerReads_ = 0;
  std::string profileDir_;
  std::string refusedKey_;
  std::unique_ptr<ProfileFileStore> profiles_;
  std::string picturesDir_;
  std::optional<LocalTime> localTime_ = LocalTime{2026, 1, 2, 3, 4, 5};
  bool clipboardRefused_ = false;
  std::optional<std::string> clipboardText_;
  std::optional<Picture> clipboardImage_;
};

}  // namespace vizo::platform
