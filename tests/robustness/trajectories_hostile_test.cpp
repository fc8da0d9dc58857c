// Trajectories with hostile end points, radii, angles, periods, physics and
// clocks (zero durations, a stiffness of 0, an orbit period of 0, times
// across the 32-bit wrap): every sample is defined, and the documented end
// states hold.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kafx/kafx.h"
#include "robustness/hostile.h"
#include "support/fake_clock.h"

namespace {

std::vector<CPoint> Points() {
  return {CPoint(0, 0),          CPoint(1, -1),          CPoint(-500, 300),      CPoint(INT_MAX, INT_MAX),
          CPoint(INT_MIN, INT_MIN), CPoint(INT_MIN, INT_MAX), CPoint(INT_MAX, INT_MIN)};
}

std::string Describe(const CPoint& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

bool Between(int v, int a, int b) { return std::min(a, b) <= v && v <= std::max(a, b); }

// The constant-speed line: every sampled point lies on the box spanned by
// its ends, and the end is reached at Duration.
TEST(HostileTrajectories, StraightLine) {
  FakeClock clock(0xFFFFF000u);
  for (const CPoint& from : Points()) {
    for (const CPoint& to : Points()) {
      for (DWORD duration : hostile::Durations()) {
        const std::string what = Describe(from) + " to " + Describe(to) + " in " + std::to_string(duration);
        KaStraightLine line(from, to, duration);
        for (DWORD elapsed : hostile::Durations()) {
          const CPoint p = line.PositionAt(elapsed);
          ASSERT_TRUE(Between(p.x, from.x, to.x) && Between(p.y, from.y, to.y))
              << what << " at " << elapsed << ": " << Describe(p);
          if (elapsed >= duration) {
            ASSERT_EQ(p, to) << what << " at " << elapsed;
          }
        }
        line.CurrentVelocity();
        line.StartMoving(0);
        for (DWORD step : {0u, 1u, 16u, 0x7FFFFFFFu, 0x80000000u}) {
          clock.Advance(step);
          const CPoint p = line.CurrentPosition();
          ASSERT_TRUE(Between(p.x, from.x, to.x) && Between(p.y, from.y, to.y)) << what << ": " << Describe(p);
          line.CurrentVelocity();
        }
        line.StartMoving(0xFFFFFFFFu);  // a start so far off it reads as passed
        line.CurrentPosition();
        line.SetParams(to, from, duration ^ 0xFFFFFFFFu);
        line.CurrentPosition();
      }
    }
  }
}

// The eased line: any frame times, ends anywhere; short motions end on To.
TEST(HostileTrajectories, StraightLineSmooth) {
  FakeClock clock(0xFFFFFF00u);
  for (const CPoint& from : Points()) {
    for (const CPoint& to : Points()) {
      for (DWORD duration : {0u, 1u, 16u, 100u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string what = Describe(from) + " to " + Describe(to) + " in " + std::to_string(duration);
        KaStraightLineSmooth::SampleCount = 0;
        KaStraightLineSmooth::SampleTotal = 0;
        KaStraightLineSmooth line(from, to, duration);
        line.StartMoving(0);
        CPoint p;
        for (int frame = 0; frame < 80; ++frame) {
          clock.Advance(frame % 9 == 8 ? 0x7FFFFFFFu : DWORD(frame % 5) * 7 + 3);  // bursts, stalls, wraps
          p = line.CurrentPosition();
        }
        line.CurrentVelocity();
        // 80 frames of at most 50 ms each cover a motion of 1000 ms.
        if (duration <= 1000) {
          EXPECT_EQ(p, to) << what;
        }
      }
    }
  }
}

TEST(HostileTrajectories, Orbit) {
  FakeClock clock(0xFFFFFF00u);
  const std::vector<int> radii = {INT_MIN, -1000, -1, 0, 1, 3, 100000, INT_MAX};
  const std::vector<DWORD> elapsed = hostile::Durations();
  for (int rx : radii) {
    for (int ry : radii) {
      for (int angle : {INT_MIN, -90, 0, 33, 90, INT_MAX}) {
        for (DWORD period : {0u, 1u, 7u, 1000u, 0xFFFFFFFFu}) {
          for (int start : {INT_MIN, 0, 45, 270, INT_MAX}) {
            const std::string what = "orbit " + std::to_string(rx) + " x " + std::to_string(ry) + " angle " +
                                     std::to_string(angle) + " period " + std::to_string(period) + " start " +
                                     std::to_string(start);
            KaOrbit orbit(rx, ry, angle, CPoint(INT_MAX, INT_MIN), period, start);
            const CPoint first = orbit.PositionAt(0);
            for (DWORD t : elapsed) {
              const CPoint p = orbit.PositionAt(t);
              // Period 0 stands still at the start point; radii 0 at the centre.
              if (period == 0) {
                ASSERT_EQ(p, first) << what << " at " << t;
              }
              if (rx == 0 && ry == 0) {
                ASSERT_EQ(p, orbit.Origin) << what << " at " << t;
              }
            }
            orbit.StartMoving(0xFFFFFFF0u);
            orbit.CurrentPosition();
            orbit.FocusAt(CPoint(INT_MIN, INT_MAX));
            orbit.PositionAt(0xFFFFFFFFu);
            orbit.FocusAt(CPoint(INT_MAX, INT_MAX));
            clock.Advance(0x7FFFFFFFu);
            orbit.CurrentPosition();
            orbit.CurrentVelocity();
          }
        }
      }
    }
  }
}

TEST(HostileTrajectories, BounceDrop) {
  FakeClock clock(0xFFFFFF00u);
  const std::vector<float> dampings = {-1.0f, 0.0f, 0.25f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity()};
  for (int gravity : hostile::Ints()) {
    for (int stiffness : {INT_MIN, -1, 0, 1, 50, INT_MAX}) {
      for (int height : {INT_MIN, -10, 0, 1, 200, INT_MAX}) {
        for (float damping : dampings) {
          for (DWORD duration : {0u, 1u, 500u, 0xFFFFFFFFu}) {
            const std::string what = "drop g " + std::to_string(gravity) + " k " + std::to_string(stiffness) +
                                     " h " + std::to_string(height) + " damping " + std::to_string(damping) +
                                     " for " + std::to_string(duration);
            KaBounceDrop drop(gravity, stiffness, height, damping, duration);
            ASSERT_NE(drop.Stiffness, 0) << what;
            for (const CPoint& start : {CPoint(3, 4), CPoint(INT_MAX, INT_MAX), CPoint(INT_MIN, INT_MIN)}) {
              drop.SetPosition(start);
              drop.StartMoving(0);
              CPoint p;
              for (int frame = 0; frame < 40; ++frame) {
                clock.Advance(frame % 13 == 12 ? 0x80000000u : 16u);
                p = drop.CurrentPosition();
                ASSERT_EQ(p.x, drop.DropX) << what;
              }
              // 40 frames count at least 40 x 16 ms: a 500 ms drop is over.
              if (duration <= 500) {
                EXPECT_EQ(p, CPoint(drop.DropX, drop.FloorY)) << what;
              }
              drop.CurrentVelocity();
            }
          }
        }
      }
    }
  }
}

// The frame of reference: any position, origin and angle.
struct Frame : KaTrajectory {
  Frame(const CPoint& origin, int angle) : KaTrajectory(origin, angle) {}
  CPoint CurrentPosition() override { return CPoint(); }
  CPoint CurrentVelocity() override { return CPoint(); }
};

TEST(HostileTrajectories, RemapRelativePosition) {
  for (const CPoint& origin : Points()) {
    for (int angle : hostile::Angles()) {
      const Frame frame(origin, angle);
      for (const CPoint& p : Points()) frame.RemapRelativePosition(p);
      // The identity turn leaves an in-range sum exact.
      if (angle == 0 && origin == CPoint(0, 0)) {
        EXPECT_EQ(frame.RemapRelativePosition(CPoint(-7, 9)), CPoint(-7, 9));
      }
    }
  }
}

}  // namespace
