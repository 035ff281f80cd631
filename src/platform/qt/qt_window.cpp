// Qt windows: Platform::CreateNativeWindow and the NativeWindow members
// (ClientOrigin, ClientSize, Paint, SetCaption, PixelsPerInch, Bounds, SetBounds,
// SetMinTrackSize, SetStayOnTop, SetVisible, Visible, PostUserMessage,
// FocusSelf), and the window's events for the sink: MouseMove, MouseWheel,
// ContextMenu, ShortCut, Resized, CloseRequest, AppMinimized, AppRestored,
// UserMessage.
//
// Outer place and size are the frame's (caption and border included). The
// window manager adds its frame only once the window is mapped, so the outer
// rectangle the form asked for is applied again as soon as the frame shows
// another size than assumed.
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <cmath>

#include "platform/qt/qt_frame.h"
#include "platform/qt/qt_internal.h"

namespace vizo::platform {

QEvent::Type QtUserEvent::Kind() {
  static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
  return kind;
}

uint32_t ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  uint32_t s = 0;
  if (modifiers & Qt::ShiftModifier) s |= kShiftKey;
  if (modifiers & Qt::AltModifier) s |= kAltKey;
  if (modifiers & Qt::ControlModifier) s |= kCtrlKey;
  if (buttons & Qt::LeftButton) s |= kLeftButton;
  if (buttons & Qt::RightButton) s |= kRightButton;
  if (buttons & Qt::MiddleButton) s |= kMiddleButton;
  return s;
}

namespace {

// How long a new window waits for the window manager to tell its frame.
constexpr int kFrameWaitMs = 300;

// The virtual-key code of a Qt key, 0 for keys no shortcut uses.
uint16_t VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(0x70 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

// A key press as a shortcut value: virtual key + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
uint16_t ShortCutOf(const QKeyEvent& e) {
  const uint16_t vk = VirtualKey(e.key());
  if (vk == 0) return 0;
  uint16_t code = vk;
  if (e.modifiers() & Qt::ShiftModifier) code |= 0x2000;
  if (e.modifiers() & Qt::ControlModifier) code |= 0x4000;
  if (e.modifiers() & Qt::AltModifier) code |= 0x8000;
  return code;
}

TPoint Rounded(QPointF p) {
  return {static_cast<int32_t>(std::lround(p.x())), static_cast<int32_t>(std::lround(p.y()))};
}

WindowRect RectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

// ---- the surface widget

QtSurface::QtSurface(QtNativeWindow& owner)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      owner_(owner) {
  // Every pixel is ours: the picture, or the face colour where none is yet.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

bool QtSurface::event(QEvent* e) {
  if (e->type() == QtUserEvent::Kind()) {
    owner_.Deliver(*static_cast<QtUserEvent*>(e));
    return true;
  }
  return QWidget::event(e);
}

void QtSurface::paintEvent(QPaintEvent* e) { owner_.PaintFrame(e); }

void QtSurface::mouseReleaseEvent(QMouseEvent* e) {
  EventSink* sink = owner_.Sink();
  if (e->button() == Qt::RightButton && sink && rect().contains(e->position().toPoint())) {
    sink->ContextMenu(owner_, Rounded(e->globalPosition()));
  }
  QWidget::mouseReleaseEvent(e);
}

void QtSurface::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  owner_.GeometryChanged();
}

void QtSurface::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  owner_.GeometryChanged();
}

void QtSurface::closeEvent(QCloseEvent* e) {
  // The form decides; the window stays until it is destroyed.
  e->ignore();
  if (EventSink* sink = owner_.Sink()) sink->CloseRequest(owner_);
}

bool QtSurface::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  // The frame may be announced long after the window was shown (a window
  // manager that starts late or is slow); no geometry event comes with it.
  if (eventType == "xcb_generic_event_t") {
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    const int type = ev->response_type & 0x7F;
    if ((type == XCB_PROPERTY_NOTIFY &&
         static_cast<const xcb_property_notify_event_t*>(message)->atom == owner_.Platform().FrameAtom()) ||
        type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY || type == XCB_CONFIGURE_NOTIFY) {
      QMetaObject::invokeMethod(this, [this] { owner_.FrameChanged(); }, Qt::QueuedConnection);
    } else if (type == XCB_EXPOSE) {
      // Seen before Qt handles the exposure, so what is marked here is painted then.
      const auto* ex = static_cast<const xcb_expose_event_t*>(message);
      owner_.Exposed(QRect(ex->x, ex->y, ex->width, ex->height));
    }
  }
  return QWidget::nativeEvent(eventType, message, result);
}

