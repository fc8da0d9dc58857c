#include "kafx/platform/executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "kafx/platform/detail/thread_starts.h"
#include "kafx/platform/thread_pool.h"

namespace {

// Counts how often each index ran and on which threads.
struct Tally {
  explicit Tally(int count) : runs(static_cast<std::size_t>(count)) {}
  std::vector<std::atomic<int>> runs;
  std::mutex mutex;
  std::set<std::thread::id> threads;

  static void Task(void* context, int index) noexcept {
    auto& tally = *static_cast<Tally*>(context);
    tally.runs[static_cast<std::size_t>(index)].fetch_add(1);
    std::lock_guard<std::mutex> lock(tally.mutex);
    tally.threads.insert(std::this_thread::get_id());
  }

  // The first index that did not run exactly once, or -1.
  int FirstMiss() const {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].load() != 1) return static_cast<int>(i);
    }
    return -1;
  }
};

// Every start allowed again after each test.
class ThreadPoolTest : public ::testing::Test {
 protected:
  void TearDown() override { kafx::detail::LimitThreadStarts(-1); }
};

TEST_F(ThreadPoolTest, EveryTaskRunsOnce) {
  for (const int threads : {1, 2, 3, 8}) {
    KaThreadPool pool(threads);
    for (const int count : {0, 1, 2, 7, 8, 9, 1000}) {
      Tally tally(count);
      pool.Run(count, Tally::Task, &tally);
      EXPECT_EQ(tally.FirstMiss(), -1) << threads << " threads, " << count << " tasks";
      EXPECT_LE(tally.threads.size(), std::size_t(threads));
    }
    EXPECT_EQ(pool.Concurrency(), threads);
    EXPECT_EQ(pool.Workers(), threads - 1);
  }
}

TEST_F(ThreadPoolTest, OneThreadRunsInOrderOnTheCaller) {
  for (const int threads : {1, 0, -4}) {
    KaThreadPool pool(threads);
    EXPECT_EQ(pool.Concurrency(), 1);
    std::vector<int> order;
    auto record = [](void* context, int index) noexcept { static_cast<std::vector<int>*>(context)->push_back(index); };
    pool.Run(5, record, &order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.Workers(), 0);
  }
}

