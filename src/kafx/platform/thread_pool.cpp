#include "kafx/platform/thread_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "kafx/platform/detail/thread_starts.h"

namespace kafx {

namespace {

std::atomic<int> thread_starts_left{-1};

// One Run's tasks, on the stack of the Run that owns them.
struct Batch {
  KaExecutor::Task task;
  void* context;
  std::int64_t count;
  // The next index to hand out; 64 bits, so claims past count never wrap.
  std::atomic<std::int64_t> next{0};
};

// How many tasks (of any pool) this thread is inside. A Run from inside a
// task never waits for a busy pool: the Run holding that pool may be waiting,
// further up this thread's stack or another's, for the very task that asks
// (a task of B calling A.Run, whose tasks call B.Run). It runs its tasks
// inline instead.
thread_local int task_depth = 0;

void Work(Batch& batch) {
  ++task_depth;
  for (;;) {
    const std::int64_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= batch.count) break;
    batch.task(batch.context, static_cast<int>(i));
  }
  --task_depth;
}

// How long a thread that ran out of work keeps looking for more before it
// sleeps: a frame's paints hand out batches one after another, and a worker
// woken from its sleep takes tens of microseconds to start (measured: about
// 60 for seven workers asleep, against 2 to 5 for a batch they are looking
// for), as long as a small paint's whole share.
constexpr std::chrono::microseconds kSpinFor(100);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits, without sleeping, up to kSpinFor for done() to answer true.
template <class Done>
bool SpinUntil(Done&& done) {
  const auto until = std::chrono::steady_clock::now() + kSpinFor;
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (done()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

void RunInline(int count, KaExecutor::Task task, void* context) {
  for (int i = 0; i < count; ++i) task(context, i);
}

}  // namespace

namespace detail {

void LimitThreadStarts(int starts) { thread_starts_left.store(starts < 0 ? -1 : starts); }

bool ThreadStartAllowed() {
  int left = thread_starts_left.load();
  for (;;) {
    if (left < 0) return true;
    if (left == 0) return false;
    if (thread_starts_left.compare_exchange_weak(left, left - 1)) return true;
  }
}

}  // namespace detail

// The hand-out is lock-free: a Run publishes its batch through current and
// a new generation, workers looking for work see it within a spin, and each
// worker counts itself in active while it may touch a batch. The mutex and
// conditions are only for sleeping (a worker that found nothing for
// kSpinFor, a caller whose workers are still busy after as long), so a
// frame's batches, one after another, cost no system call. All the atomics
// that pair up across threads (generation and sleepers, current and
// active, active and waiting) are sequentially consistent: each pair is a
// store of one then a load of the other on either side, which only that
// order keeps from missing each other.
struct KaThreadPool::Shared {
  std::atomic<bool> busy{false};      // a Run has its turn: one at a time
  std::atomic<int> turnWaiters{0};   // Runs asleep on turnFree, or about to be

  std::atomic<Batch*> current{nullptr};  // the batch being run, null between Runs
  std::atomic<unsigned> generation{0};   // counts batches, so a worker takes each once
  std::atomic<bool> stopping{false};
  std::atomic<int> active{0};    // workers that may be touching a batch
  std::atomic<int> sleepers{0};  // workers asleep on wake, or about to be
  std::atomic<bool> waiting{false};  // the caller asleep on done, or about to be

  std::mutex mutex;              // for sleeping only
  std::condition_variable wake;  // a new generation, or stop
  std::condition_variable done;  // active fell to 0 while the caller waits
  std::condition_variable turnFree;  // busy was cleared while a Run waits

  bool tried = false;                 // workers started already (under the turn)
  std::atomic<bool> started{false};  // tried, and running is final
  std::vector<std::thread> workers;
  std::atomic<int> running{0};     // workers.size(), for Concurrency and Workers

  void Loop(unsigned seen) {
    for (;;) {
      auto fresh = [&] { return stopping.load() || generation.load() != seen; };
      if (!SpinUntil(fresh)) {
        sleepers.fetch_add(1);
        {
          std::unique_lock<std::mutex> lock(mutex);
          wake.wait(lock, fresh);
        }
        sleepers.fetch_sub(1);
      }
      if (stopping.load()) return;
      seen = generation.load();
      active.fetch_add(1);
      // Null when the batch ended before this worker came: its Run is gone.
      if (Batch* taken = current.load()) Work(*taken);
      if (active.fetch_sub(1) == 1 && waiting.load()) {
        std::lock_guard<std::mutex> lock(mutex);
        done.notify_all();
      }
    }
  }

  // Takes the turn; when another Run has it, waits for it if wait is true,
  // else answers false at once. False as well when the system refuses the
  // mutex to sleep on.
  bool TakeTurn(bool wait) {
    if (!busy.exchange(true)) return true;
    if (!wait) return false;
    turnWaiters.fetch_add(1);
    bool taken = false;
    try {
      std::unique_lock<std::mutex> lock(mutex);
      turnFree.wait(lock, [&] { return !busy.exchange(true); });
      taken = true;
    } catch (...) {
    }
    turnWaiters.fetch_sub(1);
    return taken;
  }

  // Gives the turn back. A waiter counted itself before its last look at
  // busy, so either it sees busy clear or this sees it and wakes it.
  void EndTurn() noexcept {
    busy.store(false);
    if (turnWaiters.load() == 0) return;
    try {
      std::lock_guard<std::mutex> lock(mutex);
    } catch (...) {
    }
    turnFree.notify_all();
  }

  // Starts up to count workers, once; under the turn. A worker that cannot be
  // started ends the starting, and the pool keeps those it has.
  void Start(int count) {
    if (tried) return;
    tried = true;
    try {
      workers.reserve(static_cast<std::size_t>(count));
    } catch (...) {
      started.store(true);
      return;
    }
    for (int k = 0; k < count; ++k) {
      if (!kafx::detail::ThreadStartAllowed()) break;
      try {
        // Within the reserved capacity: no reallocation can throw here.
        workers.emplace_back(&Shared::Loop, this, generation.load());
      } catch (...) {
        break;
      }
    }
    running.store(static_cast<int>(workers.size()));
    started.store(true);
  }

  // Hands batch out to the workers, looking for one, and to those asleep.
  void Publish(Batch& batch) {
    current.store(&batch);
    generation.fetch_add(1);
    if (sleepers.load() > 0) {
      // Under the mutex, so that a worker between its look and its sleep
      // cannot miss the notice.
      { std::lock_guard<std::mutex> lock(mutex); }
      wake.notify_all();
    }
  }

  // Every task of batch has been claimed: takes the batch back and waits
  // for the workers still running theirs before it leaves Run's stack.
  // Past the hand-out there is no way back, hence noexcept.
  void Finish() noexcept {
    current.store(nullptr);
    // The workers usually finish within microseconds of the caller.
    if (SpinUntil([&] { return active.load() == 0; })) return;
    waiting.store(true);
    {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return active.load() == 0; });
    }
    waiting.store(false);
  }
};