void QtSurface::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) owner_.StateChanged();
}

// ---- input of the surface and its controls

bool QtInputFilter::eventFilter(QObject* watched, QEvent* e) {
  EventSink* sink = owner_.Sink();
  if (!sink) return false;
  switch (e->type()) {
    case QEvent::MouseMove: {
      const auto* me = static_cast<QMouseEvent*>(e);
      QtChild* child = owner_.ChildOf(watched);
      sink->MouseMove(owner_, child ? &child->Native() : nullptr,
                      ShiftOf(me->modifiers(), me->buttons()), Rounded(me->position()));
      return false;
    }
    case QEvent::Wheel: {
      const auto* we = static_cast<QWheelEvent*>(e);
      const int delta = we->angleDelta().y();
      if (delta != 0) {
        sink->MouseWheel(owner_, owner_.FocusedControl(), ShiftOf(we->modifiers(), we->buttons()),
                         delta, Rounded(we->globalPosition()));
      }
      // A bar moves only as the form tells it to.
      return true;
    }
    case QEvent::KeyPress: {
      const auto* ke = static_cast<QKeyEvent*>(e);
      const uint16_t code = ShortCutOf(*ke);
      if (code != 0 && sink->ShortCut(owner_, code)) return true;
      // The keyboard's way to the menu; it opens wherever the pointer is.
      if (ke->key() == Qt::Key_Menu ||
          (ke->key() == Qt::Key_F10 && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier)) {
        sink->ContextMenuKey(owner_);
        return true;
      }
      return false;
    }
    case QEvent::ContextMenu:
      // The keyboard's menu request is ours (above), not a bar's own menu.
      return static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard;
    case QEvent::MouseButtonRelease: {
      // A right click on the button is one on the window (bars have their own menu).
      const auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::RightButton && qobject_cast<QPushButton*>(watched)) {
        sink->ContextMenu(owner_, Rounded(me->globalPosition()));
      }
      return false;
    }
    default:
      return false;
  }
}

// ---- the native window

QtNativeWindow::QtNativeWindow(QtPlatform& platform)
    : platform_(platform),
      surface_(new QtSurface(*this)),
      filter_(std::make_unique<QtInputFilter>(*this)),
      destroyWatch_(std::make_unique<QtDestroyWatch>(*this)) {
  Watch(surface_);
  QCoreApplication::instance()->installNativeEventFilter(destroyWatch_.get());
}

QtNativeWindow::~QtNativeWindow() {
  // What Qt sends while the widget goes (hide, focus, geometry) is no
  // business of a form that is being destroyed itself.
  dying_ = true;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(destroyWatch_.get());
  painter_.reset();
  surface_->removeEventFilter(filter_.get());
  delete surface_;
}

EventSink* QtNativeWindow::Sink() const { return dying_ ? nullptr : platform_.Sink(); }

void QtNativeWindow::Watch(QWidget* widget) { widget->installEventFilter(filter_.get()); }

void QtNativeWindow::AddChild(QtChild* child) {
  children_.push_back(child);
  Watch(child->Widget());
}

void QtNativeWindow::RemoveChild(QtChild* child) {
  std::erase(children_, child);
  child->Widget()->removeEventFilter(filter_.get());
}

QtChild* QtNativeWindow::ChildOf(const QObject* widget) const {
  for (QtChild* c : children_) {
    if (c->Widget() == widget) return c;
  }
  return nullptr;
}

NativeControl* QtNativeWindow::FocusedControl() const {
  QtChild* c = ChildOf(surface_->focusWidget());
  return c ? &c->Native() : nullptr;
}

TPoint QtNativeWindow::ClientOrigin() const {
  if (!platform_.XDisplay()) return PointerOrigin();
  const QPoint p = surface_->geometry().topLeft();
  return {p.x(), p.y()};
}

TPoint QtNativeWindow::PointerOrigin() const {
  // A Wayland client is not told where its window is. What the origin serves,
  // telling whether the pointer is over the client area, is known all the
  // same: over the window, the pointer's place on the screen less where Qt
  // sees it in the window; elsewhere, a place that leaves it just outside.
  TPoint pointer;
  if (!platform_.CursorPos(pointer)) return {};
  if (!surface_->underMouse()) return {pointer.X + 1, pointer.Y + 1};
  const QPoint local = surface_->mapFromGlobal(QCursor::pos());
  return {pointer.X - local.x(), pointer.Y - local.y()};
}

