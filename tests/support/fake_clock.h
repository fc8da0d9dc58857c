#pragma once

// FakeClock: drives GetTickCount from a test. While one is alive the tick
// source reads its value; its destructor restores the system clock.
//
//   FakeClock clock(4294967290u);   // just before the 32-bit wrap
//   KaTickCount watch;
//   clock.Advance(16);
//   EXPECT_EQ(watch.Elapsed(), 16u);

#include "kafx/platform/tick_source.h"

class FakeClock {
 public:
  explicit FakeClock(DWORD start = 1000) {
    now_ = start;
    KaSetTickSource(&FakeClock::Read);
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  ~FakeClock() { KaSetTickSource(nullptr); }

  void Set(DWORD now) { now_ = now; }
  void Advance(DWORD ms) { now_ += ms; }
  DWORD Now() const { return now_; }

 private:
  static DWORD Read() { return now_; }
  static inline DWORD now_ = 0;
};
