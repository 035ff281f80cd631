// How the Linux program ends when the system ends it, for the sink:
// EndRequest on SIGTERM, SIGHUP and SIGINT (through a pipe into the loop:
// the handler itself only writes one byte), SaveState when the session
// manager asks for the program's data and when the process ends without its
// display (Qt and Xlib end it with exit() once the X connection breaks), and
// QtEndSignal for the entry point.
#include <QGuiApplication>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};
struct sigaction g_before[std::size(kEndSignals)];
int g_endSignal = 0;
QtPlatform* g_live = nullptr;

void OnEndSignal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Runs inside exit(): whatever still holds the settings keeps them now.
void LastWords() {
  QtPlatform* live = g_live;
  g_live = nullptr;
  if (live) live->SaveStateNow();
}

}  // namespace

int QtEndSignal() { return g_endSignal; }

void QtPlatform::SaveStateNow() {
  if (sink_) sink_->SaveState();
}

void QtPlatform::StartEnding() {
  static const bool registered = std::atexit(LastWords) == 0;
  (void)registered;
  g_live = this;
  g_endSignal = 0;
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
  }
  if (g_pipe[0] >= 0) {
    signalNotifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
      unsigned char byte = 0;
      while (::read(g_pipe[0], &byte, 1) == 1) {
        if (g_endSignal == 0) g_endSignal = byte;
      }
      if (g_endSignal != 0 && sink_) sink_->EndRequest();
    });
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
      struct sigaction now {};
      ::sigaction(kEndSignals[i], nullptr, &g_before[i]);
      // A signal the starter chose to ignore (nohup) stays ignored.
      if (g_before[i].sa_handler == SIG_IGN) continue;
      now.sa_handler = OnEndSignal;
      sigemptyset(&now.sa_mask);
      // A second one while the first is handled ends the process at once.
      now.sa_flags = SA_RESTART | SA_RESETHAND;
      ::sigaction(kEndSignals[i], &now, nullptr);
    }
  }
#ifndef QT_NO_SESSIONMANAGER
  commitData_ = QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, [this](QSessionManager&) {
    if (sink_) sink_->SaveState();
  });
#endif
}

void QtPlatform::StopEnding() {
  QObject::disconnect(commitData_);
  if (signalNotifier_) {
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
      if (g_before[i].sa_handler == SIG_IGN) continue;
      // The signal that ended the program is the entry point's to raise again.
      struct sigaction plain {};
      plain.sa_handler = SIG_DFL;
      ::sigaction(kEndSignals[i], g_endSignal == kEndSignals[i] ? &plain : &g_before[i], nullptr);
    }
    signalNotifier_.reset();
  }
  if (g_live == this) g_live = nullptr;
}

}  // namespace vizo::platform
