#include "kafx/trajectories/straight_line.h"

#include <gtest/gtest.h>

#include <climits>

#include "point_printer.h"
#include "support/fake_clock.h"

namespace {

struct VelocityCase {
  CPoint from;
  CPoint to;
  DWORD duration;
  CPoint expected;
};

TEST(StraightLineTest, VelocityInPixelsPerSecond) {
  const VelocityCase cases[] = {
      // The products are 99.99999999999999 and 49.99999999999999.
      {{0, 0}, {100, 50}, 1000, {100, 50}},
      {{100, 50}, {0, 0}, 1000, {-100, -50}},
      {{10, 10}, {13, 10}, 7, {429, 0}},
      {{5, 5}, {5, 5}, 1000, {0, 0}},
      {{0, 0}, {100, 50}, 0, {0, 0}},
      // Far beyond the int range: saturated, not undefined.
      {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, 1000, {INT_MAX, INT_MIN}},
  };
  for (const VelocityCase& c : cases) {
    FakeClock clock;
    KaStraightLine line(c.from, c.to, c.duration);
    EXPECT_EQ(line.CurrentVelocity(), c.expected)
        << testing::PrintToString(c.from) << " to " << testing::PrintToString(c.to) << " in " << c.duration;
  }
}

struct PositionCase {
  DWORD elapsed;
  CPoint expected;
};

// (0, 0) to (100, 50) in 1000 ms; 33.3 and 16.65 round to (33, 17).
TEST(StraightLineTest, PositionsByElapsedTime) {
  const PositionCase cases[] = {
      {0, {0, 0}}, {300, {30, 15}}, {333, {33, 17}}, {500, {50, 25}}, {999, {100, 50}},
  };
  for (const PositionCase& c : cases) {
    FakeClock clock(1000);
    KaStraightLine line(CPoint(0, 0), CPoint(100, 50), 1000);
    line.StartMoving(0);
    EXPECT_EQ(line.PositionAt(c.elapsed), c.expected) << "at " << c.elapsed << " ms";
    clock.Advance(c.elapsed);
    EXPECT_EQ(line.CurrentPosition(), c.expected) << "at " << c.elapsed << " ms";
    EXPECT_TRUE(line.IsMoving());
    EXPECT_EQ(line.CurrentVelocity(), CPoint(100, 50));
  }
}

// The end answers To, stops, zeroes Velocity and restarts the stopwatch, so
// later calls run the line again from From while staying stopped.
TEST(StraightLineTest, EndAnswersToAndRestartsTheStopwatch) {
  FakeClock clock(1000);
  KaStraightLine line(CPoint(0, 0), CPoint(100, 50), 1000);
  line.StartMoving(0);
  clock.Advance(1200);
  EXPECT_EQ(line.CurrentPosition(), CPoint(100, 50));
  EXPECT_FALSE(line.IsMoving());
  EXPECT_EQ(line.CurrentVelocity(), CPoint(0, 0));
  EXPECT_EQ(line.Stamp, 2200u);

  clock.Advance(300);
  EXPECT_EQ(line.CurrentPosition(), CPoint(30, 15));
  EXPECT_FALSE(line.IsMoving());
  EXPECT_EQ(line.CurrentVelocity(), CPoint(0, 0));
  clock.Advance(700);
  EXPECT_EQ(line.CurrentPosition(), CPoint(100, 50));
  EXPECT_EQ(line.Stamp, 3200u);

  // PositionAt only reads: past the duration it answers To as well.
  EXPECT_EQ(line.PositionAt(5000), CPoint(100, 50));
  EXPECT_EQ(line.Stamp, 3200u);
}

// The unsigned elapsed time before a delayed origin is huge: the line ends.
TEST(StraightLineTest, SampledBeforeADelayedStartEnds) {
  FakeClock clock(1000);
  KaStraightLine line(CPoint(0, 0), CPoint(100, 50), 1000);
  line.StartMoving(500);
  clock.Advance(100);
  EXPECT_EQ(line.CurrentPosition(), CPoint(100, 50));
  EXPECT_FALSE(line.IsMoving());
  EXPECT_FALSE(line.Moving);
  EXPECT_EQ(line.Stamp, 1100u);
}

TEST(StraightLineTest, DegenerateLines) {
  FakeClock clock(1000);
  KaStraightLine still(CPoint(7, 8), CPoint(7, 8), 1000);
  still.StartMoving(0);
  for (DWORD step : {0u, 250u, 500u, 1000u}) {
    clock.Advance(step);
    EXPECT_EQ(still.CurrentPosition(), CPoint(7, 8));
  }

  KaStraightLine instant(CPoint(0, 0), CPoint(100, 50), 0);
  instant.StartMoving(0);
  EXPECT_EQ(instant.CurrentPosition(), CPoint(100, 50));
  EXPECT_FALSE(instant.IsMoving());
  EXPECT_EQ(instant.PositionAt(0), CPoint(100, 50));
}

// From one end of the int range to the other: the midpoint is exact.
TEST(StraightLineTest, ExtremePointsInterpolateWithoutOverflow) {
  FakeClock clock;
  KaStraightLine line(CPoint(INT_MIN, INT_MAX), CPoint(INT_MAX, INT_MIN), 1000);
  EXPECT_EQ(line.PositionAt(0), CPoint(INT_MIN, INT_MAX));
  // -2^31 + round(2147483647.5) and 2^31 - 1 + round(-2147483647.5).
  EXPECT_EQ(line.PositionAt(500), CPoint(0, -1));
  // 4294967295 x 0.999 = 4290672327.705, rounded.
  EXPECT_EQ(line.PositionAt(999), CPoint(2143188680, -2143188681));
  EXPECT_EQ(line.PositionAt(1000), CPoint(INT_MAX, INT_MIN));
}

TEST(StraightLineTest, SetParamsKeepsTheMotionGoing) {
  FakeClock clock(1000);
  KaStraightLine line(CPoint(0, 0), CPoint(100, 50), 1000);
  line.StartMoving(0);
  clock.Advance(500);
  line.SetParams(CPoint(0, 0), CPoint(0, 200), 2000);
  EXPECT_TRUE(line.IsMoving());
  EXPECT_EQ(line.CurrentVelocity(), CPoint(0, 100));
  EXPECT_EQ(line.CurrentPosition(), CPoint(0, 50));
}

}  // namespace
