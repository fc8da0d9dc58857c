#include "kafx/trajectories/orbit.h"

#include <gtest/gtest.h>

#include <climits>

#include "point_printer.h"
#include "support/fake_clock.h"

namespace {

struct OrbitPoint {
  DWORD elapsed;
  CPoint expected;
};

// Radii 100 and 50, angle 0, centre (200, 200), 4000 ms per turn. At a
// quarter period the bent angle is 2.1708 rad: the point has run ahead.
TEST(OrbitTest, PointsAlongOneRevolution) {
  const OrbitPoint cases[] = {
      {0, {300, 200}},    {500, {235, 153}},  {1000, {144, 159}},
      {2000, {100, 200}}, {3000, {144, 241}}, {4000, {300, 200}},
  };
  for (const OrbitPoint& c : cases) {
    FakeClock clock(1000);
    KaOrbit orbit(100, 50, 0, CPoint(200, 200), 4000, 0);
    EXPECT_EQ(orbit.PositionAt(c.elapsed), c.expected) << "at " << c.elapsed << " ms";
    clock.Advance(c.elapsed);
    EXPECT_EQ(orbit.CurrentPosition(), c.expected) << "at " << c.elapsed << " ms";
    EXPECT_EQ(orbit.CurrentVelocity(), CPoint(0, 0));
  }
}

TEST(OrbitTest, StartAngleShiftsTheTimeOrigin) {
  FakeClock clock;
  KaOrbit orbit(100, 50, 0, CPoint(200, 200), 4000, 90);
  EXPECT_EQ(orbit.CurrentPosition(), CPoint(144, 159));
}

TEST(OrbitTest, NeverEndsAndRunsWhileStopped) {
  FakeClock clock(1000);
  KaOrbit orbit(100, 50, 0, CPoint(200, 200), 4000, 0);
  clock.Advance(2000);
  EXPECT_FALSE(orbit.IsMoving());
  EXPECT_EQ(orbit.CurrentPosition(), CPoint(100, 200));

  orbit.StartMoving(0);
  clock.Advance(40000 + 500);
  EXPECT_TRUE(orbit.IsMoving());
  EXPECT_EQ(orbit.CurrentPosition(), CPoint(235, 153));

  // Before a delayed time origin the elapsed time reads close to 2^32 ms.
  orbit.StartMoving(1000);
  clock.Advance(500);
  EXPECT_EQ(orbit.CurrentPosition(), orbit.PositionAt(0xFFFFFFFFu - 499u));
}

// A tall ellipse is stored with the long axis in RadiusX and the frame's
// cosine and sine exchanged, which stands the long axis upright.
TEST(OrbitTest, ExchangesRadiiAndTheFrame) {
  FakeClock clock;
  KaOrbit orbit(50, 100, 0, CPoint(200, 200), 4000, 0);
  EXPECT_EQ(orbit.RadiusX, 100);
  EXPECT_EQ(orbit.RadiusY, 50);
  EXPECT_EQ(orbit.CosAngle, 0.0f);
  EXPECT_EQ(orbit.SinAngle, 1.0f);
  EXPECT_EQ(orbit.PositionAt(0), CPoint(200, 100));
  EXPECT_EQ(orbit.PositionAt(2000), CPoint(200, 300));

  KaOrbit wide(100, 50, 30, 4000, 0);
  EXPECT_EQ(wide.RadiusX, 100);
  EXPECT_EQ(wide.Origin, CPoint(0, 0));
  EXPECT_LT(wide.SinAngle, wide.CosAngle);
}

// A circle moves evenly, and its focus is its centre.
TEST(OrbitTest, Circle) {
  const OrbitPoint cases[] = {{0, {300, 200}}, {500, {271, 129}}, {1000, {200, 100}}, {3000, {200, 300}}};
  FakeClock clock;
  KaOrbit circle(100, 100, 0, CPoint(200, 200), 4000, 0);
  for (const OrbitPoint& c : cases) {
    EXPECT_EQ(circle.PositionAt(c.elapsed), c.expected) << "at " << c.elapsed << " ms";
  }
  circle.FocusAt(CPoint(-7, 9));
  EXPECT_EQ(circle.Origin, CPoint(-7, 9));
}

TEST(OrbitTest, FocusAtMovesTheCentre) {
  FakeClock clock(1000);
  KaOrbit orbit(100, 50, 0, CPoint(200, 200), 4000, 0);
  clock.Advance(500);
  // f = 86.6025390625: the focus is (287, 200).
  orbit.FocusAt(CPoint(400, 300));
  EXPECT_EQ(orbit.Origin, CPoint(313, 300));
  EXPECT_EQ(orbit.Elapsed(), 500u);
  EXPECT_EQ(orbit.CurrentPosition(), CPoint(235 + 113, 153 + 100));

  // Upright: the focus lies above the centre, at (Origin.x, Origin.y - 87).
  KaOrbit tall(50, 100, 0, CPoint(0, 0), 4000, 0);
  tall.FocusAt(CPoint(400, 300));
  EXPECT_EQ(tall.Origin, CPoint(400, 387));
}

// The formulas divide by Period and by RadiusX^2 + RadiusY^2: a period of 0
// stands at the start point, both radii 0 at the centre.
TEST(OrbitTest, DegenerateOrbitsAnswerADefinedPoint) {
  FakeClock clock;
  KaOrbit frozen(100, 50, 0, CPoint(200, 200), 0, 0);
  KaOrbit frozenAt90(100, 50, 0, CPoint(200, 200), 0, 90);
  KaOrbit point(0, 0, 30, CPoint(200, 200), 4000, 45);
  KaOrbit nothing(0, 0, 0, CPoint(-5, 5), 0, 0);
  for (DWORD e : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(frozen.PositionAt(e), CPoint(300, 200)) << "at " << e << " ms";
    EXPECT_EQ(frozenAt90.PositionAt(e), CPoint(144, 159)) << "at " << e << " ms";
    EXPECT_EQ(point.PositionAt(e), CPoint(200, 200)) << "at " << e << " ms";
    EXPECT_EQ(nothing.PositionAt(e), CPoint(-5, 5)) << "at " << e << " ms";
  }
  point.FocusAt(CPoint(1, 2));
  EXPECT_EQ(point.Origin, CPoint(1, 2));
}

// Radii, angles and centres at the ends of the int range: squares in 64 bits
// and saturated answers, never undefined behaviour.
TEST(OrbitTest, ExtremeInputsStayDefined) {
  FakeClock clock;
  KaOrbit huge(INT_MIN, INT_MIN, 0, 4000, 0);
  EXPECT_EQ(huge.PositionAt(0), CPoint(INT_MIN, 0));
  EXPECT_EQ(huge.PositionAt(2000), CPoint(INT_MAX, 0));

  KaOrbit far(INT_MAX, 0, 0, CPoint(INT_MAX, INT_MIN), 1, INT_MIN);
  // A flat ellipse never leaves its centre line.
  for (DWORD e : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(far.PositionAt(e).y, INT_MIN) << "at " << e << " ms";
  }
  // The focus lies 2^31 to the right of the centre: the centre would be
  // INT_MIN - 2^31, clamped.
  far.FocusAt(CPoint(INT_MIN, INT_MIN));
  EXPECT_EQ(far.Origin, CPoint(INT_MIN, INT_MIN));

  // Only the sanitizer build can tell anything here.
  KaOrbit mixed(INT_MAX, INT_MIN, INT_MAX, CPoint(INT_MIN, INT_MAX), 0xFFFFFFFFu, INT_MAX);
  for (DWORD e : {0u, 12345u, 0xFFFFFFFFu}) mixed.PositionAt(e);
  mixed.FocusAt(CPoint(INT_MAX, INT_MIN));
}

}  // namespace
