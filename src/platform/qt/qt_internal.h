// The Qt backend's own classes; private to src/platform/qt.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QLabel>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Platform.h"
#include "platform/profile/ProfileFile.h"
#include "platform/qt/qt_glib_wake.h"
#include "platform/qt/QtPlatform.h"
#include "platform/wayland/WaylandPixels.h"
#include "platform/x11/X11Pixels.h"

namespace vizo::platform {

class QtPlatform;
class QtNativeWindow;

// A message posted with PostUserMessage, delivered to the window's widget.
class QtUserEvent final : public QEvent {
 public:
  static QEvent::Type Kind();
  QtUserEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
      : QEvent(Kind()), msg(msg), wParam(wParam), lParam(lParam) {}
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// What a window needs of each of its child controls.
class QtChild {
 public:
  virtual ~QtChild() = default;
  virtual QWidget* Widget() const = 0;
  virtual NativeControl& Native() = 0;
};

// The top-level widget: the picture, the input, the frame's events.
class QtSurface final : public QWidget {
 public:
  explicit QtSurface(QtNativeWindow& owner);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QtNativeWindow& owner_;
};

// Mouse moves, wheel turns and key presses of the surface and its children.
class QtInputFilter final : public QObject {
 public:
  explicit QtInputFilter(QtNativeWindow& owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QtNativeWindow& owner_;
};

// Notices that the window was destroyed by someone else (xdotool windowclose,
// a window manager that took it along): no widget event says so.
class QtDestroyWatch final : public QAbstractNativeEventFilter {
 public:
  explicit QtDestroyWatch(QtNativeWindow& owner) : owner_(owner) {}
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QtNativeWindow& owner_;
};

class QtNativeWindow final : public NativeWindow {
 public:
  explicit QtNativeWindow(QtPlatform& platform);
  ~QtNativeWindow() override;

  TPoint ClientOrigin() const override;
  TSize ClientSize() const override;
  void Paint(const TDIB& buffer, int32_t x, int32_t y) override;
  void SetCaption(const std::string& text) override;
  int32_t PixelsPerInch() const override;
  void SetHint(const std::string& text) override;
  WindowRect Bounds() const override;
  void SetBounds(const WindowRect& outer) override;
  void SetMinTrackSize(TSize outer) override;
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

  // For the widget, the filter and the controls.
  QtPlatform& Platform() const { return platform_; }
  EventSink* Sink() const;
  QtSurface* Surface() const { return surface_; }
  void AddChild(QtChild* child);
  void RemoveChild(QtChild* child);
  QtChild* ChildOf(const QObject* widget) const;
  // The child control holding the keyboard focus, or null.
  NativeControl* FocusedControl() const;
  void Watch(QWidget* widget);

  void PaintFrame(QPaintEvent* e);
  // The server showed part of the window again.
  void Exposed(const QRect& area);
  void GeometryChanged();
  // The window manager announced another frame for the window.
  void FrameChanged();
  void StateChanged();
  void Deliver(const QtUserEvent& e);
  // The native window with this id was destroyed.
  void NativeDestroyed(unsigned long id);

 private:
  QMargins Frame() const;
  // ClientOrigin where the system does not tell it (Wayland).
  TPoint PointerOrigin() const;
  void ApplyOuter();
  void ApplyMinimum();

  QtPlatform& platform_;
  QtSurface* surface_;  // deleted by the destructor
  std::unique_ptr<QtInputFilter> filter_;
  std::vector<QtChild*> children_;
  // The outer rectangle last asked for or confirmed; re-applied once the
  // window manager's frame turns out different from what was assumed.
  WindowRect outer_;
  QMargins frame_;
  TSize minOuter_;
  bool applying_ = false;  // our own geometry changes raise no Resized
  bool minimized_ = false;
  bool dying_ = false;
  bool gone_ = false;  // destroyed from outside: nothing is drawn any more
  std::unique_ptr<QtDestroyWatch> destroyWatch_;
  // A control or the notice is shown over the picture.
  bool Covered() const;
  bool PaintDirect(const TDIB& buffer, int32_t x, int32_t y);

