#pragma once

// KaOrbit: runs around an ellipse forever, one revolution per Period ms,
// fastest at the end of the long axis on the focus's side and slowest at the
// far end, as a body circling that focus would. The ellipse lies in the
// trajectory's own frame, long axis along its x axis; Origin is its centre
// and the frame's angle turns it on the surface.
//
// Degenerate orbits answer a defined point instead of dividing by zero:
//   - Period 0: the orbit stands still at its start point, the point of
//     StartAngle (as if no time ever passed);
//   - both radii 0: the ellipse is its centre, so every answer is Origin.

#include "kafx/trajectories/trajectory.h"

namespace kafx {

class KAFX_API KaOrbit : public KaTrajectory {
 public:
  // Centre center, rotation angle whole degrees, time origin now, stopped.
  // radiusX and radiusY are the semi-axes along the orbit's own x and y
  // axes; when radiusX < radiusY the two are exchanged and so are CosAngle
  // and SinAngle (the frame then turns by 90 - angle degrees), so that
  // RadiusX is always the long one. startAngle is the orbit angle at the
  // time origin, whole degrees.
  KaOrbit(int radiusX, int radiusY, int angle, const CPoint& center, DWORD period, int startAngle);
  // The same, centred at (0, 0).
  KaOrbit(int radiusX, int radiusY, int angle, DWORD period, int startAngle);

  // PositionAt(Elapsed()), whether moving or not; before a delayed time
  // origin that is the point for an elapsed time close to 2^32 ms.
  CPoint CurrentPosition() override;
  // Always (0, 0).
  CPoint CurrentVelocity() override;

  // The surface point of the orbit elapsed ms after the time origin.
  // Changes nothing.
  CPoint PositionAt(DWORD elapsed) const;

  // Moves Origin so that the ellipse's focus, at sqrt(RadiusX^2 - RadiusY^2)
  // from the centre along the long axis, lies on point. Leaves the stopwatch
  // and the angle alone. A centre that would fall outside the int range is
  // clamped to it.
  void FocusAt(const CPoint& point);

  int RadiusX;
  int RadiusY;
  int StartAngle;
  DWORD Period;
};

}  // namespace kafx
