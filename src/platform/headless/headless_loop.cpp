// Headless message loop: Platform::SetEventSink, RunMessageLoop,
// QuitMessageLoop, SetTimer, KillTimer, ShellOpen, ShowMessageBox, and the
// driving calls of the tests (input, AdvanceClock, ProcessPending).
#include <algorithm>
#include <stdexcept>

#include "platform/headless/Headless.h"
#include "platform/profile/ProfileFile.h"
#include "platform/headless/headless_loop.h"

namespace vizo::platform {

namespace {

// A handler that posts a message for every message it handles would keep a
// real loop busy for ever; here it ends the test instead of hanging it.
constexpr int kRunawayLimit = 1'000'000;

bool Inside(const WindowRect& r, int64_t x, int64_t y) {
  return x >= r.Left && x < int64_t{r.Left} + r.Width && y >= r.Top &&
         y < int64_t{r.Top} + r.Height;
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void HeadlessLoop::Forget(const void* object) {
  std::erase_if(queue, [object](const HeadlessEvent& ev) {
    return ev.window == object || ev.control == object || ev.menu == object;
  });
  if (openMenu == object) openMenu = nullptr;
}

HeadlessPlatform::HeadlessPlatform() : loop_(std::make_unique<HeadlessLoop>()) {}
HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::SetEventSink(EventSink* sink) { loop_->sink = sink; }

EventSink* HeadlessPlatform::Sink() const { return loop_->sink; }

bool HeadlessPlatform::LoopRunning() const { return loop_->running; }

namespace {

bool CanDispatch(const HeadlessLoop& loop) {
  return loop.sink && (loop.running || loop.modalDepth > 0);
}

bool AnyTimerPending(const HeadlessLoop& loop) {
  return std::any_of(loop.timers.begin(), loop.timers.end(),
                     [](const auto& t) { return t.second.pending; });
}

void Deliver(EventSink& sink, const HeadlessEvent& ev) {
  using K = HeadlessEvent::Kind;
  switch (ev.kind) {
    case K::MouseMove:
      sink.MouseMove(*ev.window, ev.control, ev.shift, ev.point);
      break;
    case K::Wheel:
      sink.MouseWheel(*ev.window, ev.control, ev.shift, ev.value, ev.point);
      break;
    case K::ContextMenu:
      sink.ContextMenu(*ev.window, ev.point);
      break;
    case K::MenuCommand:
      sink.MenuCommand(*ev.menu, ev.value);
      break;
    case K::Scroll:
      sink.Scroll(static_cast<NativeScrollBar&>(*ev.control), ev.request, ev.value);
      break;
    case K::ButtonClick:
      sink.ButtonClick(static_cast<NativeButton&>(*ev.control));
      break;
    case K::ShortCut:
      sink.ShortCut(*ev.window, static_cast<uint16_t>(ev.value));
      break;
    case K::Resized:
      sink.Resized(*ev.window);
      break;
    case K::Close:
      sink.CloseRequest(*ev.window);
      break;
    case K::Minimized:
      sink.AppMinimized();
      break;
    case K::Restored:
      sink.AppRestored();
      break;
    case K::Activated:
      sink.AppActivated(ev.value != 0);
      break;
    case K::User:
      sink.UserMessage(*ev.window, ev.msg, ev.wParam, ev.lParam);
      break;
  }
}

// One message: the queue first; a timer only when nothing else waits.
bool DispatchOne(HeadlessLoop& loop) {
  if (!loop.queue.empty()) {
    const HeadlessEvent ev = loop.queue.front();
    loop.queue.pop_front();
    Deliver(*loop.sink, ev);
    return true;
  }
  for (auto& [id, timer] : loop.timers) {
    if (!timer.pending) continue;
    timer.pending = false;
    const uint32_t which = id;  // the handler may kill or reset the timer
    loop.sink->Timer(which);
    return true;
  }
  return false;
}

void Pump(HeadlessLoop& loop) {
  int handled = 0;
  while (CanDispatch(loop) && DispatchOne(loop)) {
    loop.waiting = false;
    if (++handled > kRunawayLimit) {
      throw std::runtime_error("headless: the message loop never empties");
    }
  }
}

// Expiries at or before now make their timer pending, once; the timer keeps
// its phase, so missed expiries fold into the one pending event.
void MakeTimersDue(HeadlessLoop& loop, uint32_t now) {
  for (auto& [id, t] : loop.timers) {
    const auto late = static_cast<int32_t>(now - t.nextDue);
    if (late < 0) continue;
    t.pending = true;
    const uint32_t periods = static_cast<uint32_t>(late) / t.interval + 1;
    t.nextDue += periods * t.interval;
  }
}

}  // namespace

void HeadlessPlatform::RunMessageLoop() {
  loop_->running = true;
  loop_->waiting = false;
  Pump(*loop_);
}

void HeadlessPlatform::QuitMessageLoop() { loop_->running = false; }

void HeadlessPlatform::WakeLoop() { loop_->waiting = false; }

void HeadlessPlatform::ProcessPending() {
  ++loop_->modalDepth;
  try {
    Pump(*loop_);
  } catch (...) {
    --loop_->modalDepth;
    throw;
  }
  --loop_->modalDepth;
}

void HeadlessPlatform::AdvanceClock(uint32_t ms) {
  HeadlessLoop& loop = *loop_;
  for (uint32_t i = 0; i < ms; ++i) {
    ++tick_;
    if (!CanDispatch(loop)) {
      MakeTimersDue(loop, tick_);
      continue;
    }
    Pump(loop);
    MakeTimersDue(loop, tick_);
    Pump(loop);
    if (CanDispatch(loop) && loop.queue.empty() && !AnyTimerPending(loop) && !loop.waiting) {
      bool done = true;
      uint32_t waitMs = 0;  // the virtual clock steps by 1 ms anyway
      ++loop.idleCount;
      loop.sink->Idle(done, waitMs);
      loop.lastIdleWait = waitMs;
      loop.waiting = done;
    }
  }
}

bool HeadlessPlatform::SetTimer(uint32_t id, uint32_t intervalMs) {
  if (intervalMs == 0) return false;
  auto it = loop_->timers.find(id);
  if (it == loop_->timers.end()) {
    if (loop_->timersAvailable >= 0 &&
        static_cast<int>(loop_->timers.size()) >= loop_->timersAvailable) {
      return false;
    }
    it = loop_->timers.emplace(id, HeadlessTimer{}).first;
  }
  it->second = HeadlessTimer{intervalMs, tick_ + intervalMs, false};
  return true;
}

void HeadlessPlatform::KillTimer(uint32_t id) { loop_->timers.erase(id); }

bool HeadlessPlatform::ShellOpen(const std::string& target) {
  loop_->urls.push_back(target);
  return loop_->shellResult;
}

void HeadlessPlatform::ShowMessageBox(const std::string& title, const std::string& text,
                                      MessageIcon icon) {
  HeadlessLoop& loop = *loop_;
  loop.boxes.push_back({title, text, icon});
  // The box's own loop: messages and timers, never the idle notification.
  ++loop.modalDepth;
  try {
    Pump(loop);
    for (uint32_t i = 0; i < loop.boxDuration; ++i) {
      ++tick_;
      MakeTimersDue(loop, tick_);
      Pump(loop);
    }
  } catch (...) {
    --loop.modalDepth;
    throw;
  }
  --loop.modalDepth;
}

// Driving.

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
    if (!best || w->StayOnTop() || !best->StayOnTop()) best = w;
  }
  Hit hit;
  if (!best) return hit;
  const TPoint origin = best->ClientOrigin();
  const TSize size = best->ClientSize();
  const int64_t cx = int64_t{screen.X} - origin.X, cy = int64_t{screen.Y} - origin.Y;
  if (!Inside({0, 0, size.Width, size.Height}, cx, cy)) return hit;
  hit.window = best;
  hit.local = {static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  const auto& controls = best->Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const HeadlessControlState& s = (*it)->ControlState();
    if (s.visible && Inside(s.bounds, cx, cy)) {
      hit.child = *it;
      hit.local = {static_cast<int32_t>(cx - s.bounds.Left), static_cast<int32_t>(cy - s.bounds.Top)};
      break;
    }
  }
  return hit;
}

}  // namespace

