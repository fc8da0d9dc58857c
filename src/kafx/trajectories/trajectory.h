#pragma once

// KaTrajectory: the base of every position that moves with the wall clock.
// The application samples CurrentPosition once per frame (typically while
// IsMoving answers true) and places a sprite or an effect there.
//
// The inherited stopwatch Stamp is the time origin of the motion. A
// trajectory also carries a frame of reference, an Origin and a rotation,
// into which it can map positions it computes relative to itself.
// Trajectories own nothing and broadcast nothing; every operation succeeds.

#include "kafx/base/tick_count.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

class KAFX_API KaTrajectory : public KaTickCount {
 public:
  // Time origin now, stopped, identity frame (Origin (0, 0), no rotation).
  KaTrajectory();
  // Time origin now, stopped; positions are anchored at origin and turned by
  // angle whole degrees (counter-clockwise on a y-down surface).
  KaTrajectory(const CPoint& origin, int angle);
  // Virtual, so that a trajectory deleted through this base is destroyed
  // whole.
  virtual ~KaTrajectory() = default;

  // False while a delayed start is pending (the elapsed time reads as a
  // negative 32-bit value, which it also does once 2^31 ms or more have
  // passed since the time origin); otherwise Moving.
  virtual bool IsMoving() const;
  // Puts the time origin delay ms from now and sets Moving.
  virtual void StartMoving(DWORD delay);
  // Clears Moving; the stopwatch keeps counting from the same Stamp.
  virtual void StopMoving();

  // Answered whenever asked, moving or not; each trajectory says what it
  // answers before its start and after its end.
  virtual CPoint CurrentPosition() = 0;
  // Pixels per second, where a trajectory knows it; (0, 0) otherwise.
  virtual CPoint CurrentVelocity() = 0;

  // Maps a position relative to the trajectory into surface coordinates:
  // turned by the frame's angle, then offset by Origin, rounded to nearest.
  CPoint RemapRelativePosition(const CPoint& position) const;

  bool Moving;
  CPoint Origin;
  float CosAngle;
  float SinAngle;
};

}  // namespace kafx
