#include "kafx/trajectories/straight_line_smooth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"

namespace kafx {

namespace {

// 0.001f on purpose: its single-precision value 0.0010000000474974513 makes
// a 1000 ms line last 1.0000000474974513 s.
constexpr float kMillisecond = 0.001f;

// Accepted frame times; anything else is a stall or a burst and counts as a
// nominal 20 ms frame.
constexpr DWORD kShortestFrame = 6;
constexpr DWORD kLongestFrame = 50;
constexpr DWORD kNominalFrame = 20;
constexpr DWORD kSamples = 16;

// sqrt(dx^2 + dy^2) with the sum of squares in 64 bits, exact for every
// vector whose 32-bit sum would fit. Only for points near opposite ends of
// the int range does the sum pass 2^64; it is then taken in double.
double Length(std::int64_t dx, std::int64_t dy) {
  const std::uint64_t ux = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
  const std::uint64_t uy = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const std::uint64_t sx = ux * ux;  // |d| < 2^32, so each square fits
  const std::uint64_t sy = uy * uy;
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(sx, sy, &sum)) return std::sqrt(double(sx) + double(sy));
  return std::sqrt(double(sum));
}

}  // namespace

DWORD KaStraightLineSmooth::SampleCount = 0;
DWORD KaStraightLineSmooth::SampleTotal = 0;

KaStraightLineSmooth::KaStraightLineSmooth(const CPoint& from, const CPoint& to, DWORD duration)
    : KaTrajectory() {
  SetParams(from, to, duration);
}

void KaStraightLineSmooth::SetParams(const CPoint& from, const CPoint& to, DWORD duration) {
  From = from;
  To = to;
  Duration = duration;
  TimeSpent = 0;
  const std::int64_t dx = std::int64_t(To.x) - From.x;
  const std::int64_t dy = std::int64_t(To.y) - From.y;

  const double seconds = double(duration) * double(kMillisecond);
  const double length = Length(dx, dy);
  // Duration 0 gives an infinite (or NaN) acceleration that is never used:
  // the first frame already passes the duration.
  const double acceleration = 2.0 * length / (seconds * seconds);
  Acceleration = static_cast<float>(acceleration);
  Speed = static_cast<float>(acceleration * seconds);

  Direction = static_cast<float>(std::atan2(double(dy), double(dx)));
  CosDirection = static_cast<float>(std::cos(double(Direction)));
  SinDirection = static_cast<float>(std::sin(double(Direction)));
  PositionX = static_cast<float>(From.x);
  PositionY = static_cast<float>(From.y);
}

CPoint KaStraightLineSmooth::CurrentPosition() {
  DWORD frame;
  if (SampleCount == kSamples) {
    frame = SampleTotal / kSamples;
  } else {
    SampleCount += 1;
    frame = Lap();
    SampleTotal += frame;  // unsigned: a huge lap wraps, and is cleared below
  }
  if (frame > kLongestFrame || frame < kShortestFrame) {
    frame = kNominalFrame;
    SampleTotal = 0;
    SampleCount = 0;
  }

  // Saturated, not wrapped: near 2^32 ms a wrapped sum would fall back
  // below Duration and the motion would never end.
  const bool ended = std::uint64_t(TimeSpent) + frame > Duration;
  TimeSpent = DWORD(std::min<std::uint64_t>(std::uint64_t(TimeSpent) + frame, 0xFFFFFFFFu));
  const float dt = static_cast<float>(double(frame) * double(kMillisecond));
  if (ended) {
    SampleTotal = 0;
    SampleCount = 0;
    StopMoving();
    return To;
  }

  // The mean of the speeds at both ends of the frame: exact for an evenly
  // falling speed.
  const double v = double(Speed) - double(dt) * double(Acceleration);
  const double mean = (v + double(Speed)) * 0.5;
  PositionX = static_cast<float>(mean * double(CosDirection) * double(dt) + double(PositionX));
  PositionY = static_cast<float>(mean * double(SinDirection) * double(dt) + double(PositionY));
  Speed = static_cast<float>(v);
  // Truncated, not rounded: 74.99999 at mid-way answers 74.
  return CPoint(kafx::truncate(PositionX), kafx::truncate(PositionY));
}

CPoint KaStraightLineSmooth::CurrentVelocity() { return CPoint(0, 0); }

}  // namespace kafx
