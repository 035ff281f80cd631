// The headless test driver: what a test does as the user (pointer, menu,
// wheel, keys, scroll bars, button, frame, minimize, activate, close) and what
// it reads back of the loop. Each input becomes an event of the loop's queue.
#include <algorithm>

#include "platform/headless/Headless.h"
#include "platform/headless/headless_loop.h"

namespace vizo::platform {

namespace {

// Simulates a user by turning each action into a HeadlessEvent and handing it to the loop's Post.
// While the loop is running, Post pumps at once, so the sink's handlers can run before the driver
// method returns; otherwise the event stays queued until something pumps. State that handlers may
// read back, such as the pointer, focus, bounds or minimized flag, is therefore changed before
// posting. Pointer input finds its target by hit test, control input passes through UserAction,
// and window input falls back to the foreground window when given null.
bool Inside(const WindowRect& r, int64_t x, int64_t y) {
  // Right and bottom edges are exclusive: Left 10 with Width 5 covers 10 to 14. The sum is taken
  // in 64 bits so that a rectangle near the int32 limit cannot overflow.
  return x >= r.Left && x < int64_t{r.Left} + r.Width && y >= r.Top &&
         y < int64_t{r.Top} + r.Height;
}

}  // namespace

HeadlessNativeWindow* HeadlessPlatform::ForegroundWindow() const { return loop_->foreground; }

const std::vector<HeadlessNativeWindow*>& HeadlessPlatform::Windows() const {
  return loop_->windows;
}

namespace {

struct Hit {
  HeadlessNativeWindow* window = nullptr;
  HeadlessChild* child = nullptr;
  TPoint local;  // in the child's pixels, or in client pixels
};

// The visible window under a screen point, stay-on-top windows above the
// rest and later ones above earlier ones; only its client area counts.
Hit HitTest(const std::vector<HeadlessNativeWindow*>& windows, TPoint screen) {
  HeadlessNativeWindow* best = nullptr;
  for (HeadlessNativeWindow* w : windows) {
    if (!w->Visible() || !Inside(w->Bounds(), screen.X, screen.Y)) continue;
    // A candidate loses only when the current best stays on top and it does not. For normal A,
    // topmost B, normal C, the result is B.
    if (!best || w->StayOnTop() || !best->StayOnTop()) best = w;
  }
  Hit hit;
  if (!best) return hit;
  const TPoint origin = best->ClientOrigin();
  const TSize size = best->ClientSize();
  const int64_t cx = int64_t{screen.X} - origin.X, cy = int64_t{screen.Y} - origin.Y;
  // The window was picked by its outer bounds, so a point on its frame hits nothing rather than
  // falling through to a window below.
  if (!Inside({0, 0, size.Width, size.Height}, cx, cy)) return hit;
  hit.window = best;
  hit.local = {static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  const auto& controls = best->Controls();
  // Later controls lie above earlier ones, hence the reverse walk. Disabled controls are still
  // hit, since only visibility is tested.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const HeadlessControlState& s = (*it)->ControlState();
    if (s.visible && Inside(s.bounds, cx, cy)) {
      hit.child = *it;
      // With client origin (100, 50) and a control at (20, 10), screen point (130, 90) is client
      // (30, 40) and local (10, 30).
      hit.local = {static_cast<int32_t>(cx - s.bounds.Left), static_cast<int32_t>(cy - s.bounds.Top)};
      break;
    }
  }
  return hit;
}

}  // namespace

void HeadlessPlatform::MoveMouse(TPoint screen, uint32_t shift) {
  // Stored even when no window is hit, because TurnWheel reports this position later.
  pointer_ = screen;
  const Hit hit = HitTest(loop_->windows, screen);
  if (!hit.window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::MouseMove};
  ev.window = hit.window;
  ev.control = hit.child ? &hit.child->Native() : nullptr;
  ev.shift = shift;
  ev.point = hit.local;
  loop_->Post(ev);
}

void HeadlessPlatform::RightClick(TPoint screen) {
  pointer_ = screen;
  const Hit hit = HitTest(loop_->windows, screen);
  // A right click over a scroll bar posts nothing. Elsewhere the event carries screen pixels,
  // unlike MouseMove, which carries local ones.
  if (!hit.window || (hit.child && hit.child->IsScrollBar())) return;
  HeadlessEvent ev{HeadlessEvent::Kind::ContextMenu};
  ev.window = hit.window;
  ev.point = screen;
  loop_->Post(ev);
}

HeadlessMenu* HeadlessPlatform::OpenMenu() const {
  return static_cast<HeadlessMenu*>(loop_->openMenu);
}

void HeadlessPlatform::CloseMenu() { loop_->openMenu = nullptr; }

bool HeadlessPlatform::ChooseMenuItem(int32_t index) {
  HeadlessMenu* menu = OpenMenu();
  // The menu closes before the checks, so a refused choice also dismisses it; the pointer must be
  // fetched first.
  loop_->openMenu = nullptr;
  if (!menu || index < 0 || index >= static_cast<int32_t>(menu->Items().size())) return false;
  const MenuItemInfo& item = menu->Items()[static_cast<size_t>(index)];
  if (item.Caption == "-" || !item.Enabled) return false;
  HeadlessEvent ev{HeadlessEvent::Kind::MenuCommand};
  ev.menu = menu;
  ev.value = index;
  loop_->Post(ev);
  return true;
}

bool HeadlessPlatform::ChooseMenuItem(const std::string& caption) {
  HeadlessMenu* menu = OpenMenu();
  if (menu) {
    const auto& items = menu->Items();
    for (size_t i = 0; i < items.size(); ++i) {
      // The first exact match decides: if it is disabled, a later item with the same caption is
      // not tried.
      if (items[i].Caption == caption) return ChooseMenuItem(static_cast<int32_t>(i));
    }
  }
  loop_->openMenu = nullptr;
  return false;
}

void HeadlessPlatform::TurnWheel(int32_t delta, HeadlessNativeWindow* window, uint32_t shift) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::Wheel};
  ev.window = window;
  // The wheel goes to the control with the focus, not the one under the pointer.
  ev.control = window->Focus();
  ev.shift = shift;
  ev.value = delta;
  ev.point = pointer_;
  loop_->Post(ev);
}

