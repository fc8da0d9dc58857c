#include "kafx/platform/thread_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "kafx/platform/detail/thread_starts.h"

namespace {

std::atomic<int> thread_starts_left{-1};

// One Run's tasks, on the stack of the Run that owns them.
struct Batch {
  KaExecutor::Task task;
  void* context;
  std::int64_t count;
  // The next index to hand out; 64 bits, so claims past count never wrap.
  std::atomic<std::int64_t> next{0};
  // Workers that took this batch and may still be running its tasks;
  // guarded by the pool's mutex.
  int holders = 0;
  // holders, for the caller to watch without the mutex (a hint: Finish
  // still decides under the mutex).
  std::atomic<int> holding{0};
};

// The pool whose tasks this thread is running, if any: a Run on it from
// inside a task runs inline instead of waiting for itself.
thread_local const void* running_pool = nullptr;

void Work(Batch& batch, const void* pool) {
  const void* outer = running_pool;
  running_pool = pool;
  for (;;) {
    const std::int64_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= batch.count) break;
    batch.task(batch.context, static_cast<int>(i));
  }
  running_pool = outer;
}

// How long a thread that ran out of work keeps looking for more before it
// sleeps: a frame's paints hand out batches one after another, and a worker
// woken from its sleep takes tens of microseconds to start (with eight
// lights in a list, about as long as its share of a light).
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

// Takes lock's mutex, trying a while before sleeping on it: it is only ever
// held for a few instructions, and when a batch comes every worker wants it
// at once.
void LockSpinning(std::unique_lock<std::mutex>& lock) {
  for (int k = 0; k < 4096; ++k) {
    if (lock.try_lock()) return;
    Pause();
  }
  lock.lock();
}

void RunInline(int count, KaExecutor::Task task, void* context) {
  for (int i = 0; i < count; ++i) task(context, i);
}

}  // namespace

namespace kafx {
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
}  // namespace kafx

struct KaThreadPool::Shared {
  std::mutex turn;  // one Run at a time

  std::mutex mutex;                // guards everything below
  std::condition_variable wake;    // a new batch, or stop
  std::condition_variable done;    // a batch's last holder left
  Batch* batch = nullptr;          // the batch being run, null between Runs
  unsigned generation = 0;         // counts batches, so a worker takes each once
  bool stop = false;
  // generation and stop as last set, for workers looking without the mutex.
  std::atomic<unsigned> published{0};
  std::atomic<bool> stopping{false};

  bool tried = false;                 // workers started already (under turn)
  std::atomic<bool> started{false};  // tried, and running is final
  std::vector<std::thread> workers;
  std::atomic<int> running{0};     // workers.size(), for Concurrency and Workers

  void Loop(unsigned seen) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (!stop && generation == seen) {
        // Look for the next batch a while before sleeping.
        lock.unlock();
        SpinUntil([&] {
          return stopping.load(std::memory_order_relaxed) || published.load(std::memory_order_relaxed) != seen;
        });
        LockSpinning(lock);
      }
      wake.wait(lock, [&] { return stop || generation != seen; });
      if (stop) return;
      seen = generation;
      Batch* taken = batch;
      if (!taken) continue;
      ++taken->holders;
      taken->holding.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      Work(*taken, this);
      LockSpinning(lock);
      taken->holding.fetch_sub(1, std::memory_order_relaxed);
      if (--taken->holders == 0) done.notify_all();
    }
  }

  // Starts up to count workers, once; under turn. A worker that cannot be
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
      unsigned seen;
      {
        std::lock_guard<std::mutex> lock(mutex);
        seen = generation;
      }
      try {
        // Within the reserved capacity: no reallocation can throw here.
        workers.emplace_back(&Shared::Loop, this, seen);
      } catch (...) {
        break;
      }
    }
    running.store(static_cast<int>(workers.size()));
    started.store(true);
  }

  // Every task of batch has been claimed: waits for the workers still
  // running theirs and takes the batch back before it leaves Run's stack.
  // Past the hand-out there is no way back, hence noexcept.
  void Finish(Batch& taken) noexcept {
    // The workers usually finish within microseconds of the caller.
    SpinUntil([&] { return taken.holding.load(std::memory_order_relaxed) == 0; });
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    LockSpinning(lock);
    done.wait(lock, [&] { return taken.holders == 0; });
    batch = nullptr;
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
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->stop = true;
      shared_->stopping.store(true, std::memory_order_relaxed);
    }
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

int KaThreadPool::Workers() const { return shared_ ? shared_->running.load() : 0; }

void KaThreadPool::Run(int count, Task task, void* context) {
  if (count <= 0 || !task) return;
  if (count == 1 || !shared_ || running_pool == shared_) return RunInline(count, task, context);
  Shared& s = *shared_;
  std::unique_lock<std::mutex> turn(s.turn, std::defer_lock);
  Batch batch{task, context, count};
  try {
    turn.lock();
    s.Start(threads_ - 1);
    if (s.workers.empty()) {
      turn.unlock();
      return RunInline(count, task, context);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.batch = &batch;
    ++s.generation;
    s.published.store(s.generation, std::memory_order_relaxed);
  } catch (...) {
    // A lock the system refused, before any task was handed out.
    return RunInline(count, task, context);
  }
  s.wake.notify_all();
  Work(batch, shared_);
  s.Finish(batch);
}