namespace {
void Post(HeadlessLoop& loop, const HeadlessEvent& ev) {
  loop.queue.push_back(ev);
  if (loop.running) Pump(loop);
}
}  // namespace

void HeadlessPlatform::MoveMouse(TPoint screen, uint32_t shift) {
  pointer_ = screen;
  const Hit hit = HitTest(loop_->windows, screen);
  if (!hit.window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::MouseMove};
  ev.window = hit.window;
  ev.control = hit.child ? &hit.child->Native() : nullptr;
  ev.shift = shift;
  ev.point = hit.local;
  Post(*loop_, ev);
}

void HeadlessPlatform::RightClick(TPoint screen) {
  pointer_ = screen;
  const Hit hit = HitTest(loop_->windows, screen);
  if (!hit.window || (hit.child && hit.child->IsScrollBar())) return;
  HeadlessEvent ev{HeadlessEvent::Kind::ContextMenu};
  ev.window = hit.window;
  ev.point = screen;
  Post(*loop_, ev);
}

HeadlessMenu* HeadlessPlatform::OpenMenu() const {
  return static_cast<HeadlessMenu*>(loop_->openMenu);
}

void HeadlessPlatform::CloseMenu() { loop_->openMenu = nullptr; }

bool HeadlessPlatform::ChooseMenuItem(int32_t index) {
  HeadlessMenu* menu = OpenMenu();
  loop_->openMenu = nullptr;
  if (!menu || index < 0 || index >= static_cast<int32_t>(menu->Items().size())) return false;
  const MenuItemInfo& item = menu->Items()[static_cast<size_t>(index)];
  if (item.Caption == "-" || !item.Enabled) return false;
  HeadlessEvent ev{HeadlessEvent::Kind::MenuCommand};
  ev.menu = menu;
  ev.value = index;
  Post(*loop_, ev);
  return true;
}