void HeadlessPlatform::PressShortCut(uint16_t shortCut, HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::ShortCut};
  ev.window = window;
  ev.value = shortCut;
  loop_->Post(ev);
}

namespace {

// A user action on a control: only on a visible, enabled one in a visible
// window, and the control takes the focus first.
bool UserAction(HeadlessLoop& loop, HeadlessChild& child, HeadlessEvent ev) {
  const HeadlessControlState& s = child.ControlState();
  if (!s.visible || !s.enabled || !child.Parent().Visible()) return false;
  // Focus moves only after the checks pass, and before the post, so a handler run by Post already
  // sees it.
  child.Native().SetFocus();
  ev.window = &child.Parent();
  ev.control = &child.Native();
  loop.Post(ev);
  return true;
}

// The bar reports where its thumb stands (or is dragged to); the form works
// out the position the request asks for.
bool UserScroll(HeadlessLoop& loop, NativeScrollBar& bar, ScrollRequest request, int32_t trackPos) {
  HeadlessEvent ev{HeadlessEvent::Kind::Scroll};
  ev.request = request;
  ev.value = trackPos;
  return UserAction(loop, static_cast<HeadlessScrollBar&>(bar), ev);
}

}  // namespace

bool HeadlessPlatform::ScrollArrow(NativeScrollBar& bar, int direction) {
  // A direction of zero counts as down. The event carries the current position, not the one after
  // the step.
  return UserScroll(*loop_, bar, direction < 0 ? ScrollRequest::LineUp : ScrollRequest::LineDown,
                    static_cast<HeadlessScrollBar&>(bar).State().Position);
}

bool HeadlessPlatform::ScrollPage(NativeScrollBar& bar, int direction) {
  return UserScroll(*loop_, bar, direction < 0 ? ScrollRequest::PageUp : ScrollRequest::PageDown,
                    static_cast<HeadlessScrollBar&>(bar).State().Position);
}

bool HeadlessPlatform::ScrollThumb(NativeScrollBar& bar, int32_t position, ScrollRequest request) {
  // The position is passed on without clamping to the bar's range.
  return UserScroll(*loop_, bar, request, position);
}

bool HeadlessPlatform::ClickButton(NativeButton& button) {
  return UserAction(*loop_, static_cast<HeadlessButton&>(button), HeadlessEvent{HeadlessEvent::Kind::ButtonClick});
}