  const TDIB* frameBuffer_ = nullptr;  // set only while Paint repaints
  TPoint frameAt_;
  std::unique_ptr<X11WindowPainter> painter_;  // for the window it was made for
  bool coveredBefore_ = true;  // at the last Paint
  // Pictures went to the window past Qt, whose own copy is then out of date.
  bool pastQt_ = false;
  QLabel* notice_ = nullptr;  // a child of the surface, made on first use
  QLabel* readout_ = nullptr;  // likewise
  QLabel* help_ = nullptr;     // likewise
  bool readoutAtTop_ = false;
  // The notice at the bottom left, above the readout where that lies at the bottom.
  void PlaceNotice();
};

// A label over the picture for the notice, the readout and the help: light
// text on a dark ground, never in the way of the mouse, with room around the
// text for the window's DPI.
QLabel* MakeOverlayLabel(QWidget* parent, int32_t ppi);
// Pixels laid out for 96 DPI, at ppi.
int ScaledBy(int32_t ppi, int pixels);
// The text as rich text, with a square of colour 0x00RRGGBB before it when given.
QString OverlayHtml(const std::string& text, std::optional<uint32_t> swatch);

class QtMenu final : public NativeMenu {
 public:
  explicit QtMenu(QtPlatform& platform);
  ~QtMenu() override;
  void SetItems(const std::vector<MenuItemInfo>& items) override;
  void Popup(TPoint screen) override;

 private:
  void Rebuild();
  QtPlatform& platform_;
  std::unique_ptr<QMenu> menu_;
  std::vector<MenuItemInfo> items_;
  bool built_ = false;
};

class QtPlatform final : public Platform {
 public:
  // On X11, over Qt's connection to the server.
  explicit QtPlatform(Display* display);
  // On Wayland, over the desktop's screen cast.
  explicit QtPlatform(std::unique_ptr<WaylandPixels> pixels);
  ~QtPlatform() override;

  // The one place that chooses where the pixels come from. On Wayland the
  // stream's one monitor is the whole display, at its origin.
  WindowRect PrimaryDisplay() override { return wayland_ ? WaylandDisplay() : x11_->PrimaryDisplay(); }
  WindowRect DisplayAt(TPoint point) override { return wayland_ ? WaylandDisplay() : x11_->DisplayAt(point); }
  std::vector<WindowRect> Displays() override {
    return wayland_ ? std::vector<WindowRect>{WaylandDisplay()} : x11_->Displays();
  }
  bool CopyScreen(TDIB& target, int32_t left, int32_t top) override {
    return wayland_ ? wayland_->CopyScreen(target, left, top) : x11_->CopyScreen(target, left, top);
  }
  bool CursorPos(TPoint& pos) override { return wayland_ ? wayland_->CursorPos(pos) : x11_->CursorPos(pos); }
  void BeginTick() override {
    if (!wayland_) x11_->BeginTick();
  }
  void EndTick() override {
    if (!wayland_) x11_->EndTick();
  }
  void ExpectCopy(TDIB& target, int32_t left, int32_t top) override {
    if (!wayland_) x11_->ExpectCopy(target, left, top);
  }
  std::unique_ptr<CursorImage> CurrentCursor() override {
    return wayland_ ? wayland_->CurrentCursor() : x11_->CurrentCursor();
  }
  uint32_t TickCount() override;

  std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                               const std::string& key) override;
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& value) override;
  void BeginProfileUpdate(const std::string& file) override;
  bool EndProfileUpdate(const std::string& file) override;
  std::string ProfileLocation(const std::string& file) override;
  std::string ProfileError() override;

  std::unique_ptr<NativeWindow> CreateNativeWindow() override;
  std::unique_ptr<NativeMenu> CreatePopupMenu() override;

