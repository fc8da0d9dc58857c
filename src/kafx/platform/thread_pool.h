#pragma once

// KaThreadPool: kafx's own executor, a fixed number of threads for splitting
// construction (and any other work handed to an executor) over cores. The
// caller's thread is one of them: Run works on its own tasks alongside the
// pool's workers, so a pool of 8 keeps 7 threads. The workers start on the
// first Run that has more than one task, sleep between Runs, and are joined
// by the destructor. A Run allocates nothing, so a pool may be used every
// frame.
//
// Run may be called from several threads; the calls take turns, one batch
// of tasks at a time. So give work done away from the frame loop (building
// a large effect on a worker) a pool of its own, or the frame's Run waits
// for it. A Run made from inside a task of any KaThreadPool never waits for
// its turn: when the pool is running a batch (its own, or another caller's)
// the new tasks run inline on the task's thread, otherwise on the pool as
// usual. So tasks may call Run on their own pool and pools may nest in any
// order (a task of B runs A, whose tasks run B) without a deadlock. A task
// of an executor of your own counts as outside, and its Run on a busy pool
// waits; do not let that pool's tasks wait for your executor in turn. The
// destructor must not run while a Run is running.
//
// Nothing here throws. When a thread cannot be started, the pool keeps the
// workers it has (possibly none) and their share of the tasks runs on the
// caller's thread: the result is the same, only slower.


#include "kafx/platform/executor.h"

namespace kafx {

class KAFX_API KaThreadPool final : public KaExecutor {
 public:
  // threads counts the caller's; 1 (the default, and anything below 1)
  // never starts a thread and runs every task on the caller, in order.
  explicit KaThreadPool(int threads = 1);
  ~KaThreadPool() override;
  KaThreadPool(const KaThreadPool&) = delete;
  KaThreadPool& operator=(const KaThreadPool&) = delete;

  // The threads asked for until the workers are started, then the caller
  // and the workers that did start.
  int Concurrency() const override;

  void Run(int count, Task task, void* context) override;

  // Less while the workers are awake (a Run to them costs 2-5 us, so work
  // of 10 us pays), the default kLeastSharedNanoseconds once they sleep.
  double SharingThreshold() const override;

  // Workers running: 0 before the first Run of several tasks, and fewer
  // than threads - 1 when some could not be started.
  int Workers() const;

 private:
  struct Shared;
  Shared* shared_ = nullptr;  // null for one thread, or when it could not be had
  int threads_ = 1;
};

}  // namespace kafx
