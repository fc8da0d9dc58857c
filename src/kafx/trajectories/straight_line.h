#pragma once

// KaStraightLine: from From to To at constant speed in Duration ms. The
// position is a function of the elapsed wall-clock time, so it is exact at
// any frame rate. Works in surface coordinates (identity frame).

#include "kafx/trajectories/trajectory.h"

namespace kafx {

class KAFX_API KaStraightLine : public KaTrajectory {
 public:
  // Time origin now, stopped; then SetParams(from, to, duration).
  KaStraightLine(const CPoint& from, const CPoint& to, DWORD duration);

  // Sets the line and recomputes Velocity. Leaves the stopwatch and Moving
  // alone: a motion in progress goes on with its elapsed time.
  void SetParams(const CPoint& from, const CPoint& to, DWORD duration);

  // The first call at or after Duration ms from the time origin answers To,
  // stops the trajectory, zeroes Velocity and restarts the stopwatch (so a
  // later call again answers points from From on, measured from that call).
  // A call before a delayed time origin reads a huge unsigned elapsed time
  // and therefore ends the same way. Otherwise PositionAt(Elapsed()).
  CPoint CurrentPosition() override;
  // Velocity.
  CPoint CurrentVelocity() override;

  // The point reached elapsed ms after the time origin: From +
  // round((To - From) * elapsed / Duration) per axis, and To once elapsed
  // reaches Duration (also when Duration is 0). Changes nothing.
  CPoint PositionAt(DWORD elapsed) const;

  CPoint From;
  CPoint To;
  // Pixels per second, each component rounded; (0, 0) when there is no
  // motion (Duration 0 or From == To) or once it has ended.
  CPoint Velocity;
  DWORD Duration;
};

}  // namespace kafx
