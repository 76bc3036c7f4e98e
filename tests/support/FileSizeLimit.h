#pragma once
// A full disk for the test's own process, with no root and no file system of its own: while the object lives, no
// regular file can grow past the limit (a write beyond it fails with EFBIG, SIGXFSZ being ignored). Files
// written before stay as they are. The earlier limit and signal disposition come back with its end.

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace qv::test {

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
    rlimit limit = previous_;
    limit.rlim_cur = previous_.rlim_max == RLIM_INFINITY ? bytes : std::min(bytes, previous_.rlim_max);
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~ScopedFileSizeLimit() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  // False when the limit could not be set: the test must not go on.
  bool active() const { return set_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace qv::test
