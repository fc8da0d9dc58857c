#include "kafx/trajectories/bounce_drop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "point_printer.h"
#include "support/fake_clock.h"

namespace {

// Gravity 1000, stiffness 400, height 100, damping 0.1, 3 s, dropped from
// (50, 0): the spring acts below 97.5.
class BounceDropTest : public testing::Test {
 protected:
  BounceDropTest() : drop_(1000, 400, 100, 0.1f, 3000) {
    drop_.SetPosition(CPoint(50, 0));
    drop_.StartMoving(0);
  }

  // Calls 20 ms apart, returning the y of each; every x must be 50.
  std::vector<int> Steps(int count) {
    std::vector<int> ys;
    for (int i = 0; i < count; ++i) {
      clock_.Advance(20);
      const CPoint p = drop_.CurrentPosition();
      EXPECT_EQ(p.x, 50);
      ys.push_back(p.y);
    }
    return ys;
  }

  FakeClock clock_{1000};
  KaBounceDrop drop_;
};

TEST_F(BounceDropTest, FallsBouncesAndComesToRest) {
  EXPECT_EQ(drop_.ContactY, 97.5f);
  EXPECT_EQ(drop_.FloorY, 100);
  EXPECT_EQ(drop_.CurrentVelocity(), CPoint(0, 0));

  const std::vector<int> ys = Steps(152);
  EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + 8), (std::vector<int>{0, 1, 2, 3, 5, 7, 9, 12}));
  EXPECT_EQ(ys[27], 101);
  // The deepest point, held for two calls, then up again.
  EXPECT_EQ(ys[30], 112);
  EXPECT_EQ(ys[31], 112);
  EXPECT_LT(ys[32], 112);
  EXPECT_EQ(ys[149], 99);
  EXPECT_EQ(ys[150], 100);
  EXPECT_EQ(ys[151], 100);
  EXPECT_FALSE(drop_.IsMoving());
  EXPECT_EQ(drop_.Speed, 0.0f);
}

// The spring test uses the previous step's y: 101 at the 28th call makes
// the 29th the first with the spring.
TEST_F(BounceDropTest, BouncedAtTheTwentyNinthCall) {
  Steps(28);
  EXPECT_FALSE(drop_.Bounced);
  Steps(1);
  EXPECT_TRUE(drop_.Bounced);
}

TEST_F(BounceDropTest, EndsOnTheFloorAtTheHundredFiftyFirstCall) {
  Steps(150);
  EXPECT_TRUE(drop_.IsMoving());
  EXPECT_EQ(drop_.TimeSpent, 3000u);
  clock_.Advance(20);
  EXPECT_EQ(drop_.CurrentPosition(), CPoint(50, 100));
  EXPECT_FALSE(drop_.IsMoving());
}

// dt = 0 leaves the position, but the damping still takes its share.
TEST_F(BounceDropTest, CallInTheSameMillisecondOnlyDamps) {
  Steps(10);
  const float y = drop_.PositionY;
  const float speed = drop_.Speed;
  const CPoint p = drop_.CurrentPosition();
  EXPECT_EQ(p.y, int(y));
  EXPECT_EQ(drop_.PositionY, y);
  EXPECT_EQ(drop_.Speed, float(double(speed) * std::sqrt(double(0.9f))));
  EXPECT_LT(drop_.Speed, speed);
}

// A gap over 50 ms, or a first call before a delayed time origin, counts
// 20 ms: the drop answers what a 20 ms step would.
TEST_F(BounceDropTest, StalledFramesCountTwentyMilliseconds) {
  clock_.Advance(400);
  EXPECT_EQ(drop_.CurrentPosition(), CPoint(50, 0));
  EXPECT_EQ(drop_.TimeSpent, 20u);
  clock_.Advance(50);
  drop_.CurrentPosition();
  EXPECT_EQ(drop_.TimeSpent, 70u);

  KaBounceDrop delayed(1000, 400, 100, 0.1f, 3000);
  delayed.SetPosition(CPoint(50, 0));
  delayed.StartMoving(1000);
  clock_.Advance(10);
  delayed.CurrentPosition();
  EXPECT_EQ(delayed.TimeSpent, 20u);
}

// StartMoving without SetPosition goes on from where the drop is.
TEST_F(BounceDropTest, RestartContinuesFromThePreviousMotion) {
  Steps(40);
  const float y = drop_.PositionY;
  const float speed = drop_.Speed;
  ASSERT_TRUE(drop_.Bounced);
  drop_.StartMoving(0);
  EXPECT_FALSE(drop_.Bounced);
  EXPECT_EQ(drop_.TimeSpent, 0u);
  EXPECT_EQ(drop_.PositionY, y);
  EXPECT_EQ(drop_.Speed, speed);
  EXPECT_TRUE(drop_.IsMoving());
}