KaThreadPool::KaThreadPool(int threads) : threads_(threads > 1 ? threads : 1) {
  if (threads_ == 1) return;
  try {
    shared_ = new (std::nothrow) Shared;
  } catch (...) {
    shared_ = nullptr;  // a mutex or condition the system would not give
  }
}

KaThreadPool::~KaThreadPool() {
  if (!shared_) return;
  try {
    shared_->stopping.store(true);
    { std::lock_guard<std::mutex> lock(shared_->mutex); }
    shared_->wake.notify_all();
    for (std::thread& worker : shared_->workers) {
      if (worker.joinable()) worker.join();
    }
  } catch (...) {
    // Nothing sensible is left to do; the workers are told to stop.
  }
  delete shared_;
}

int KaThreadPool::Concurrency() const {
  if (!shared_) return 1;
  if (!shared_->started) return threads_;
  return 1 + shared_->running.load();
}

double KaThreadPool::SharingThreshold() const {
  constexpr double kAwake = 10000;
  if (shared_ && shared_->started.load() && shared_->running.load() > 0 && shared_->sleepers.load() == 0) {
    return kAwake;
  }
  return kafx::kLeastSharedNanoseconds;
}

int KaThreadPool::Workers() const { return shared_ ? shared_->running.load() : 0; }

void KaThreadPool::Run(int count, Task task, void* context) {
  if (count <= 0 || !task) return;
  if (count == 1 || !shared_) return RunInline(count, task, context);
  Shared& s = *shared_;
  // Outside any task a Run waits for its turn; inside one it never waits.
  if (!s.TakeTurn(task_depth == 0)) return RunInline(count, task, context);
  s.Start(threads_ - 1);
  if (s.workers.empty()) {
    s.EndTurn();
    return RunInline(count, task, context);
  }
  Batch batch{task, context, count};
  try {
    s.Publish(batch);
  } catch (...) {
    // A notice refused after the hand-out leaves the work to those awake and
    // the caller; refused before it, the caller does it all.
    if (!s.current.load()) {
      s.EndTurn();
      return RunInline(count, task, context);
    }
  }
  Work(batch);
  s.Finish();
  s.EndTurn();
}

}  // namespace kafx
