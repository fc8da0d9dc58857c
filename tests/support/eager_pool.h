#pragma once

// A pool that takes whatever work can be split, however small: the
// painters and constructions hand work below a pool's SharingThreshold to
// the caller's thread, and the tests' small scenes would otherwise never
// reach the threaded paths they are there to check.

#include "kafx/platform/thread_pool.h"

class EagerPool final : public KaExecutor {
 public:
  explicit EagerPool(int threads) : pool_(threads) {}
  int Concurrency() const override { return pool_.Concurrency(); }
  void Run(int count, Task task, void* context) override { pool_.Run(count, task, context); }
  double SharingThreshold() const override { return 0; }
  int Workers() const { return pool_.Workers(); }

 private:
  KaThreadPool pool_;
};