  void SetEventSink(EventSink* sink) override { sink_ = sink; }
  void RunMessageLoop() override;
  void QuitMessageLoop() override;
  void WakeLoop() override;
  bool SetTimer(uint32_t id, uint32_t intervalMs) override;
  void KillTimer(uint32_t id) override;
  uint32_t MilliSeconds() override;

  bool ShellOpen(const std::string& target) override;
  void ShowMessageBox(const std::string& title, const std::string& text,
                      MessageIcon icon) override;

  std::string PicturesFolder() override;
  NewFileResult WritePngFile(const std::string& folder, const std::string& name,
                             const PixelView& picture, std::string& error) override;
  bool SetClipboardImage(const PixelView& picture, std::string& error) override;
  bool SetClipboardText(const std::string& text, std::string& error) override;
  std::optional<LocalTime> LocalNow() override;

  EventSink* Sink() const { return sink_; }
  // Null on Wayland, where the window's place and frame are the compositor's.
  Display* XDisplay() const { return display_; }
  // From now on, buffers get their pixel memory from shared segments on
  // PixelsDisplay (X11SharedBuffers), for as long as this platform lives.
  // Throws as X11SharedBuffers does when the process has them already.
  void ShareBuffers();
  // The connection of the screen copy, the shared buffers and the painting.
  Display* PixelsDisplay() const { return own_.display ? own_.display : display_; }
  // The property in which the window manager announces a window's frame.
  unsigned long FrameAtom() const { return frameAtom_; }
  // The sink's SaveState: the process ends without its display.
  void SaveStateNow();

  // Tests: the monotonic clock (nanoseconds) that MilliSeconds and the loop's
  // bounded waits count on, and the moment the last bounded wait was set to end.
  void SetMonotonicClock(std::function<int64_t()> clock);
  int64_t LastWakeAt() const { return lastWakeAt_; }

 private:
  void WaitForEvents(int timeoutMs);
  WindowRect WaylandDisplay() const {
    const TSize size = wayland_->ScreenSize();
    return {0, 0, size.Width, size.Height};
  }
  void StartEnding();
  void StopEnding();
  int64_t Now() const;  // the monotonic clock, in nanoseconds
  void StartWaking();
  void StopWaking();

  // The pixels' own connection, so that a frame's round trips are not handed
  // through Qt's reader thread; Qt's own when none can be opened.
  struct Connection {
    Display* display = nullptr;
    ~Connection() { CloseConnection(display); }
  };

  void Start();

  Display* display_;
  Connection own_;
  std::optional<X11Pixels> x11_;
  std::unique_ptr<WaylandPixels> wayland_;
  std::unique_ptr<X11SharedBuffers> shared_;
  EventSink* sink_ = nullptr;
  std::unique_ptr<ProfileFileStore> profiles_ = std::make_unique<ProfileFileStore>();
  bool quit_ = false;
  std::map<uint32_t, std::unique_ptr<QTimer>> timers_;
  std::unique_ptr<GlibWake> glibWake_;  // ends a bounded wait on glib's loop
  std::unique_ptr<QTimer> wake_;  // ends a bounded wait where there is neither
  int wakeFd_ = -1;  // a timerfd that ends a bounded wait on the dot
  bool woken_ = false;  // the last wait ended at its moment
  std::unique_ptr<QSocketNotifier> wakeNotifier_;
  // Where on the monotonic clock the millisecond last read by MilliSeconds
  // began, in nanoseconds.
  int64_t lastMsAt_ = 0;
  bool msReadInIdle_ = false;  // by the idle notification just given
  std::function<int64_t()> clock_;  // none: CLOCK_MONOTONIC
  int64_t lastWakeAt_ = 0;
  QMetaObject::Connection appState_;
  QMetaObject::Connection commitData_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;  // the end signals' pipe
  unsigned long frameAtom_ = 0;
};

// Buttons and modifiers of an input event as ShiftBits.
uint32_t ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

}  // namespace vizo::platform
