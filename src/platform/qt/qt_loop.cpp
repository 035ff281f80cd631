// The Qt platform's message loop: RunMessageLoop, QuitMessageLoop, WakeLoop,
// SetTimer, KillTimer, MilliSeconds (with SetEventSink in the header).
//
// Our own loop over processEvents rather than exec(): after every batch of
// events the sink hears that the queue is empty, and says whether to sleep
// until the next event, for a bounded time, or not at all. A bounded wait is a
// single-shot precise timer that only wakes the dispatcher, so the idle driver
// ticks close to its interval without spinning a core.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <climits>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {

void QtPlatform::WaitForEvents(int timeoutMs) {
  if (timeoutMs >= 0) wake_->start(timeoutMs);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  wake_->stop();
}

void QtPlatform::RunMessageLoop() {
  quit_ = false;
  while (!quit_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Outside exec() nothing else runs the deferred deletions Qt's widgets ask for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (quit_) break;
    bool done = true;
    uint32_t waitMs = 0;
    if (sink_) sink_->Idle(done, waitMs);
    if (quit_) break;
    if (done) {
      WaitForEvents(-1);
    } else if (waitMs > 0) {
      WaitForEvents(waitMs > INT_MAX ? INT_MAX : static_cast<int>(waitMs));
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
