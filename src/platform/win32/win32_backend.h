// The Windows backend's own classes, shared by its files and nobody else.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// <windows.h> renames WriteProfileString; the seam's member keeps its name.
#ifdef WriteProfileString
#undef WriteProfileString
#endif

#include "platform/win32/Win32Platform.h"

namespace vizo::platform::win32 {

class Win32Backend;
class Win32Window;

// Pixels per inch of the monitor the window is on (96 at 100 %).
UINT WindowDpi(HWND hwnd);

// UTF-16 for the system: text that is not valid UTF-8 shows U+FFFD where it breaks.
std::wstring WideText(const std::string& utf8);

// What the window procedure needs of every child control.
class Win32Child {
 public:
  Win32Child(Win32Window& parent, HWND hwnd, bool scrollBar);
  virtual ~Win32Child();
  Win32Child(const Win32Child&) = delete;
  Win32Child& operator=(const Win32Child&) = delete;

  virtual NativeControl& Native() = 0;
  HWND Handle() const { return hwnd_; }
  bool IsScrollBar() const { return scrollBar_; }
  Win32Window& Parent() const { return parent_; }
  static Win32Child* From(HWND hwnd);

 protected:
  void Bounds(const WindowRect& bounds);
  void Visible(bool visible);
  void Enabled(bool enabled);
  void Hint(const std::string& text);
  void Focus();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  Win32Window& parent_;
  HWND hwnd_;
  bool scrollBar_;
  WNDPROC oldProc_ = nullptr;
};

class Win32Window final : public NativeWindow {
 public:
  explicit Win32Window(Win32Backend& backend);
  ~Win32Window() override;

  TPoint ClientOrigin() const override;
  TSize ClientSize() const override;
  void Paint(const TDIB& buffer, int32_t x, int32_t y) override;
  void SetCaption(const std::string& text) override;
  int32_t PixelsPerInch() const override;
  ScrollBarMetrics VerticalScrollBar(int32_t ppi) const override;
  void SetHint(const std::string& text) override;
  WindowRect Bounds() const override;
  void SetBounds(const WindowRect& outer) override;
  void SetMinTrackSize(TSize outer) override { minTrack_ = outer; }
  void SetStayOnTop(bool onTop) override;
  void SetVisible(bool visible) override;
  bool Visible() const override;
  bool PostUserMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void FocusSelf() override;
  std::unique_ptr<NativeScrollBar> CreateScrollBar(bool vertical) override;
  std::unique_ptr<NativeButton> CreateButton() override;
  void ShowNotice(const std::string& text, std::optional<uint32_t> swatch) override;
  void HideNotice() override;
  void ShowReadout(const std::string& text, std::optional<uint32_t> swatch, bool atTop) override;
  void HideReadout() override;
  void ShowHelp(const std::string& text) override;
  void HideHelp() override;

  HWND Handle() const { return hwnd_; }
  // Draws an overlay's text and swatch into its own window's dc.
  void PaintOverlay(HWND overlay, HDC dc);
  Win32Backend& Backend() const { return backend_; }
  static Win32Window* From(HWND hwnd);
  // The child control among ours behind hwnd, or null.
  Win32Child* Child(HWND hwnd) const;
  // The control holding the keyboard focus, or null for the window itself.
  NativeControl* FocusedControl() const;
  HWND ToolTip();
  // Gives tool (the window itself or one of its controls) the tip text; empty
  // removes it.
  void SetToolHint(HWND tool, const std::string& text);
  HFONT Font() const { return font_; }

  void AddChild(Win32Child* child) { children_.push_back(child); }
  void RemoveChild(Win32Child* child);

  // Mouse and wheel as the sink takes them.
  void ReportWheel(WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void ReportScroll(WPARAM wParam, LPARAM lParam);
  void ReportSize(WPARAM wParam);
  void ReportResized();

  Win32Backend& backend_;
  HWND hwnd_ = nullptr;
  HWND toolTip_ = nullptr;
  HFONT font_ = nullptr;
  UINT toldDpi_ = 0;  // the density the last WM_DPICHANGED gave
  TSize minTrack_;
  int settingBounds_ = 0;  // our own SetWindowPos calls raise no Resized
  bool shownOnce_ = false;
  bool sessionNotices_ = false;
  std::vector<Win32Child*> children_;
  // The notice, the readout and the help: children of hwnd_, each made when
  // first shown.
  struct Overlay {
    HWND hwnd = nullptr;
    std::wstring text;  // lines separated by '\n'
    std::optional<uint32_t> swatch;
  };
  bool SetOverlay(Overlay& o, const std::string& text, std::optional<uint32_t> swatch);
  SIZE OverlaySize(const Overlay& o) const;
  void PlaceOverlay(Overlay& o, int x, int y, int width, int height);
  void HideOverlay(Overlay& o);
  Overlay notice_, readout_, help_;
  bool readoutAtTop_ = false;
  // The notice at the bottom left, above the readout where that lies at the bottom.
  void PlaceNotice();
};

class Win32Backend final : public Platform {
 public:
  explicit Win32Backend(const Win32Options& options);
  ~Win32Backend() override;

