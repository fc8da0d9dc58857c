#include "kafx/trajectories/orbit.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "kafx/base/rounding.h"

namespace kafx {

namespace {

// 2 pi as the decimal the orbit has always used, and pi / 180 as its
// single-precision value: both fix where the point lands.
constexpr double kTurn = 6.28318530717958;
constexpr double kRadiansPerDegree = 0.01745329238474369;

int ClampToInt(std::int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

KaOrbit::KaOrbit(int radiusX, int radiusY, int angle, const CPoint& center, DWORD period, int startAngle)
    : KaTrajectory(center, angle), RadiusX(radiusX), RadiusY(radiusY), StartAngle(startAngle), Period(period) {
  // Keep the long axis in RadiusX. Exchanging cosine and sine turns the
  // frame from angle to 90 - angle degrees: with angle 0 a tall ellipse stays
  // upright. Callers place orbits by this rule, so it stays as it is.
  if (RadiusX < RadiusY) {
    std::swap(RadiusX, RadiusY);
    std::swap(CosAngle, SinAngle);
  }
}

KaOrbit::KaOrbit(int radiusX, int radiusY, int angle, DWORD period, int startAngle)
    : KaOrbit(radiusX, radiusY, angle, CPoint(0, 0), period, startAngle) {}

CPoint KaOrbit::CurrentPosition() { return PositionAt(Elapsed()); }

CPoint KaOrbit::CurrentVelocity() { return CPoint(0, 0); }

CPoint KaOrbit::PositionAt(DWORD elapsed) const {
  double theta = double(StartAngle) * kRadiansPerDegree;
  if (Period != 0) theta = double(elapsed) / double(Period) * kTurn + theta;

  // Squares in 64 bits: each is at most 2^62, so q fits unsigned and p
  // signed for every pair of ints.
  const std::int64_t x2 = std::int64_t(RadiusX) * RadiusX;
  const std::int64_t y2 = std::int64_t(RadiusY) * RadiusY;
  const double q = double(std::uint64_t(x2) + std::uint64_t(y2));
  const double p = double(x2 - y2);

  // Bend the angle: psi = theta + sin(theta) * p / q. Both radii 0 leave
  // nothing to bend (p is 0 too).
  const double psi = q != 0.0 ? (std::sin(theta) * p + q * theta) / q : theta;
  const CPoint relative(kafx::round(double(RadiusX) * std::cos(-psi)),
                        kafx::round(double(RadiusY) * std::sin(-psi)));
  return RemapRelativePosition(relative);
}

void KaOrbit::FocusAt(const CPoint& point) {
  const std::int64_t x2 = std::int64_t(RadiusX) * RadiusX;
  const std::int64_t y2 = std::int64_t(RadiusY) * RadiusY;
  const std::int64_t p = x2 - y2;
  const float f = static_cast<float>(std::sqrt(double(p < 0 ? -p : p)));
  // The focus is Origin + (round(f cos), -round(f sin)); moving it onto point
  // moves Origin by point - focus. In 64 bits, as Origin and point may lie
  // anywhere.
  const std::int64_t offsetX = kafx::round(double(f) * double(CosAngle));
  const std::int64_t offsetY = kafx::round(double(f) * double(SinAngle));
  Origin = CPoint(ClampToInt(std::int64_t(point.x) - offsetX), ClampToInt(std::int64_t(point.y) + offsetY));
}

}  // namespace kafx
