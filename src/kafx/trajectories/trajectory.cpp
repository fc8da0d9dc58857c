#include "kafx/trajectories/trajectory.h"

#include <cmath>

#include "kafx/base/rounding.h"
#include "kafx/platform/tick_source.h"

namespace kafx {

KaTrajectory::KaTrajectory() : Moving(false), Origin(0, 0), CosAngle(1.0f), SinAngle(0.0f) {}

KaTrajectory::KaTrajectory(const CPoint& origin, int angle) : Moving(false), Origin(origin) {
  // Degrees to radians through the single-precision pi and 1/180, multiplied
  // in double: these exact constants fix every remapped pixel.
  const double radians = double(angle) * 3.1415927410125732 * 0.0055555556900799274;
  CosAngle = static_cast<float>(std::cos(radians));
  SinAngle = static_cast<float>(std::sin(radians));
}

bool KaTrajectory::IsMoving() const {
  // A time origin in the future makes the unsigned elapsed time wrap to the
  // upper half of the range, that is, negative as a signed value.
  if (Elapsed() >= 0x80000000u) return false;
  return Moving;
}

void KaTrajectory::StartMoving(DWORD delay) {
  // Elapsed() = -delay, modulo 2^32; written directly so that no DWORD above
  // INT_MAX has to pass through an int.
  Stamp = GetTickCount() + delay;
  Moving = true;
}

void KaTrajectory::StopMoving() { Moving = false; }

CPoint KaTrajectory::RemapRelativePosition(const CPoint& position) const {
  const double px = position.x;
  const double py = position.y;
  const double c = CosAngle;
  const double s = SinAngle;
  return CPoint(kafx::round(px * c + py * s + Origin.x),
                kafx::round(py * c - px * s + Origin.y));
}

}  // namespace kafx
