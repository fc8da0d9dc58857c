#include "kafx/trajectories/trajectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "point_printer.h"
#include "support/fake_clock.h"

namespace {

// The smallest concrete trajectory: the base's own behaviour is under test.
struct Probe : KaTrajectory {
  using KaTrajectory::KaTrajectory;
  CPoint CurrentPosition() override { return CPoint(); }
  CPoint CurrentVelocity() override { return CPoint(); }
};

TEST(TrajectoryTest, ConstructsStoppedWithTheTimeOriginNow) {
  FakeClock clock(5000);
  Probe plain;
  EXPECT_EQ(plain.Stamp, 5000u);
  EXPECT_FALSE(plain.Moving);
  EXPECT_FALSE(plain.IsMoving());
  EXPECT_EQ(plain.Origin, CPoint(0, 0));
  EXPECT_EQ(plain.CosAngle, 1.0f);
  EXPECT_EQ(plain.SinAngle, 0.0f);

  Probe framed(CPoint(7, -3), 90);
  EXPECT_EQ(framed.Stamp, 5000u);
  EXPECT_FALSE(framed.Moving);
  EXPECT_EQ(framed.Origin, CPoint(7, -3));
  // The single-precision pi and 1/180 overshoot a quarter turn slightly.
  EXPECT_LT(framed.CosAngle, -8.0e-8f);
  EXPECT_GT(framed.CosAngle, -8.4e-8f);
  EXPECT_EQ(framed.SinAngle, 1.0f);
}

TEST(TrajectoryTest, DelayedStartIsNotMovingUntilTheTimeOrigin) {
  FakeClock clock(1000);
  Probe t;
  t.StartMoving(500);
  EXPECT_EQ(t.Stamp, 1500u);
  EXPECT_TRUE(t.Moving);
  EXPECT_FALSE(t.IsMoving());
  clock.Advance(499);
  EXPECT_FALSE(t.IsMoving());
  clock.Advance(1);
  EXPECT_TRUE(t.IsMoving());
  EXPECT_EQ(t.Elapsed(), 0u);

  t.StartMoving(0);
  EXPECT_TRUE(t.IsMoving());
}

TEST(TrajectoryTest, StopMovingKeepsTheStopwatchRunning) {
  FakeClock clock(1000);
  Probe t;
  t.StartMoving(0);
  clock.Advance(40);
  t.StopMoving();
  EXPECT_FALSE(t.IsMoving());
  clock.Advance(10);
  EXPECT_EQ(t.Elapsed(), 50u);
}

// Past 2^31 ms the elapsed time reads as negative, as a pending start does.
TEST(TrajectoryTest, IsMovingEndsAfterTwoToTheThirtyOneMilliseconds) {
  FakeClock clock(1000);
  Probe t;
  t.StartMoving(0);
  clock.Advance(0x7FFFFFFFu);
  EXPECT_TRUE(t.IsMoving());
  clock.Advance(1);
  EXPECT_FALSE(t.IsMoving());
}

TEST(TrajectoryTest, StampJustBeforeTheWrapKeepsCounting) {
  FakeClock clock(4294967290u);
  Probe t;
  t.StartMoving(0);
  clock.Set(10);
  EXPECT_EQ(t.Elapsed(), 16u);
  EXPECT_TRUE(t.IsMoving());

  // A delayed start whose time origin lies beyond the wrap.
  clock.Set(4294967000u);
  t.StartMoving(500);
  EXPECT_EQ(t.Stamp, 204u);
  clock.Set(203);
  EXPECT_FALSE(t.IsMoving());
  clock.Set(204);
  EXPECT_TRUE(t.IsMoving());

  // The longest delay a DWORD can say stays pending for all of it.
  clock.Set(0);
  t.StartMoving(0xFFFFFFFFu);
  clock.Set(0x7FFFFFFFu);
  EXPECT_FALSE(t.IsMoving());
}

// The stopwatch the trajectories measure frames with.
TEST(TrajectoryTest, InheritedStopwatch) {
  FakeClock clock(1000);
  Probe t;
  const bool expected[] = {false, false, false, true};
  for (int i = 0; i < 4; ++i) {
    clock.Set(1000 + 30 * (i + 1));
    EXPECT_EQ(t.HasElapsed(100), expected[i]) << "at " << 30 * (i + 1) << " ms";
  }
  EXPECT_EQ(t.Stamp, 1120u);
  clock.Set(1219);
  EXPECT_FALSE(t.HasElapsed(100));
  clock.Set(1220);
  EXPECT_TRUE(t.HasElapsed(100));
  EXPECT_TRUE(t.HasElapsed(0));

  clock.Advance(17);
  EXPECT_EQ(t.Lap(), 17u);
  EXPECT_EQ(t.Lap(), 0u);
}

struct RemapCase {
  CPoint origin;
  int angle;
  CPoint relative;
  CPoint expected;
};

TEST(TrajectoryTest, RemapRelativePosition) {
  const RemapCase cases[] = {
      {{100, 50}, 0, {3, -4}, {103, 46}},
      // CosAngle -1, SinAngle about -1.6e-7.
      {{100, 50}, 180, {3, -4}, {97, 54}},
      // Counter-clockwise on a y-down surface.
      {{100, 50}, 90, {10, 0}, {100, 40}},
      {{100, 50}, 90, {0, 10}, {110, 50}},
      {{0, 0}, -90, {10, 0}, {0, 10}},
      // Computed in double: the exact sum fits even where an int sum would not.
      {{INT_MAX, INT_MIN}, 0, {INT_MIN, INT_MAX}, {-1, -1}},
      // Beyond the int range the answer saturates.
      {{INT_MAX, INT_MIN}, 0, {INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}},
      {{INT_MIN, INT_MAX}, 45, {INT_MIN, INT_MIN}, {INT_MIN, INT_MAX}},
  };
  for (const RemapCase& c : cases) {
    const Probe t(c.origin, c.angle);
    EXPECT_EQ(t.RemapRelativePosition(c.relative), c.expected)
        << "origin " << testing::PrintToString(c.origin) << " angle " << c.angle << " relative "
        << testing::PrintToString(c.relative);
  }
}

TEST(TrajectoryTest, ExtremeAnglesGiveAUnitFrame) {
  for (int angle : {INT_MIN, INT_MIN + 1, -360, 360, INT_MAX}) {
    const Probe t(CPoint(0, 0), angle);
    const float norm = t.CosAngle * t.CosAngle + t.SinAngle * t.SinAngle;
    EXPECT_NEAR(norm, 1.0f, 1e-6f) << "angle " << angle;
  }
}

// A trajectory deleted through its base is destroyed whole.
TEST(TrajectoryTest, DeletesThroughTheBase) {
  struct Tracked : Probe {
    explicit Tracked(bool& destroyed) : destroyed_(destroyed) {}
    ~Tracked() override { destroyed_ = true; }
    bool& destroyed_;
  };
  bool destroyed = false;
  std::unique_ptr<KaTrajectory> t(new Tracked(destroyed));
  t.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