bool HeadlessPlatform::ChooseMenuItem(const std::string& caption) {
  HeadlessMenu* menu = OpenMenu();
  if (menu) {
    const auto& items = menu->Items();
    for (size_t i = 0; i < items.size(); ++i) {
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
  ev.control = window->Focus();
  ev.shift = shift;
  ev.value = delta;
  ev.point = pointer_;
  Post(*loop_, ev);
}

void HeadlessPlatform::PressShortCut(uint16_t shortCut, HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::ShortCut};
  ev.window = window;
  ev.value = shortCut;
  Post(*loop_, ev);
}

namespace {
bool UserScroll(HeadlessLoop& loop, NativeScrollBar& bar, ScrollRequest request, int64_t candidate) {
  auto& hb = static_cast<HeadlessScrollBar&>(bar);
  if (!hb.ControlState().visible || !hb.ControlState().enabled || !hb.Parent().Visible()) {
    return false;
  }
  hb.SetFocus();
  HeadlessEvent ev{HeadlessEvent::Kind::Scroll};
  ev.window = &hb.Parent();
  ev.control = &bar;
  ev.request = request;
  ev.value = Saturate(candidate);
  Post(loop, ev);
  return true;
}
}  // namespace

bool HeadlessPlatform::ScrollArrow(NativeScrollBar& bar, int direction) {
  const ScrollBarState& s = static_cast<HeadlessScrollBar&>(bar).State();
  return UserScroll(*loop_, bar, direction < 0 ? ScrollRequest::LineUp : ScrollRequest::LineDown,
                    int64_t{s.Position} + (direction < 0 ? -int64_t{s.SmallChange} : s.SmallChange));
}

bool HeadlessPlatform::ScrollPage(NativeScrollBar& bar, int direction) {
  const ScrollBarState& s = static_cast<HeadlessScrollBar&>(bar).State();
  return UserScroll(*loop_, bar, direction < 0 ? ScrollRequest::PageUp : ScrollRequest::PageDown,
                    int64_t{s.Position} + (direction < 0 ? -int64_t{s.LargeChange} : s.LargeChange));
}

bool HeadlessPlatform::ScrollThumb(NativeScrollBar& bar, int32_t position, ScrollRequest request) {
  return UserScroll(*loop_, bar, request, position);
}

bool HeadlessPlatform::ClickButton(NativeButton& button) {
  auto& hb = static_cast<HeadlessButton&>(button);
  if (!hb.ControlState().visible || !hb.ControlState().enabled || !hb.Parent().Visible()) {
    return false;
  }
  hb.SetFocus();
  HeadlessEvent ev{HeadlessEvent::Kind::ButtonClick};
  ev.window = &hb.Parent();
  ev.control = &button;
  Post(*loop_, ev);
  return true;
}

void HeadlessPlatform::ResizeByUser(TSize outer, HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  WindowRect b = window->Bounds();
  b.Width = std::max(outer.Width, window->MinTrackSize().Width);
  b.Height = std::max(outer.Height, window->MinTrackSize().Height);
  window->SetBounds(b);
  HeadlessEvent ev{HeadlessEvent::Kind::Resized};
  ev.window = window;
  Post(*loop_, ev);
}

void HeadlessPlatform::Minimize() {
  if (loop_->minimized) return;
  loop_->minimized = true;
  Post(*loop_, HeadlessEvent{HeadlessEvent::Kind::Minimized});
}

void HeadlessPlatform::Restore() {
  if (!loop_->minimized) return;
  loop_->minimized = false;
  Post(*loop_, HeadlessEvent{HeadlessEvent::Kind::Restored});
}

bool HeadlessPlatform::Minimized() const { return loop_->minimized; }

void HeadlessPlatform::SetActive(bool active) {
  HeadlessEvent ev{HeadlessEvent::Kind::Activated};
  ev.value = active ? 1 : 0;
  Post(*loop_, ev);
}

void HeadlessPlatform::CloseByUser(HeadlessNativeWindow* window) {
  if (!window) window = loop_->foreground;
  if (!window) return;
  HeadlessEvent ev{HeadlessEvent::Kind::Close};
  ev.window = window;
  Post(*loop_, ev);
}

void HeadlessPlatform::SetTimersAvailable(int count) { loop_->timersAvailable = count; }

bool HeadlessPlatform::TimerActive(uint32_t id) const { return loop_->timers.count(id) != 0; }

bool HeadlessPlatform::TimerPending(uint32_t id) const {
  auto it = loop_->timers.find(id);
  return it != loop_->timers.end() && it->second.pending;
}

uint32_t HeadlessPlatform::TimerInterval(uint32_t id) const {
  auto it = loop_->timers.find(id);
  return it == loop_->timers.end() ? 0 : it->second.interval;
}

int HeadlessPlatform::IdleNotifications() const { return loop_->idleCount; }
uint32_t HeadlessPlatform::LastIdleWait() const { return loop_->lastIdleWait; }
bool HeadlessPlatform::WaitingForMessage() const { return loop_->waiting; }
void HeadlessPlatform::SetShellResult(bool accepted) { loop_->shellResult = accepted; }
const std::vector<std::string>& HeadlessPlatform::OpenedUrls() const { return loop_->urls; }
const std::vector<HeadlessMessageBox>& HeadlessPlatform::MessageBoxes() const {
  return loop_->boxes;
}
void HeadlessPlatform::SetMessageBoxDuration(uint32_t ms) { loop_->boxDuration = ms; }

}  // namespace vizo::platform
