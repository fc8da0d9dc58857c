#include "kafx/trajectories/bounce_drop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"

namespace kafx {

namespace {

// 0.001f on purpose: the step length is ms times its single-precision value.
constexpr float kMillisecond = 0.001f;

// A longer gap than this is a stall (or a pending delayed start) and counts
// as one nominal 20 ms frame.
constexpr DWORD kLongestFrame = 50;
constexpr DWORD kNominalFrame = 20;

}  // namespace

KaBounceDrop::KaBounceDrop(int gravity, int stiffness, int height, float damping, DWORD duration)
    : KaTrajectory(),
      PositionY(0.0f),
      Speed(0.0f),
      Damping(damping),
      ContactY(0.0f),
      Bounced(false),
      DropX(0),
      StartY(0),
      Gravity(gravity),
      FloorY(0),
      Stiffness(stiffness != 0 ? stiffness : 1),
      Height(height),
      Duration(duration),
      TimeSpent(0) {
  SetPosition(CPoint(0, 0));
}

void KaBounceDrop::SetPosition(const CPoint& point) {
  DropX = point.x;
  StartY = point.y;
  PositionY = static_cast<float>(point.y);
  Speed = 0.0f;
  const std::int64_t floor = std::int64_t(point.y) + Height;
  FloorY = floor > INT_MAX ? INT_MAX : floor < INT_MIN ? INT_MIN : static_cast<int>(floor);
  // Stiffness is public; a 0 written there since construction still must
  // not divide by zero.
  const int stiffness = Stiffness != 0 ? Stiffness : 1;
  ContactY = static_cast<float>(double(FloorY) - double(Gravity) / double(stiffness));
}

void KaBounceDrop::StartMoving(DWORD delay) {
  KaTrajectory::StartMoving(delay);
  Bounced = false;
  TimeSpent = 0;
}

CPoint KaBounceDrop::CurrentPosition() {
  DWORD frame = Lap();
  if (frame > kLongestFrame) frame = kNominalFrame;
  // Saturated, not wrapped: near 2^32 ms a wrapped sum would fall back
  // below Duration and the motion would never end.
  const bool ended = std::uint64_t(TimeSpent) + frame > Duration;
  TimeSpent = DWORD(std::min<std::uint64_t>(std::uint64_t(TimeSpent) + frame, 0xFFFFFFFFu));
  const float dt = static_cast<float>(double(frame) * double(kMillisecond));

  // The spring test uses the previous step's position, truncated.
  double acceleration = Gravity;
  if (double(kafx::truncate(PositionY)) > double(ContactY)) {
    acceleration = double(Gravity) - (double(PositionY) - double(ContactY)) * double(Stiffness);
    Bounced = true;
  }

  if (ended) {
    Speed = 0.0f;
    StopMoving();
    return CPoint(DropX, FloorY);
  }

  // Speed first, so the new speed moves the drop in this same step; the
  // damping applies at every step, on the floor or not.
  Speed = static_cast<float>(double(Speed) + acceleration * double(dt));
  float keep = static_cast<float>(1.0 - double(Damping));
  if (!(keep >= 0.0f)) keep = 0.0f;  // Damping above 1 or NaN: no speed left
  const double v = double(Speed) * std::sqrt(double(keep));
  Speed = static_cast<float>(v);
  const double y = v * double(dt) + double(PositionY);
  PositionY = static_cast<float>(y);
  // From the double y, before its rounding to float.
  return CPoint(DropX, kafx::truncate(y));
}

CPoint KaBounceDrop::CurrentVelocity() { return CPoint(0, 0); }

}  // namespace kafx
