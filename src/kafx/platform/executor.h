#pragma once

// KaExecutor: how kafx spreads work over threads. The library never starts
// threads of its own accord: work goes to several threads only through an
// executor the application hands in, either kafx's own pool (KaThreadPool)
// or one of its own that puts the tasks on the game's job system. Without an
// executor everything runs on the caller's thread, as it always has.
//
// What may be shared between threads:
// - An executor: Run may be called from any thread (KaThreadPool lets
//   concurrent calls take turns; an executor of your own decides).
// - A finished effect that nobody changes: its lookups (Map, GetColumn) and
//   its buffer may be read from several threads at once.
// - An effect under construction belongs to the constructing call; the tasks
//   it hands to the executor write disjoint columns of its buffer, and the
//   call returns only when all of them have finished.
// What may not:
// - Anything that changes an effect or reaches its listeners: MoveBy,
//   ReCalculate, IncrementPhase, Restart, the listener and list operations,
//   and copies that share a buffer (reference counts are plain integers).
//   These belong to one thread at a time. An effect built on a worker is
//   handed over whole (through a join, a future or a locked queue) before
//   another thread touches it, and before any listener or list meets it.
// - Painters, lists and surfaces: one thread at a time.

#include "kafx/platform/export.h"

namespace kafx {

// Below about this much work (100 us on one thread) kafx does not hand
// work to an executor by default: waking a sleeping pool's workers takes
// about 60 us, and a game's frame loop leaves them asleep between frames (a
// 720 x 477 frame's paint took 0.43 ms through a pool of 8 against 0.19 ms
// on the caller's thread).
constexpr double kLeastSharedNanoseconds = 100000;

class KAFX_API KaExecutor {
 public:
  // One task: index is 0 to count - 1 of the Run that hands it out. Tasks
  // never throw (the type says so); kafx's tasks write disjoint memory.
  using Task = void (*)(void* context, int index) noexcept;

  virtual ~KaExecutor();

  // How many tasks this executor runs at the same time, at least 1: what
  // work is split into. 1 means work is better done in one piece.
  virtual int Concurrency() const = 0;

  // Calls task(context, i) once for every i from 0 to count - 1, in any
  // order and on any threads (the caller's included), and returns when all
  // have returned. count 0 or less runs nothing. Must not throw, and must
  // not allocate per call if it is to be used every frame. Work written by
  // the tasks is visible to the caller once Run returns (a join, a mutex or
  // any release-acquire handover of the job system does this).
  virtual void Run(int count, Task task, void* context) = 0;

  // The least work worth handing to this executor, in nanoseconds of one
  // thread: kafx does smaller work (a small paint, a small construction) on
  // the caller's thread, with the same result. kLeastSharedNanoseconds
  // unless overridden; an executor whose threads are always awake may
  // answer less, and 0 shares whatever can be split.
  virtual double SharingThreshold() const;
};

// Tasks ForEachChunk hands out per thread of the executor: a thread done
// early (or one another process left alone) takes another task, so one
// slow thread holds up a few chunks rather than a whole share.
constexpr int kChunkTasksPerThread = 4;

// Splits the items 0 to items - 1 into chunks of chunk items (the last may
// be shorter) and calls body(begin, end) for each, interleaved: with T
// tasks, task t takes chunks t, t + T, t + 2T, ... so uneven work (a disc in
// a square) spreads over all tasks. T is kChunkTasksPerThread times the
// executor's concurrency, at most the number of chunks. Without an
// executor, or with a concurrency of 1, it is one call body(0, items) on
// the caller's thread. body must not throw.
//
// itemNanoseconds, when given, is about what one item costs on one thread:
// work estimated below the executor's SharingThreshold in all is done on
// the caller's thread, where handing it out would cost more than it saves.
template <class Body>
void ForEachChunk(KaExecutor* executor, int items, int chunk, Body& body, double itemNanoseconds = -1) {
  if (items <= 0) return;
  if (chunk < 1) chunk = 1;
  const int chunks = (items - 1) / chunk + 1;
  const int threads = executor ? executor->Concurrency() : 1;
  if (threads <= 1 || chunks <= 1 ||
      (itemNanoseconds >= 0 && double(items) * itemNanoseconds < executor->SharingThreshold())) {
    body(0, items);
    return;
  }
  const int tasks = chunks / kChunkTasksPerThread < threads ? chunks : threads * kChunkTasksPerThread;
  struct Split {
    Body* body;
    int items, chunk, chunks, tasks;
  } split{&body, items, chunk, chunks, tasks};
  executor->Run(
      tasks,
      [](void* context, int task) noexcept {
        const Split& s = *static_cast<const Split*>(context);
        for (int k = task; k < s.chunks; k += s.tasks) {
          const int begin = k * s.chunk;
          const int end = s.items - begin > s.chunk ? begin + s.chunk : s.items;
          (*s.body)(begin, end);
        }
      },
      &split);
}

}  // namespace kafx
