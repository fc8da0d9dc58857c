#include "kafx/platform/tick_source.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>

namespace {

DWORD MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<DWORD>(std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u);
}

DWORD Fixed() { return 0xDEADBEEFu; }

TEST(TickSourceTest, ReadsTheReplacedSourceAndNullRestoresTheSystemClock) {
  KaSetTickSource(&Fixed);
  EXPECT_EQ(GetTickCount(), 0xDEADBEEFu);
  EXPECT_EQ(GetTickCount(), 0xDEADBEEFu);

  KaSetTickSource(nullptr);
  // The system clock: milliseconds of the monotonic clock, read between two
  // readings of our own (an order check, not a timing one).
  const DWORD before = MonotonicMs();
  const DWORD ticks = GetTickCount();
  const DWORD after = MonotonicMs();
  EXPECT_LE(DWORD(ticks - before), DWORD(after - before));
}

}  // namespace
