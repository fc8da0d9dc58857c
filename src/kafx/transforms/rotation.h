#pragma once

// KaRotation: shows the content of its Area turned by a whole number of
// degrees about an axis point inside the Area. Computed per pixel on demand
// from the cached cosine and sine of the angle; no buffer (GetColumn answers
// false), and Map does no trigonometry.
//
// Map turns the destination point about the axis by +Angle in the matrix
// sense (x' = x cos - y sin, y' = x sin + y cos, y growing downwards), so on
// screen the content appears turned counter-clockwise. Points outside Area,
// and points whose source falls outside Area, answer false.

#include "kafx/transforms/transform.h"

struct KAFX_API KaRotation : KaTransform {
  // Degrees. Kept as the constructor got it; after any Rotate in -359..359.
  int Angle;
  // Cosine and sine of Angle, as floats.
  float CosAngle;
  float SinAngle;
  // The axis, in pixels relative to Area's top-left corner (so it moves with
  // the Area). (0, 0) until CenterAxis.
  float AxisX;
  float AxisY;

  // Broadcasts nothing; angle is kept unreduced.
  KaRotation(const CRect& area, int angle);

  // Turns by degrees (either sign): Angle becomes (Angle + degrees) remainder
  // 360, truncating, with the sign of the sum (-30 stays -30, 725 gives 5).
  // Recomputes the cosine and sine, then broadcasts code 0.
  void Rotate(int degrees);
  // Sets the angle to any number of degrees, fractions included, for a
  // slow spin painted smooth: the cosine and sine of degrees * pi / 180 in
  // double precision, rounded to floats; Angle becomes the whole degrees of
  // the remainder of degrees by 360 (truncated). Broadcasts code 0. False,
  // with nothing changed, for an infinite or NaN angle.
  bool SetAngle(double degrees);

  // Puts the axis at the middle of Area, ((width - 1) / 2, (height - 1) / 2);
  // does nothing when Area is 1 pixel wide or high, or less. Broadcasts
  // nothing.
  void CenterAxis();

  bool Map(int x, int y, CPoint& source) const override;
  // Map's sums before their rounding; Box is Area.
  bool MapFine(int x, int y, KaFinePoint& source) const override;
  // The same sums for a pixel of Area whose source rounds outside it.
  bool MapEdge(int x, int y, KaFinePoint& source) const override;

  // ROW_FORMULA: Area, the axis, the cosine and the sine, from which a
  // painter evaluates Map's arithmetic row by row.
  void Offer(KaTransformOffer& offer) const override;

 private:
  void SetTrigonometry();
  // Map's sums for a pixel of Area (false outside it), not rounded.
  bool Sums(int x, int y, float& sx, float& sy) const;
};
