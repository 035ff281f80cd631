// A disk that fills up: the process's file-size limit lowered for a scope,
// with SIGXFSZ ignored so that a write past it fails instead of ending the
// test. Both are given back when the scope ends, an assertion's return too.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

namespace vizo::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    active_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    active_ = active_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Active() const { return active_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
  bool active_ = false;
};

}  // namespace vizo::testing
#endif
