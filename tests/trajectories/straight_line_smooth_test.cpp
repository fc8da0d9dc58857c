#include "kafx/trajectories/straight_line_smooth.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "point_printer.h"
#include "support/fake_clock.h"

namespace {

// The frame-time samples are shared by every smooth line: each test starts
// from a clean measurement.
class StraightLineSmoothTest : public testing::Test {
 protected:
  void SetUp() override {
    KaStraightLineSmooth::SampleCount = 0;
    KaStraightLineSmooth::SampleTotal = 0;
  }

  // Advances the clock by each gap and takes one frame after it.
  static std::vector<CPoint> Frames(FakeClock& clock, KaStraightLineSmooth& line, const std::vector<DWORD>& gaps) {
    std::vector<CPoint> answers;
    for (DWORD gap : gaps) {
      clock.Advance(gap);
      answers.push_back(line.CurrentPosition());
    }
    return answers;
  }

  FakeClock clock_{1000};
};

// (0, 0) to (100, 0) in 1000 ms, frames 20 ms apart.
TEST_F(StraightLineSmoothTest, EasesOutToTheEndPoint) {
  KaStraightLineSmooth line(CPoint(0, 0), CPoint(100, 0), 1000);
  // T = 1.0000000474974513 s: 2L/T^2 and 2L/T both round to 199.99998f.
  EXPECT_EQ(line.Acceleration, 199.99998f);
  EXPECT_EQ(line.Speed, 199.99998f);
  EXPECT_EQ(line.CurrentVelocity(), CPoint(0, 0));
  line.StartMoving(0);

  const int firstFive[] = {3, 7, 11, 15, 19};
  for (int frame = 1; frame <= 50; ++frame) {
    clock_.Advance(20);
    const CPoint p = line.CurrentPosition();
    ASSERT_EQ(p.y, 0) << "frame " << frame;
    if (frame <= 5) {
      EXPECT_EQ(p.x, firstFive[frame - 1]) << "frame " << frame;
    }
    // 74.99999 and 99.99998, truncated.
    if (frame == 25) {
      EXPECT_EQ(p.x, 74);
    }
    if (frame == 50) {
      EXPECT_EQ(p.x, 99);
    }
  }
  EXPECT_TRUE(line.IsMoving());
  EXPECT_EQ(line.TimeSpent, 1000u);

  for (int frame = 51; frame <= 53; ++frame) {
    clock_.Advance(20);
    EXPECT_EQ(line.CurrentPosition(), CPoint(100, 0)) << "frame " << frame;
    EXPECT_FALSE(line.IsMoving());
    EXPECT_EQ(KaStraightLineSmooth::SampleCount, 0u);
  }

  // A new SetParams runs a new motion from From.
  line.SetParams(CPoint(0, 0), CPoint(100, 0), 1000);
  line.StartMoving(0);
  clock_.Advance(20);
  EXPECT_EQ(line.CurrentPosition(), CPoint(3, 0));
}

// A first frame that is stalled, too short, or taken before a delayed time
// origin counts 20 ms and clears the samples.
TEST_F(StraightLineSmoothTest, OutOfRangeFramesCountTwentyMilliseconds) {
  struct Case {
    const char* name;
    DWORD delay;
    DWORD gap;
  };
  const Case cases[] = {{"stalled", 0, 200}, {"short", 0, 3}, {"before delayed start", 500, 100}};
  for (const Case& c : cases) {
    SetUp();
    KaStraightLineSmooth line(CPoint(0, 0), CPoint(100, 0), 1000);
    line.StartMoving(c.delay);
    clock_.Advance(c.gap);
    EXPECT_EQ(line.CurrentPosition(), CPoint(3, 0)) << c.name;
    EXPECT_EQ(line.TimeSpent, 20u) << c.name;
    EXPECT_EQ(KaStraightLineSmooth::SampleCount, 0u) << c.name;
    EXPECT_EQ(KaStraightLineSmooth::SampleTotal, 0u) << c.name;
  }

  // The limits themselves are accepted.
  KaStraightLineSmooth line(CPoint(0, 0), CPoint(100, 0), 1000);
  line.StartMoving(0);
  Frames(clock_, line, {6, 50});
  EXPECT_EQ(line.TimeSpent, 56u);
  EXPECT_EQ(KaStraightLineSmooth::SampleCount, 2u);

  // A stall in the middle clears what was measured so far.
  Frames(clock_, line, {51});
  EXPECT_EQ(line.TimeSpent, 76u);
  EXPECT_EQ(KaStraightLineSmooth::SampleCount, 0u);
}

// After 16 accepted frames averaging 16.6 ms every frame counts 16 ms,
// whatever the clock says, for every smooth line, until one of them ends.
TEST_F(StraightLineSmoothTest, SixteenFrameAverageIsShared) {
  KaStraightLineSmooth a(CPoint(0, 0), CPoint(100, 0), 1000);
  a.StartMoving(0);
  // 10 frames of 17 ms and 6 of 16: 266 ms in all.
  Frames(clock_, a, {17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16, 17, 16});
  EXPECT_EQ(KaStraightLineSmooth::SampleCount, 16u);
  EXPECT_EQ(KaStraightLineSmooth::SampleTotal, 266u);
  EXPECT_EQ(a.TimeSpent, 266u);

  Frames(clock_, a, {45, 0, 300});
  EXPECT_EQ(a.TimeSpent, 266u + 3 * 16);
  EXPECT_EQ(a.Stamp, 1266u);  // the clock is no longer read

  // Another line takes the average from its first frame, and its end clears
  // the samples for everyone.
  KaStraightLineSmooth b(CPoint(0, 0), CPoint(0, 10), 20);
  b.StartMoving(0);
  Frames(clock_, b, {5});
  EXPECT_EQ(b.TimeSpent, 16u);
  Frames(clock_, b, {5});
  EXPECT_EQ(b.TimeSpent, 32u);
  EXPECT_FALSE(b.IsMoving());
  EXPECT_EQ(KaStraightLineSmooth::SampleCount, 0u);

  // a measures again: its lap since 1266 ms is a stall, so 20 ms.
  Frames(clock_, a, {10});
  EXPECT_EQ(a.TimeSpent, 266u + 3 * 16 + 20);
  EXPECT_EQ(a.Stamp, clock_.Now());
}

TEST_F(StraightLineSmoothTest, ZeroDurationEndsAtTheFirstFrame) {
  KaStraightLineSmooth line(CPoint(5, 6), CPoint(100, 50), 0);
  line.StartMoving(0);
  clock_.Advance(20);
  EXPECT_EQ(line.CurrentPosition(), CPoint(100, 50));
  EXPECT_FALSE(line.IsMoving());
}

// Corner to corner of the int range: the sum of squares passes 2^64 and the
// positions still come out as numbers, ending on To.
// The longest durations still end: the time counted saturates instead of
// wrapping back below the duration (with 0xFFFFFFFF it could never pass it).
TEST_F(StraightLineSmoothTest, DurationsNearTwoToThe32End) {
  for (DWORD duration : {0xFFFFFFFFu, 0xFFFFFFF0u}) {
    SCOPED_TRACE(duration);
    KaStraightLineSmooth line(CPoint(0, 0), CPoint(1000, 0), duration);
    line.StartMoving(0);
    line.TimeSpent = 0xFFFFFFFFu - 10;  // as after about 49.7 days of frames
    clock_.Advance(20);
    EXPECT_EQ(line.CurrentPosition(), CPoint(1000, 0));
    EXPECT_FALSE(line.IsMoving());
    EXPECT_EQ(line.TimeSpent, 0xFFFFFFFFu);
    clock_.Advance(20);
    EXPECT_EQ(line.CurrentPosition(), CPoint(1000, 0));
  }
}

TEST_F(StraightLineSmoothTest, ExtremePointsStayDefined) {
  KaStraightLineSmooth line(CPoint(INT_MIN, INT_MIN), CPoint(INT_MAX, INT_MAX), 1000);
  line.StartMoving(0);
  CPoint p;
  for (int frame = 1; frame <= 25; ++frame) {
    clock_.Advance(20);
    p = line.CurrentPosition();
  }
  // Three quarters of the way at half time: about 2^30.
  EXPECT_EQ(p.x, p.y);
  EXPECT_NEAR(double(p.x), 1073741824.0, 1.0e6);
  for (int frame = 26; frame <= 51; ++frame) {
    clock_.Advance(20);
    p = line.CurrentPosition();
  }
  EXPECT_EQ(p, CPoint(INT_MAX, INT_MAX));
}

}  // namespace