TSize QtNativeWindow::ClientSize() const { return {surface_->width(), surface_->height()}; }

bool QtNativeWindow::Covered() const {
  for (const QtChild* c : children_) {
    if (c->Widget()->isVisible()) return true;
  }
  for (const QLabel* label : {notice_, readout_, help_}) {
    if (label && label->isVisible()) return true;
  }
  return false;
}

bool QtNativeWindow::PaintDirect(const TDIB& buffer, int32_t x, int32_t y) {
  if (!X11SharedBuffers::Shared(buffer)) return false;
  const unsigned long id = surface_->winId();
  if (!painter_ || painter_->WindowId() != id) {
    painter_ = std::make_unique<X11WindowPainter>(platform_.PixelsDisplay(), id);
  }
  return painter_->Paint(buffer, x, y, ClientSize());
}

void QtNativeWindow::Paint(const TDIB& buffer, int32_t x, int32_t y) {
  if (gone_ || !surface_->isVisible() || buffer.Empty()) return;
  // With nothing of Qt's over the picture it goes to the window as it is. The
  // first frame after the controls hide still goes through Qt, which then
  // paints the place they left in the same pass.
  const bool covered = Covered();
  const bool wasCovered = coveredBefore_;
  coveredBefore_ = covered;
  if (!covered && !wasCovered && PaintDirect(buffer, x, y)) {
    pastQt_ = true;
    return;
  }
  frameBuffer_ = &buffer;
  frameAt_ = {x, y};
  surface_->repaint();
  frameBuffer_ = nullptr;
  pastQt_ = false;
}

void QtNativeWindow::Exposed(const QRect& area) {
  // Qt would show its own copy again, an older picture: the area is painted
  // afresh instead, which for a repaint of the system's is the face colour.
  if (pastQt_) surface_->update(area);
}

void QtNativeWindow::PaintFrame(QPaintEvent* e) {
  QPainter painter(surface_);
  const QColor face = surface_->palette().color(QPalette::Window);
  if (!frameBuffer_) {
    // A repaint the system asked for: the last picture is gone with the tick
    // that made it, so the face shows until the next one.
    painter.fillRect(e->rect(), face);
    return;
  }
  const TDIB& b = *frameBuffer_;
  // The buffer's own memory, no copy.
  const QImage image(b.TopRow(), b.Width(), b.Height(), b.RowStep(), QImage::Format_RGB32);
  const QRect picture(frameAt_.X, frameAt_.Y, b.Width(), b.Height());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(picture.topLeft(), image);
  const QRegion rest = QRegion(e->rect()).subtracted(picture);
  for (const QRect& r : rest) painter.fillRect(r, face);
}

void QtNativeWindow::SetCaption(const std::string& text) {
  surface_->setWindowTitle(QString::fromUtf8(text));
}

int32_t QtNativeWindow::PixelsPerInch() const {
  // Qt draws in device pixels, making its text for the DPI that stands for
  // the desktop's scale; the window's layout scales by the same.
  const QScreen* screen = surface_->screen();
  const long dpi = screen ? std::lround(screen->logicalDotsPerInch()) : 96;
  return static_cast<int32_t>(dpi > 0 ? dpi : 96);
}

void QtNativeWindow::SetHint(const std::string& text) {
  // The controls' own tips win over them: Qt asks the widget under the pointer first.
  surface_->setToolTip(QString::fromUtf8(text));
}

QMargins QtNativeWindow::Frame() const {
  // On Wayland the window has no frame of a manager's: Qt draws its own
  // decoration around the client area.
  if (!platform_.XDisplay()) return frame_;
  const auto f = ReadFrameExtents(platform_.XDisplay(), surface_->winId());
  return f ? QMargins(f->left, f->top, f->right, f->bottom) : frame_;
}

WindowRect QtNativeWindow::Bounds() const {
  WindowRect r = RectOf(surface_->geometry().marginsAdded(frame_));
  // A Wayland compositor places windows itself and does not say where: the
  // place stays the one set, to be stored back unchanged.
  if (!platform_.XDisplay()) {
    r.Left = outer_.Left;
    r.Top = outer_.Top;
  }
  return r;
}

void QtNativeWindow::ApplyMinimum() {
  const bool was = applying_;
  applying_ = true;
  surface_->setMinimumSize(std::max(minOuter_.Width - frame_.left() - frame_.right(), 0),
                           std::max(minOuter_.Height - frame_.top() - frame_.bottom(), 0));
  applying_ = was;
}