TEST_F(ThreadPoolTest, WorkersStartOnFirstUseOfSeveralTasks) {
  KaThreadPool pool(4);
  EXPECT_EQ(pool.Workers(), 0);
  EXPECT_EQ(pool.Concurrency(), 4);
  Tally one(1);
  pool.Run(1, Tally::Task, &one);
  EXPECT_EQ(pool.Workers(), 0);  // one task runs on the caller, nothing started
  EXPECT_EQ(one.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  Tally many(64);
  pool.Run(64, Tally::Task, &many);
  EXPECT_EQ(many.FirstMiss(), -1);
  EXPECT_EQ(pool.Workers(), 3);
}

// A system that refuses threads: the caller runs what the missing workers
// would have, all of it when none started.
TEST_F(ThreadPoolTest, RefusedThreadsLeaveTheWorkToTheCaller) {
  for (const int allowed : {0, 1, 2}) {
    kafx::detail::LimitThreadStarts(allowed);
    KaThreadPool pool(8);
    Tally tally(100);
    pool.Run(100, Tally::Task, &tally);
    EXPECT_EQ(tally.FirstMiss(), -1) << allowed;
    EXPECT_EQ(pool.Workers(), allowed);
    EXPECT_EQ(pool.Concurrency(), 1 + allowed);
    if (allowed == 0) {
      EXPECT_EQ(tally.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
    // Later Runs keep the workers it has and do not try again.
    kafx::detail::LimitThreadStarts(-1);
    Tally again(10);
    pool.Run(10, Tally::Task, &again);
    EXPECT_EQ(again.FirstMiss(), -1);
    EXPECT_EQ(pool.Workers(), allowed);
  }
}

// Several threads sharing one pool: their Runs take turns and each gets all
// its own tasks done, and the cells the tasks wrote are there when Run returns.
TEST_F(ThreadPoolTest, RunsFromSeveralThreadsTakeTurns) {
  KaThreadPool pool(3);
  constexpr int kCallers = 4, kRounds = 50, kCells = 257;
  std::vector<std::vector<int>> cells(kCallers, std::vector<int>(kCells));
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      struct Job {
        std::vector<int>* cells;
        int value;
      };
      for (int round = 1; round <= kRounds; ++round) {
        Job job{&cells[std::size_t(c)], round * 100 + c};
        pool.Run(kCells, [](void* context, int index) noexcept {
          auto& j = *static_cast<Job*>(context);
          (*j.cells)[std::size_t(index)] = j.value;
        }, &job);
        for (int v : cells[std::size_t(c)]) {
          if (v != job.value) wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Both sleeps of the hand-out: Runs far enough apart that the workers have
// gone to sleep (woken by the next Run), and tasks slow enough that the
// caller sleeps until the last worker is done with its own.
TEST_F(ThreadPoolTest, WorkersWakeFromSleepAndCallerWaitsOutSlowTasks) {
  KaThreadPool pool(4);
  std::size_t most = 0;
  for (int round = 0; round < 12; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 ? 3 : 0));
    struct Slow {
      Tally tally{8};
      bool slow;
    } job{Tally(8), round % 3 == 0};
    pool.Run(8, [](void* context, int index) noexcept {
      auto& j = *static_cast<Slow*>(context);
      if (j.slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Tally::Task(&j.tally, index);
    }, &job);
    ASSERT_EQ(job.tally.FirstMiss(), -1) << round;
    most = std::max(most, job.tally.threads.size());
  }
  EXPECT_GT(most, 1u);  // the workers took part
}

// A task that runs more work on its own pool gets it done inline instead of
// waiting for itself.
TEST_F(ThreadPoolTest, RunInsideATaskRunsInline) {
  KaThreadPool pool(4);
  struct Outer {
    KaThreadPool* pool;
    Tally inner{8 * 16};
  } outer{&pool};
  pool.Run(8, [](void* context, int index) noexcept {
    auto& o = *static_cast<Outer*>(context);
    struct Slice {
      Tally* tally;
      int base;
    } slice{&o.inner, index * 16};
    o.pool->Run(16, [](void* c, int i) noexcept {
      auto& s = *static_cast<Slice*>(c);
      Tally::Task(s.tally, s.base + i);
    }, &slice);
  }, &outer);
  EXPECT_EQ(outer.inner.FirstMiss(), -1);
}

// Pools nested in each other: a task of B runs A, whose tasks run B again
// (B is busy with the outer batch: those run inline, wherever A put them).
// Before a Run inside a task stopped waiting for its turn, the A tasks on
// A's workers waited for B's turn, held by the B.Run waiting for them.
TEST_F(ThreadPoolTest, NestedPoolsInEitherOrderNeverWait) {
  KaThreadPool a(4), b(4);
  struct Nest {
    KaThreadPool* a;
    KaThreadPool* b;
    std::atomic<int> leaves{0};
  } nest{&a, &b};
  const auto level3 = [](void* context, int) noexcept { static_cast<Nest*>(context)->leaves.fetch_add(1); };
  static const KaExecutor::Task kLevel3 = level3;
  const auto level2 = [](void* context, int) noexcept {
    auto& n = *static_cast<Nest*>(context);
    n.b->Run(4, kLevel3, &n);
  };
  static const KaExecutor::Task kLevel2 = level2;
  for (int round = 0; round < 50; ++round) {
    nest.leaves = 0;
    b.Run(6, [](void* context, int) noexcept {
      auto& n = *static_cast<Nest*>(context);
      n.a->Run(5, kLevel2, &n);
    }, &nest);
    ASSERT_EQ(nest.leaves.load(), 6 * 5 * 4) << "round " << round;
  }

  // Two callers at once, each through one pool into the other: the order
  // in which the turns are taken differs between them.
  struct Cross {
    KaThreadPool* inner;
    std::atomic<int> leaves{0};
  } intoA{&a}, intoB{&b};
  const KaExecutor::Task outer = [](void* context, int) noexcept {
    auto& c = *static_cast<Cross*>(context);
    c.inner->Run(8, [](void* cc, int) noexcept { static_cast<Cross*>(cc)->leaves.fetch_add(1); }, &c);
  };
  std::thread other([&] {
    for (int round = 0; round < 50; ++round) a.Run(8, outer, &intoB);
  });
  for (int round = 0; round < 50; ++round) b.Run(8, outer, &intoA);
  other.join();
  EXPECT_EQ(intoA.leaves.load(), 50 * 8 * 8);
  EXPECT_EQ(intoB.leaves.load(), 50 * 8 * 8);
}

TEST_F(ThreadPoolTest, DestroyedUnusedOrRightAfterARun) {
  { KaThreadPool unused(8); }
  for (int k = 0; k < 20; ++k) {
    KaThreadPool pool(8);
    Tally tally(16);
    pool.Run(16, Tally::Task, &tally);
    ASSERT_EQ(tally.FirstMiss(), -1);
  }
}

// An executor of a game's own, as the effects see it: it runs the tasks on
// the caller, last first, and keeps what it was asked.
class ReversedExecutor : public KaExecutor {
 public:
  explicit ReversedExecutor(int concurrency) : concurrency_(concurrency) {}
  int Concurrency() const override { return concurrency_; }
  void Run(int count, Task task, void* context) override {
    counts.push_back(count);
    for (int i = count - 1; i >= 0; --i) {
      running = i;
      task(context, i);
    }
    running = -1;
  }
  std::vector<int> counts;
  int running = -1;  // the task being run

 private:
  int concurrency_;
};

// The chunks each task was given, in the order it was given them.
std::vector<std::vector<std::pair<int, int>>> ChunksByTask(ReversedExecutor* executor, int items, int chunk,
                                                          int tasks) {
  std::vector<std::vector<std::pair<int, int>>> chunks(static_cast<std::size_t>(tasks));
  auto body = [&](int begin, int end) {
    if (executor->running < 0 || executor->running >= tasks) {
      ADD_FAILURE() << "chunk " << begin << " ran outside a task";
      return;
    }
    chunks[static_cast<std::size_t>(executor->running)].emplace_back(begin, end);
  };
  kafx::ForEachChunk(executor, items, chunk, body);
  return chunks;
}

TEST(ForEachChunk, InterleavesChunksOverTheTasks) {
  // Two threads: eight tasks (kChunkTasksPerThread a thread) for eleven
  // chunks, the last one short: 0 and 8, 1 and 9, 2 and 10, then one each.
  ReversedExecutor executor(2);
  const auto chunks = ChunksByTask(&executor, 166, 16, 8);
  using Chunks = std::vector<std::pair<int, int>>;
  EXPECT_EQ(chunks[0], (Chunks{{0, 16}, {128, 144}}));
  EXPECT_EQ(chunks[1], (Chunks{{16, 32}, {144, 160}}));
  EXPECT_EQ(chunks[2], (Chunks{{32, 48}, {160, 166}}));
  for (int t = 3; t < 8; ++t) EXPECT_EQ(chunks[std::size_t(t)], (Chunks{{16 * t, 16 * t + 16}})) << t;
  EXPECT_EQ(executor.counts, std::vector<int>{8});
  // Fewer chunks than that: a task a chunk.
  ReversedExecutor three(3);
  const auto five = ChunksByTask(&three, 70, 16, 5);
  EXPECT_EQ(five[4], (Chunks{{64, 70}}));
  EXPECT_EQ(three.counts, std::vector<int>{5});
}

TEST(ForEachChunk, TasksNeverOutnumberChunksAndOneTaskIsOneCall) {
  struct Case {
    int concurrency, items, chunk;
    std::vector<int> runs;  // the counts Run was asked for
    int calls;              // body calls
  };
  const Case cases[] = {
      {8, 40, 16, {3}, 3},    // three chunks: three tasks, not eight
      {8, 16, 16, {}, 1},     // one chunk: no Run, one call
      {1, 1000, 16, {}, 1},   // concurrency 1: the serial loop, one call
      {4, 0, 16, {}, 0},      // nothing to do
      {4, -3, 16, {}, 0},
      {4, 5, 0, {5}, 5},      // chunk below 1 counts as 1: five chunks, five tasks
      {0, 100, 16, {}, 1},    // a nonsense concurrency counts as 1
  };
  for (const Case& c : cases) {
    ReversedExecutor executor(c.concurrency);
    std::vector<int> seen(static_cast<std::size_t>(c.items > 0 ? c.items : 0));
    int calls = 0;
    auto body = [&](int begin, int end) {
      ++calls;
      for (int i = begin; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
    };
    kafx::ForEachChunk(&executor, c.items, c.chunk, body);
    EXPECT_EQ(executor.counts, c.runs) << c.concurrency << " " << c.items << " " << c.chunk;
    EXPECT_EQ(calls, c.calls) << c.concurrency << " " << c.items << " " << c.chunk;
    for (int v : seen) ASSERT_EQ(v, 1);
  }
  // No executor at all: the caller's thread, one call.
  int calls = 0;
  auto body = [&](int begin, int end) {
    ++calls;
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 100);
  };
  kafx::ForEachChunk(nullptr, 100, 16, body);
  EXPECT_EQ(calls, 1);
}

// Work estimated below the executor's threshold stays on the caller's
// thread, in one call; at or above it, or with no estimate, it is shared.
TEST(ForEachChunk, SmallWorkStaysOnTheCaller) {
  struct Case {
    double threshold;  // the executor's, in nanoseconds
    int items;
    double itemNanoseconds;  // below 0: no estimate
    bool shared;
  };
  const Case cases[] = {
      {kafx::kLeastSharedNanoseconds, 1000, 10, false},   // 10 us of work
      {kafx::kLeastSharedNanoseconds, 1000, 100, true},   // 100 us
      {kafx::kLeastSharedNanoseconds, 1000, -1, true},    // no estimate: as before
      {0, 40, 0.001, true},                              // an executor that shares anything
      {1e9, 100000, 1000, false},
  };
  for (const Case& c : cases) {
    struct Thresholded : ReversedExecutor {
      explicit Thresholded(double t) : ReversedExecutor(4), threshold(t) {}
      double SharingThreshold() const override { return threshold; }
      double threshold;
    } executor(c.threshold);
    int calls = 0;
    auto body = [&](int, int) { ++calls; };
    kafx::ForEachChunk(&executor, c.items, 16, body, c.itemNanoseconds);
    EXPECT_EQ(!executor.counts.empty(), c.shared) << c.threshold << " " << c.items << " " << c.itemNanoseconds;
    if (!c.shared) {
      EXPECT_EQ(calls, 1);
    }
  }
  // A pool says the default until its workers are up and awake.
  KaThreadPool pool(4);
  EXPECT_EQ(pool.SharingThreshold(), kafx::kLeastSharedNanoseconds);
  EXPECT_EQ(KaThreadPool(1).SharingThreshold(), kafx::kLeastSharedNanoseconds);
}

}  // namespace
