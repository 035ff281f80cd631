// GlibWake: glib counts a source's wait in whole milliseconds, rounded up, and
// a wait that ends up to a millisecond late lets the idle driver read the next
// millisecond and fall a frame behind now and then. So the context's poll
// takes over: where the armed moment comes before glib's own timeout, it waits
// until that moment to the nanosecond. That needs no timer descriptor to set
// and read each frame, as a timerfd would.
#include "platform/qt/qt_glib_wake.h"

#include <glib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>

namespace vizo::platform {

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct GlibWake::Source {
  GSource base;
  GlibWake* owner;

  static GlibWake* installed;
  static GPollFunc previousPoll;

  static int64_t Left(const GlibWake& w) { return w.at_ - MonotonicNs(); }

  static gboolean Prepare(GSource* s, gint* timeout) {
    const GlibWake& w = *reinterpret_cast<Source*>(s)->owner;
    *timeout = -1;
    if (w.at_ < 0) return FALSE;
    const int64_t left = Left(w);
    if (left <= 0) {
      *timeout = 0;
      return TRUE;
    }
    // Rounded up, never early; the poll below ends the wait on the dot.
    *timeout = static_cast<gint>(std::min<int64_t>((left + 999999) / 1000000, INT_MAX));
    return FALSE;
  }

  static gboolean Check(GSource* s) {
    const GlibWake& w = *reinterpret_cast<Source*>(s)->owner;
    return w.at_ >= 0 && Left(w) <= 0;
  }

  static gboolean Dispatch(GSource* s, GSourceFunc, gpointer) {
    GlibWake& w = *reinterpret_cast<Source*>(s)->owner;
    w.at_ = -1;
    w.woken_ = true;
    return G_SOURCE_CONTINUE;
  }

  static gint Poll(GPollFD* fds, guint count, gint timeout) {
    if (installed && installed->at_ >= 0) {
      const int64_t left = std::max<int64_t>(0, Left(*installed));
      if (timeout < 0 || left < int64_t{timeout} * 1000000) {
        const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        // GPollFD is struct pollfd on every Unix (glib's own poll casts it so).
        return ppoll(reinterpret_cast<pollfd*>(fds), count, &wait, nullptr);
      }
    }
    return previousPoll(fds, count, timeout);
  }

  static GSourceFuncs funcs;
};

GlibWake* GlibWake::Source::installed = nullptr;
GPollFunc GlibWake::Source::previousPoll = nullptr;
GSourceFuncs GlibWake::Source::funcs = {&Prepare, &Check, &Dispatch, nullptr, nullptr, nullptr};

std::unique_ptr<GlibWake> GlibWake::Install() {
  if (Source::installed) return nullptr;
  std::unique_ptr<GlibWake> wake(new GlibWake);
  auto* source = reinterpret_cast<Source*>(g_source_new(&Source::funcs, sizeof(Source)));
  source->owner = wake.get();
  g_source_set_priority(&source->base, G_PRIORITY_DEFAULT);
  g_source_attach(&source->base, nullptr);
  wake->source_ = source;
  Source::installed = wake.get();
  Source::previousPoll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, &Source::Poll);
  return wake;
}

GlibWake::~GlibWake() {
  if (g_main_context_get_poll_func(nullptr) == &Source::Poll) {
    g_main_context_set_poll_func(nullptr, Source::previousPoll);
  }
  Source::installed = nullptr;
  g_source_destroy(&source_->base);
  g_source_unref(&source_->base);
}

void GlibWake::ArmAt(int64_t ns) {
  at_ = std::max<int64_t>(ns, 0);
  woken_ = false;
}

void GlibWake::Disarm() { at_ = -1; }

}  // namespace vizo::platform
