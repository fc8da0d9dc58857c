/*
 * Drives KaTickCount with a fake clock, so time passes only where a test calls Set or Advance. The
 * clock must exist before the watch, because the watch takes its stamp when it is constructed.
 * Differences are taken modulo 2^32, which keeps them right when the tick counter wraps to 0.
 */
#include "kafx/base/tick_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fake_clock.h"

namespace {

TEST(KaTickCountTest, StampsTheCurrentTickAtConstruction) {
  FakeClock clock(5000);
  KaTickCount watch;
  EXPECT_EQ(watch.Stamp, 5000u);
  EXPECT_EQ(watch.Elapsed(), 0u);
  clock.Advance(42);
  EXPECT_EQ(watch.Elapsed(), 42u);
  EXPECT_EQ(watch.Stamp, 5000u);  // Elapsed only reads
}

TEST(KaTickCountTest, ElapsedAcrossTheWrap) {
  FakeClock clock(4294967290u);
  KaTickCount watch;
  // Six ticks lead from 4294967290 to the wrap at 2^32 and ten more follow, which makes 16.
  clock.Set(10);
  EXPECT_EQ(watch.Elapsed(), 16u);
}

TEST(KaTickCountTest, HasElapsedIsAnIntervalTestThatRestarts) {
  FakeClock clock(1000);
  KaTickCount watch;
  std::vector<bool> answers;
  // Failed calls leave the stamp at 1000, so the 30 ms steps add up until 1120 passes; restarting
  // at each call would keep every answer false.
  for (DWORD t : {1030u, 1060u, 1090u, 1120u}) {
    clock.Set(t);
    answers.push_back(watch.HasElapsed(100));
  }
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(watch.Stamp, 1120u);  // restarted at the passing call
  clock.Set(1219);
  EXPECT_FALSE(watch.HasElapsed(100));
  EXPECT_EQ(watch.Stamp, 1120u);  // a failing test changes nothing
  clock.Set(1220);
  EXPECT_TRUE(watch.HasElapsed(100));
}

TEST(KaTickCountTest, HasElapsedAcrossTheWrap) {
  FakeClock clock(4294967290u);
  KaTickCount watch;
  clock.Set(93);  // 99 ms later
  EXPECT_FALSE(watch.HasElapsed(100));
  clock.Set(94);
  EXPECT_TRUE(watch.HasElapsed(100));
  EXPECT_EQ(watch.Stamp, 94u);
}

TEST(KaTickCountTest, HasElapsedZeroAlwaysPassesAndRestarts) {
  FakeClock clock(700);
  KaTickCount watch;
  EXPECT_TRUE(watch.HasElapsed(0));
  clock.Advance(3);
  EXPECT_TRUE(watch.HasElapsed(0));
  EXPECT_EQ(watch.Stamp, 703u);
}

TEST(KaTickCountTest, LapReturnsTheTimeSinceThePreviousLap) {
  FakeClock clock(4294967000u);
  KaTickCount watch;
  clock.Advance(250);
  EXPECT_EQ(watch.Lap(), 250u);
  EXPECT_EQ(watch.Lap(), 0u);  // same millisecond
  clock.Advance(500);          // across the wrap
  EXPECT_EQ(watch.Lap(), 500u);
  // The sum wraps as the stamp does: 4294967750 less 2^32 is 454.
  EXPECT_EQ(watch.Stamp, static_cast<DWORD>(4294967000u + 750u));
}

TEST(KaTickCountTest, SetElapsedMovesTheStamp) {
  FakeClock clock(100);
  KaTickCount watch;
  // Into the past, across the wrap.
  EXPECT_EQ(watch.SetElapsed(200), 4294967196u);
  // The stamp becomes the current tick minus the argument: 100 - 200 wraps to 4294967196, and 100
  // - (-500) below gives 600.
  EXPECT_EQ(watch.Elapsed(), 200u);
  // Into the future: Elapsed reads as a negative signed value until then.
  EXPECT_EQ(watch.SetElapsed(-500), 600u);
  EXPECT_EQ(static_cast<std::int32_t>(watch.Elapsed()), -500);
  clock.Set(600);
  EXPECT_EQ(watch.Elapsed(), 0u);
  clock.Advance(1);
  EXPECT_EQ(watch.Elapsed(), 1u);
}

}  // namespace