// Without damping the drop keeps coming back to near its start height until
// the duration ends the motion.
TEST(BounceDropNoDampingTest, KeepsBouncingUntilTheEnd) {
  FakeClock clock(1000);
  KaBounceDrop drop(1000, 400, 100, 0.0f, 3000);
  drop.SetPosition(CPoint(50, 0));
  drop.StartMoving(0);
  int bounces = 0;
  int highestAfterBounce = INT_MAX;
  bool wasLow = false;
  for (int call = 1; call <= 150; ++call) {
    clock.Advance(20);
    const int y = drop.CurrentPosition().y;
    if (drop.Bounced && y < highestAfterBounce) highestAfterBounce = y;
    if (y > 97) wasLow = true;
    if (wasLow && y < 50) {
      ++bounces;
      wasLow = false;
    }
  }
  EXPECT_GE(bounces, 3);
  EXPECT_LE(highestAfterBounce, 5);
  EXPECT_TRUE(drop.IsMoving());
  clock.Advance(20);
  EXPECT_EQ(drop.CurrentPosition(), CPoint(50, 100));
  EXPECT_FALSE(drop.IsMoving());
}

TEST(BounceDropParametersTest, StiffnessZeroIsTakenAsOne) {
  FakeClock clock;
  KaBounceDrop drop(10, 0, 100, 0.1f, 3000);
  EXPECT_EQ(drop.Stiffness, 1);
  drop.SetPosition(CPoint(0, 0));
  EXPECT_EQ(drop.ContactY, 90.0f);

  // Written later through the public member, still no division by zero.
  drop.Stiffness = 0;
  drop.SetPosition(CPoint(0, 0));
  EXPECT_EQ(drop.ContactY, 90.0f);
}

// Damping above 1 (or NaN) takes all the speed instead of making it NaN.
TEST(BounceDropParametersTest, OutOfRangeDampingStopsTheDrop) {
  for (float damping : {1.0f, 2.0f, std::nanf("")}) {
    FakeClock clock(1000);
    KaBounceDrop drop(1000, 400, 100, damping, 3000);
    drop.SetPosition(CPoint(50, 7));
    drop.StartMoving(0);
    for (int call = 0; call < 5; ++call) {
      clock.Advance(20);
      EXPECT_EQ(drop.CurrentPosition(), CPoint(50, 7)) << "damping " << damping;
    }
    EXPECT_EQ(drop.Speed, 0.0f);
  }
}

// The longest durations still end: the time counted saturates instead of
// wrapping back below the duration (with 0xFFFFFFFF it could never pass it).
TEST(BounceDropParametersTest, DurationsNearTwoToThe32End) {
  for (DWORD duration : {0xFFFFFFFFu, 0xFFFFFFF0u}) {
    SCOPED_TRACE(duration);
    FakeClock clock(1000);
    KaBounceDrop drop(1000, 400, 100, 0.1f, duration);
    drop.SetPosition(CPoint(50, 0));
    drop.StartMoving(0);
    drop.TimeSpent = 0xFFFFFFFFu - 10;  // as after about 49.7 days of steps
    clock.Advance(20);
    EXPECT_EQ(drop.CurrentPosition(), CPoint(50, 100));
    EXPECT_FALSE(drop.IsMoving());
    EXPECT_EQ(drop.TimeSpent, 0xFFFFFFFFu);
    clock.Advance(20);
    EXPECT_EQ(drop.CurrentPosition(), CPoint(50, 100));
  }
}

TEST(BounceDropParametersTest, ExtremeInputsStayDefined) {
  FakeClock clock(1000);
  // The floor would lie beyond INT_MAX: clamped.
  KaBounceDrop low(1000, 400, 100, 0.1f, 3000);
  low.SetPosition(CPoint(INT_MIN, INT_MAX));
  EXPECT_EQ(low.FloorY, INT_MAX);

  // A floor far too stiff for 20 ms steps blows the simulation up (the y
  // runs off to minus infinity, then NaN); the answers saturate, and the end
  // still lands on the floor.
  KaBounceDrop stiff(INT_MAX, INT_MAX, 10, 0.0f, 1000);
  stiff.SetPosition(CPoint(INT_MAX, 0));
  stiff.StartMoving(0);
  for (int call = 1; call <= 50; ++call) {
    clock.Advance(20);
    const CPoint p = stiff.CurrentPosition();
    EXPECT_EQ(p.x, INT_MAX);
    if (call > 1) {
      EXPECT_EQ(p.y, INT_MIN) << "call " << call;
    }
  }
  clock.Advance(20);
  EXPECT_EQ(stiff.CurrentPosition(), CPoint(INT_MAX, 10));
}

}  // namespace
