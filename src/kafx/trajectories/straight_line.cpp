#include "kafx/trajectories/straight_line.h"

#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"

namespace kafx {

namespace {

// from + round((to - from) * f) for 0 <= f < 1. The difference is taken in
// 64 bits so that lines between far-apart points do not overflow; the
// rounded step is at most |to - from| < 2^32, so it converts exactly and the
// sum lies between from and to.
int Interpolate(int from, int to, double f) {
  const std::int64_t difference = std::int64_t(to) - from;
  const double step = std::round(double(difference) * f);
  return static_cast<int>(from + static_cast<std::int64_t>(step));
}

}  // namespace

KaStraightLine::KaStraightLine(const CPoint& from, const CPoint& to, DWORD duration) : KaTrajectory() {
  SetParams(from, to, duration);
}

void KaStraightLine::SetParams(const CPoint& from, const CPoint& to, DWORD duration) {
  From = from;
  To = to;
  Duration = duration;
  if (Duration == 0 || From == To) {
    Velocity = CPoint(0, 0);
    return;
  }
  // Differences in double are exact for any pair of ints.
  const double dx = double(To.x) - double(From.x);
  const double dy = double(To.y) - double(From.y);
  const double length = std::sqrt(dx * dx + dy * dy);
  const double perMs = length / Duration;
  // Left to right as written: (0,0)->(100,50) in 1 s gives 99.99999999999999
  // and 49.99999999999999 here, which round to (100, 50).
  Velocity.y = kafx::round(dy / length * perMs * 1000.0);
  Velocity.x = kafx::round(dx / length * perMs * 1000.0);
}

CPoint KaStraightLine::CurrentPosition() {
  if (HasElapsed(Duration)) {
    StopMoving();
    Velocity = CPoint(0, 0);
    return To;
  }
  return PositionAt(Elapsed());
}

CPoint KaStraightLine::CurrentVelocity() { return Velocity; }

CPoint KaStraightLine::PositionAt(DWORD elapsed) const {
  if (elapsed >= Duration) return To;
  const double f = double(elapsed) / double(Duration);
  return CPoint(Interpolate(From.x, To.x, f), Interpolate(From.y, To.y, f));
}

}  // namespace kafx
