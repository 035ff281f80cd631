// The Qt platform's message loop: RunMessageLoop, QuitMessageLoop, WakeLoop,
// SetTimer, KillTimer, MilliSeconds (with SetEventSink in the header).
//
// Our own loop over processEvents rather than exec(): after every batch of
// events the sink hears that the queue is empty, and says whether to sleep
// until the next event, for a bounded time, or not at all. A bounded wait ends
// at the start of the millisecond in which the idle driver is due: Qt's timers
// count whole milliseconds from the moment they are started and round their
// waits up, which at a 5 ms interval loses a frame in every few. On glib's loop
// (Qt's usual one) the loop's own poll ends the wait there (GlibWake); on any
// other, a timerfd set to that moment.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {

namespace {

void ArmAt(int fd, int64_t ns) {
  itimerspec at{};
  at.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  at.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &at, nullptr);
}

}  // namespace

void QtPlatform::SetMonotonicClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

int64_t QtPlatform::Now() const { return clock_ ? clock_() : MonotonicNs(); }

void QtPlatform::StartWaking() {
  auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
  if (dispatcher && dispatcher->inherits("QEventDispatcherGlib")) glibWake_ = GlibWake::Install();
  if (glibWake_) return;
  wakeFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (wakeFd_ < 0) return;
  wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
  QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, [this] {
    uint64_t expiries = 0;
    if (read(wakeFd_, &expiries, sizeof expiries) > 0) woken_ = true;
  });
}

void QtPlatform::StopWaking() {
  glibWake_.reset();
  wakeNotifier_.reset();
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}

uint32_t QtPlatform::MilliSeconds() {
  // The same count as TickCount: whole milliseconds of the monotonic clock.
  const int64_t ms = Now() / 1000000;
  lastMsAt_ = ms * 1000000;
  msReadInIdle_ = true;
  return static_cast<uint32_t>(ms);
}

void QtPlatform::WaitForEvents(int timeoutMs) {
  if (timeoutMs < 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return;
  }
  if (!glibWake_ && wakeFd_ < 0) {
    wake_->start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_->stop();
    return;
  }
  // A wait worked out from MilliSeconds counts from the start of the
  // millisecond read; any other, from now.
  const int64_t from = msReadInIdle_ ? lastMsAt_ : Now();
  lastWakeAt_ = from + int64_t{timeoutMs} * 1000000;
  if (glibWake_) {
    glibWake_->ArmAt(lastWakeAt_);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    woken_ = glibWake_->Woken();
    glibWake_->Disarm();
    return;
  }
  woken_ = false;
  ArmAt(wakeFd_, lastWakeAt_);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // A timer that went off and was read has disarmed itself; otherwise
  // disarming also clears an expiry nobody read.
  if (!woken_) {
    const itimerspec off{};
    timerfd_settime(wakeFd_, 0, &off, nullptr);
  }
}

void QtPlatform::RunMessageLoop() {
  quit_ = false;
  // A wait that ended at its moment has just dispatched all there was: the
  // queue is known to be empty without asking again.
  bool emptied = false;
  while (!quit_) {
    if (!emptied) QCoreApplication::processEvents(QEventLoop::AllEvents);
    emptied = false;
    // Outside exec() nothing else runs the deferred deletions Qt's widgets ask for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (quit_) break;
    bool done = true;
    uint32_t waitMs = 0;
    msReadInIdle_ = false;
    if (sink_) sink_->Idle(done, waitMs);
    if (quit_) break;
    if (done) {
      WaitForEvents(-1);
    } else if (waitMs > 0) {
      WaitForEvents(waitMs > INT_MAX ? INT_MAX : static_cast<int>(waitMs));
      emptied = woken_;
    }
  }
}

void QtPlatform::QuitMessageLoop() {
  quit_ = true;
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) d->wakeUp();
}

void QtPlatform::WakeLoop() {
  // Called from a handler, so the loop is not asleep now; this only keeps its
  // next wait from starting before the idle notification has been given.
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) d->wakeUp();
}

bool QtPlatform::SetTimer(uint32_t id, uint32_t intervalMs) {
  if (intervalMs == 0 || intervalMs > INT_MAX) return false;
  auto& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    // A QTimer never queues more than one expiry: missed ones fold into it.
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
      if (sink_) sink_->Timer(id);
    });
  }
  timer->start(static_cast<int>(intervalMs));
  return true;
}

void QtPlatform::KillTimer(uint32_t id) {
  // Stopped, not deleted: the handler of this very timer may be the caller.
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

}  // namespace vizo::platform