  WindowRect PrimaryDisplay() override { return pixels_.PrimaryDisplay(); }
  WindowRect DisplayAt(TPoint point) override { return pixels_.DisplayAt(point); }
  std::vector<WindowRect> Displays() override { return pixels_.Displays(); }
  bool CopyScreen(TDIB& target, int32_t left, int32_t top) override {
    return pixels_.CopyScreen(target, left, top);
  }
  bool ScreenAccessible() override { return pixels_.ScreenAccessible(); }
  void BeginTick() override { pixels_.BeginTick(); }
  void EndTick() override { pixels_.EndTick(); }
  bool CursorPos(TPoint& pos) override { return pixels_.CursorPos(pos); }
  std::unique_ptr<CursorImage> CurrentCursor() override { return pixels_.CurrentCursor(); }
  uint32_t TickCount() override { return pixels_.TickCount(); }
  std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                               const std::string& key) override {
    return settings_.ReadProfileString(file, section, key);
  }
  bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& value) override {
    return settings_.WriteProfileString(file, section, key, value);
  }
  void BeginProfileUpdate(const std::string& file) override { settings_.BeginUpdate(file); }
  bool EndProfileUpdate(const std::string& file) override {
    settings_.EndUpdate(file);
    return true;  // every write reached the file at once
  }
  std::string ProfileLocation(const std::string& file) override { return settings_.Location(file); }
  std::string ProfileError() override { return settings_.Error(); }
  std::unique_ptr<NativeWindow> CreateNativeWindow() override;
  std::unique_ptr<NativeMenu> CreatePopupMenu() override;
  void SetEventSink(EventSink* sink) override { sink_ = sink; }
  void RunMessageLoop() override;
  void QuitMessageLoop() override { quit_ = true; }
  void WakeLoop() override { wake_ = true; }
  bool SetTimer(uint32_t id, uint32_t intervalMs) override;
  void KillTimer(uint32_t id) override;
  uint32_t MilliSeconds() override { return pixels_.MilliSeconds(); }
  bool ShellOpen(const std::string& target) override;
  void ShowMessageBox(const std::string& title, const std::string& text, MessageIcon icon) override;
  std::string PicturesFolder() override;
  NewFileResult WritePngFile(const std::string& folder, const std::string& name, const PixelView& picture,
                             std::string& error) override;
  bool SetClipboardImage(const PixelView& picture, std::string& error) override;
  bool SetClipboardText(const std::string& text, std::string& error) override;
  std::optional<LocalTime> LocalNow() override;

  EventSink* Sink() const { return sink_; }
  HINSTANCE Instance() const { return instance_; }
  // Runs a report to the sink; what it throws is kept and thrown again from
  // the loop, never through the system's frames.
  template <class F>
  void Report(F&& f) {
    if (!sink_ || pending_) return;
    try {
      f(*sink_);
    } catch (...) {
      pending_ = std::current_exception();
    }
  }

  // Minimize and restore, once per change of the application's state.
  void Minimized(bool minimized);
  // A session change notice (WTS_SESSION_LOCK ...); reports SessionAway
  // once per change of locked-or-disconnected.
  void SessionChanged(uint32_t code);
  void AddWindow(Win32Window* w) { windows_.push_back(w); }
  void RemoveWindow(Win32Window* w);
  Win32Window* WindowOf(HWND hwnd) const;
  // The window a popup menu belongs to: the one that asked for it last.
  void SetMenuOwner(HWND hwnd) { menuOwner_ = hwnd; }
  HWND MenuOwner() const;

  uint32_t AddMenu(NativeMenu* menu);
  void RemoveMenu(uint32_t id) { menus_.erase(id); }
  void PostMenuCommand(uint32_t menuId, int32_t index);

 private:
  static LRESULT CALLBACK ServiceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Dispatch(MSG& msg);
  bool TakeShortCut(const MSG& msg);
  // Tab and Shift+Tab through the controls, Enter on the button, the menu
  // key and Shift+F10, none of which the plain window does by itself.
  bool TakeDialogKey(const MSG& msg);
  void HighResolution(bool on);
  void RethrowPending();
  // The window the clipboard's contents belong to.
  HWND ClipboardOwner() const;

  Win32Pixels pixels_;
  Win32SettingsStore settings_;
  HINSTANCE instance_;
  HWND service_ = nullptr;  // message-only: timers and menu commands
  EventSink* sink_ = nullptr;
  bool quit_ = false;
  bool wake_ = false;
  bool highRes_ = false;
  bool minimized_ = false;
  bool sessionLocked_ = false;
  bool sessionDisconnected_ = false;
  std::exception_ptr pending_;
  std::set<uint32_t> timers_;
  std::map<uint32_t, NativeMenu*> menus_;
  uint32_t nextMenuId_ = 1;
  std::vector<Win32Window*> windows_;
  HWND menuOwner_ = nullptr;
  UINT swallowUp_ = 0;  // the key whose release is ours too
};

}  // namespace vizo::platform::win32