void HeadlessPlatform::ResizeByUser(TSize outer, HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  WindowRect b = window->Bounds();
  // Each side is raised to the minimum on its own: with a minimum of 200 by 100, a request for 150
  // by 300 gives 200 by 300. Left and Top stay as they were.
  b.Width = std::max(outer.Width, window->MinTrackSize().Width);
  b.Height = std::max(outer.Height, window->MinTrackSize().Height);
  window->SetBounds(b);
  HeadlessEvent ev{HeadlessEvent::Kind::Resized};
  ev.window = window;
  loop_->Post(ev);
}

void HeadlessPlatform::Minimize() {
  // A repeated call posts nothing, so the sink sees one Minimized event per change.
  if (loop_->minimized) return;
  loop_->minimized = true;
  loop_->Post(HeadlessEvent{HeadlessEvent::Kind::Minimized});
}

void HeadlessPlatform::Restore() {
  if (!loop_->minimized) return;
  loop_->minimized = false;
  loop_->Post(HeadlessEvent{HeadlessEvent::Kind::Restored});
}

bool HeadlessPlatform::Minimized() const { return loop_->minimized; }

void HeadlessPlatform::ChangeDisplays(std::vector<WindowRect> displays) {
  displays_ = std::move(displays);
  loop_->Post(HeadlessEvent{HeadlessEvent::Kind::DisplaysChanged});
}

void HeadlessPlatform::ChangePixelsPerInch(int32_t ppi, WindowRect suggested, HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  // The new value is in place before the event goes out. The suggested rectangle is only passed
  // along; the bounds are not changed here.
  window->ppi_ = ppi;
  HeadlessEvent ev{HeadlessEvent::Kind::DpiChanged};
  ev.window = window;
  ev.rect = suggested;
  loop_->Post(ev);
}

void HeadlessPlatform::SetSessionAway(bool away) {
  HeadlessEvent ev{HeadlessEvent::Kind::Session};
  ev.value = away ? 1 : 0;
  loop_->Post(ev);
}

void HeadlessPlatform::SetActive(bool active) {
  HeadlessEvent ev{HeadlessEvent::Kind::Activated};
  // Deliver turns this back into a bool. Repeated calls with the same state each post an event.
  ev.value = active ? 1 : 0;
  loop_->Post(ev);
}

void HeadlessPlatform::CloseByUser(HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::Close};
  // This only asks: the window is not closed here, and the outcome is left to the sink's
  // CloseRequest.
  ev.window = window;
  loop_->Post(ev);
}

// A negative count means no limit. With a count of 2 and two timers set, SetTimer refuses a third
// id but can still reset either existing one. Lowering the count removes no timer.
void HeadlessPlatform::SetTimersAvailable(int count) { loop_->timersAvailable = count; }

bool HeadlessPlatform::TimerActive(uint32_t id) const { return loop_->timers.count(id) != 0; }

// True between a timer's expiry and its delivery; DispatchOne clears the flag before calling the
// handler.
bool HeadlessPlatform::TimerPending(uint32_t id) const {
  auto it = loop_->timers.find(id);
  return it != loop_->timers.end() && it->second.pending;
}

uint32_t HeadlessPlatform::TimerInterval(uint32_t id) const {
  auto it = loop_->timers.find(id);
  // Zero can only mean an unknown id, since SetTimer refuses a zero interval.
  return it == loop_->timers.end() ? 0 : it->second.interval;
}

// Only AdvanceClock sends idle notifications, at most one per millisecond step.
int HeadlessPlatform::IdleNotifications() const { return loop_->idleCount; }
uint32_t HeadlessPlatform::LastIdleWait() const { return loop_->lastIdleWait; }
// Set when an idle handler leaves its done flag true; no further idle call follows until a
// dispatched message, WakeLoop or RunMessageLoop clears it.
bool HeadlessPlatform::WaitingForMessage() const { return loop_->waiting; }
void HeadlessPlatform::SetShellResult(bool accepted) { loop_->shellResult = accepted; }
const std::vector<std::string>& HeadlessPlatform::OpenedUrls() const { return loop_->urls; }
const std::vector<HeadlessMessageBox>& HeadlessPlatform::MessageBoxes() const {
  return loop_->boxes;
}
// ShowMessageBox advances the clock by this many milliseconds, delivering messages and due timers,
// before it returns. With zero it only empties what is already waiting.
void HeadlessPlatform::SetMessageBoxDuration(uint32_t ms) { loop_->boxDuration = ms; }

}  // namespace vizo::platform
