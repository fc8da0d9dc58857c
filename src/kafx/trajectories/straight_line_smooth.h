#pragma once

// KaStraightLineSmooth: from From to To in Duration ms, starting fast and
// slowing evenly to a stop at To (speed 2L/T falling to 0 at time T covers
// exactly the length L). The motion is integrated frame by frame: each
// CurrentPosition call is one frame, so call it once per frame.
//
// Frame times are measured and averaged over the first 16 frames, which
// keeps the easing free of single-frame jitter. The measurement is shared by
// every smooth line of the process (SampleCount, SampleTotal); like the rest
// of kafx it is unguarded and meant for one thread.

#include "kafx/trajectories/trajectory.h"

namespace kafx {

class KAFX_API KaStraightLineSmooth : public KaTrajectory {
 public:
  // Time origin now, stopped; then SetParams(from, to, duration).
  KaStraightLineSmooth(const CPoint& from, const CPoint& to, DWORD duration);

  // Sets up a new motion from From (TimeSpent 0). Leaves the stopwatch and
  // Moving alone.
  void SetParams(const CPoint& from, const CPoint& to, DWORD duration);

  // Advances the motion by one frame time and answers the new position,
  // truncated toward zero. The frame time is the average of the 16 shared
  // samples once they are in (the clock is then not read), otherwise this
  // object's lap time; a frame time outside 6..50 ms (a stalled frame, a
  // burst, a call before a delayed time origin) counts 20 ms and clears the
  // shared samples. Once TimeSpent passes Duration every call answers To,
  // stops the trajectory and clears the shared samples.
  CPoint CurrentPosition() override;
  // Always (0, 0).
  CPoint CurrentVelocity() override;

  // Shared frame-time measurement: the number of accepted frame times (0 to
  // 16) and their sum in ms. Zero at load; public so that an application or
  // a test can reset them.
  static DWORD SampleCount;
  static DWORD SampleTotal;

  float Acceleration;  // magnitude of the deceleration, pixels/s^2
  float Direction;     // angle of the line From -> To, radians
  float Speed;         // current speed along the line, pixels/s
  float PositionY;     // exact current position
  float PositionX;
  float CosDirection;
  float SinDirection;
  CPoint From;
  CPoint To;
  DWORD Duration;
  DWORD TimeSpent;  // ms of motion counted so far, saturating at 0xFFFFFFFF
};

}  // namespace kafx
