#pragma once

// KaBounceDrop: something dropped from a height that falls under gravity,
// lands on a springy floor, bounces ever lower and comes to rest. It moves
// only vertically (y grows downwards). Each CurrentPosition call is one
// simulation step over the time measured since the previous call, so call it
// once per frame.
//
// The floor is a one-sided spring: below ContactY it pushes back by
// Stiffness times the depth, which balances gravity exactly at FloorY, the
// rest position. Every step keeps sqrt(1 - Damping) of the speed. After
// Duration ms of motion the drop is placed on the floor and stops.

#include "kafx/trajectories/trajectory.h"

namespace kafx {

class KAFX_API KaBounceDrop : public KaTrajectory {
 public:
  // gravity in pixels/s^2 (downwards), stiffness per s^2, height in pixels
  // from the start to the floor, damping the share of energy lost per step
  // (0 to 1), duration in ms. Time origin now, stopped, set up at (0, 0)
  // until SetPosition places it.
  //
  // A stiffness of 0 would make ContactY a division by zero: it is taken as
  // 1, the softest floor. Read Stiffness to see the value in use.
  KaBounceDrop(int gravity, int stiffness, int height, float damping, DWORD duration);

  // Places the drop at rest at point: DropX, StartY and PositionY from it,
  // Speed 0, FloorY = point.y + Height (clamped to the int range), ContactY =
  // FloorY - Gravity / Stiffness. Leaves the stopwatch, Moving, Bounced and
  // TimeSpent alone.
  void SetPosition(const CPoint& point);

  // As KaTrajectory::StartMoving, then clears Bounced and TimeSpent. The
  // drop goes on from the position and speed it has (from SetPosition or
  // from the previous motion).
  void StartMoving(DWORD delay) override;

  // One step. The frame time is this object's lap; a gap over 50 ms (a
  // stalled frame, a call before a delayed time origin) counts 20 ms. The
  // spring acts when the previous step's y, truncated, lies below ContactY.
  // Once TimeSpent exceeds Duration every call answers (DropX, FloorY),
  // zeroes Speed and stops the trajectory. Otherwise answers (DropX, y) with
  // y truncated toward zero.
  CPoint CurrentPosition() override;
  // Always (0, 0).
  CPoint CurrentVelocity() override;

  float PositionY;  // exact current y
  float Speed;      // pixels/s, positive downwards
  // Share of the energy lost at each step. Values above 1 (or NaN) lose all
  // of it, as 1 does, instead of producing a NaN speed.
  float Damping;
  float ContactY;  // below this y the floor's spring acts
  bool Bounced;    // set at the first step in which the spring acts
  int DropX;
  int StartY;
  int Gravity;
  int FloorY;     // the floor line and rest position
  int Stiffness;  // never 0
  int Height;
  DWORD Duration;
  DWORD TimeSpent;  // ms of motion counted since StartMoving, saturating at 0xFFFFFFFF
};

}  // namespace kafx
