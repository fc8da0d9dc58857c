#pragma once

// Lifts the benchmark program's one-core pin for the cases that measure
// threads (12 and 11): the calling thread, and the threads it starts, may
// run on every online core while an EveryCore lives.

#include <sched.h>
#include <unistd.h>

namespace kafx_bench {

// Lets the calling thread (and the threads it starts) run on every online
// core for its lifetime, then restores the mask it had.
class EveryCore {
 public:
  EveryCore() {
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t all;
    CPU_ZERO(&all);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long c = 0; c < online && c < CPU_SETSIZE; ++c) CPU_SET(int(c), &all);
    restore_ = sched_setaffinity(0, sizeof all, &all) == 0;
  }
  ~EveryCore() {
    if (restore_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  EveryCore(const EveryCore&) = delete;
  EveryCore& operator=(const EveryCore&) = delete;

 private:
  cpu_set_t saved_;
  bool restore_ = false;
};

}  // namespace kafx_bench
