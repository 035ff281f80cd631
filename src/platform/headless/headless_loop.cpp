// Headless message loop: Platform::SetEventSink, RunMessageLoop,
// QuitMessageLoop, SetTimer, KillTimer, ShellOpen, ShowMessageBox, and the
// virtual clock that runs it (AdvanceClock, ProcessPending). What a test does
// as the user is in headless_driver.cpp.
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
    case K::DisplaysChanged:
      sink.DisplaysChanged();
      break;
    case K::DpiChanged:
      sink.DpiChanged(*ev.window, ev.rect);
      break;
    case K::Session:
      sink.SessionAway(ev.value != 0);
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

void HeadlessLoop::Pump() {
  int handled = 0;
  while (CanDispatch(*this) && DispatchOne(*this)) {
    waiting = false;
    if (++handled > kRunawayLimit) {
      throw std::runtime_error("headless: the message loop never empties");
    }
  }
}

void HeadlessLoop::Post(const HeadlessEvent& ev) {
  queue.push_back(ev);
  if (running) Pump();
}

void HeadlessPlatform::RunMessageLoop() {
  loop_->running = true;
  loop_->waiting = false;
  loop_->Pump();
}

void HeadlessPlatform::QuitMessageLoop() { loop_->running = false; }

void HeadlessPlatform::WakeLoop() { loop_->waiting = false; }

void HeadlessPlatform::ProcessPending() {
  ++loop_->modalDepth;
  try {
    loop_->Pump();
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
    loop.Pump();
    MakeTimersDue(loop, tick_);
    loop.Pump();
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
    loop.Pump();
    for (uint32_t i = 0; i < loop.boxDuration; ++i) {
      ++tick_;
      MakeTimersDue(loop, tick_);
      loop.Pump();
    }
  } catch (...) {
    --loop.modalDepth;
    throw;
  }
  --loop.modalDepth;
}

}  // namespace vizo::platform