void QtNativeWindow::ApplyOuter() {
  const bool was = applying_;
  applying_ = true;
  const int w = std::max(outer_.Width - frame_.left() - frame_.right(), 1);
  const int h = std::max(outer_.Height - frame_.top() - frame_.bottom(), 1);
  // The client's place, so that the window keeps it (static gravity) whatever
  // the manager does with the frame.
  surface_->setGeometry(outer_.Left + frame_.left(), outer_.Top + frame_.top(), w, h);
  applying_ = was;
}

void QtNativeWindow::SetBounds(const WindowRect& outer) {
  outer_ = outer;
  ApplyOuter();
}

void QtNativeWindow::SetMinTrackSize(TSize outer) {
  minOuter_ = outer;
  ApplyMinimum();
}

void QtNativeWindow::GeometryChanged() {
  if (applying_) return;
  const QMargins now = Frame();
  if (now != frame_) {
    FrameChanged();
    return;
  }
  outer_ = Bounds();
  // Also for moves: the form keeps its place from Bounds.
  if (EventSink* sink = Sink()) sink->Resized(*this);
}

void QtNativeWindow::FrameChanged() {
  const QMargins now = Frame();
  if (now == frame_) return;
  // The outer size is still what the form set; the client area gives way.
  frame_ = now;
  ApplyMinimum();
  ApplyOuter();
  if (EventSink* sink = Sink()) sink->Resized(*this);
}

void QtNativeWindow::SetStayOnTop(bool onTop) {
  Qt::WindowFlags flags = surface_->windowFlags();
  if (flags.testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
  flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
  QWindow* handle = surface_->windowHandle();
  if (!handle) {
    // No native window yet: it is made with these flags.
    surface_->setWindowFlags(flags);
    return;
  }
  // Through the native window: setWindowFlags would hide, remake and move it.
  surface_->overrideWindowFlags(flags);
  handle->setFlags(flags);
}

void QtNativeWindow::SetVisible(bool visible) {
  if (visible) {
    if (!surface_->windowHandle() && platform_.XDisplay()) {
      // The frame the manager will add is asked for before the first map, so
      // that the window appears at once with the outer place and size set.
      const FrameExtents f = AskFrameExtents(platform_.XDisplay(), surface_->winId(), kFrameWaitMs);
      const TSize before = ClientSize();
      frame_ = QMargins(f.left, f.top, f.right, f.bottom);
      ApplyMinimum();
      ApplyOuter();
      if (ClientSize() != before) {
        QMetaObject::invokeMethod(surface_, [this] {
          if (EventSink* sink = Sink()) sink->Resized(*this);
        }, Qt::QueuedConnection);
      }
    }
    surface_->show();
    surface_->raise();
    surface_->activateWindow();
  } else {
    surface_->hide();
  }
}

bool QtNativeWindow::Visible() const { return surface_->isVisible(); }

bool QtNativeWindow::PostUserMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  QCoreApplication::postEvent(surface_, new QtUserEvent(msg, wParam, lParam));
  return true;
}

void QtNativeWindow::Deliver(const QtUserEvent& e) {
  if (EventSink* sink = Sink()) sink->UserMessage(*this, e.msg, e.wParam, e.lParam);
}

void QtNativeWindow::FocusSelf() {
  if (QWidget* f = surface_->focusWidget(); f && f != surface_) f->clearFocus();
  surface_->setFocus(Qt::OtherFocusReason);
}

void QtNativeWindow::StateChanged() {
  const bool minimized = surface_->isMinimized();
  if (minimized == minimized_) return;
  minimized_ = minimized;
  if (EventSink* sink = Sink()) {
    if (minimized) {
      sink->AppMinimized();
    } else {
      sink->AppRestored();
    }
  }
}

bool QtDestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType == "xcb_generic_event_t") {
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
      const auto* d = static_cast<const xcb_destroy_notify_event_t*>(message);
      owner_.NativeDestroyed(d->window);
    }
  }
  return false;
}

void QtNativeWindow::NativeDestroyed(unsigned long id) {
  // Our own destruction, or an old native window Qt replaced, is not this.
  if (dying_ || gone_ || !surface_->testAttribute(Qt::WA_WState_Created) || id != surface_->internalWinId()) {
    return;
  }
  gone_ = true;
  painter_.reset();
  // Ends the program as the close button would; nothing of it shows any more.
  if (EventSink* sink = Sink()) sink->CloseRequest(*this);
}

std::unique_ptr<NativeWindow> QtPlatform::CreateNativeWindow() {
  return std::make_unique<QtNativeWindow>(*this);
}

}  // namespace vizo::platform
