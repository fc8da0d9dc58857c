#pragma once

// KaRotation: shows the content of its Area turned by an angle about an axis
// point inside the Area: whole degrees through the constructor and Rotate,
// any angle through SetAngle. Computed on demand from the cached cosine and
// sine of the angle; no buffer (GetColumn answers false), and Map does no
// trigonometry. The fast paints evaluate Map's arithmetic row by row (the
// ROW_FORMULA offer), not through Map.
//
// Map turns the destination point about the axis by +Angle in the matrix
// sense (x' = x cos - y sin, y' = x sin + y cos, y growing downwards), so on
// screen the content appears turned counter-clockwise. Points outside Area,
// and points whose source falls outside Area, answer false.

#include "kafx/transforms/transform.h"

namespace kafx {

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
  // Where the turned picture sits within its pixel, for smooth paints: a
  // sprite drifting by fractions of a pixel keeps its Area at the whole
  // pixel and the rest here. 0 until SetPlacement; see SetPlacement.
  double ShiftX;
  double ShiftY;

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

  // Moves the turned picture by (dx, dy) pixels, each in -1..1, without
  // moving Area: a smooth paint blends for pixel (x, y) the point Map's
  // arithmetic gives for (x - dx, y - dy), so a slow drift moves the picture
  // a fraction of a pixel a frame. Nearest paints and Map ignore it, and
  // which pixels a smooth paint with hard edges paints still follows Map
  // (soft edges paint the whole Area, so the border moves with the picture).
  // Broadcasts code 0. False, with nothing changed, for a value outside
  // -1..1 or NaN (a larger move is a move of Area).
  bool SetPlacement(double dx, double dy);

  // Puts the axis at the middle of Area, ((width - 1) / 2, (height - 1) / 2);
  // does nothing when Area is 1 pixel wide or high, or less. Broadcasts
  // nothing.
  void CenterAxis();

  // Aims the rotation at a whole sprite of width x height pixels, turned by
  // degrees (as SetAngle takes them) about its centre, the sprite's pixel
  // (width / 2, height / 2) on centre, for a paint with placement:
  //   CPoint at;
  //   if (spin.SetSprite(64, 64, CPoint(320, 240), 30.0, at) &&
  //       painter.Paint(spin, sprite, at, screen)) ...  // sprite pixel p - at at p
  // at is where the sprite's top-left corner goes: centre - (width / 2,
  // height / 2), SDL_RenderCopyEx's dstrect corner. Area becomes a
  // rectangle of the sprite's parity each way (odd width, odd Area width),
  // centred on the sprite, so that the axis CenterAxis puts at its middle
  // falls exactly on the sprite's centre, at + ((width - 1) / 2, (height -
  // 1) / 2); it holds every target pixel whose source rounds into the
  // sprite (the corners of the turned sprite included; the unturned sprite
  // too, since Map names sources inside Area only) and one pixel more on
  // every side, for the border a smooth paint with soft edges blends (a
  // placement, SetPlacement, left as it was, may move that border a pixel
  // further). Exact while the coordinates stay below 2^18, where the
  // formula's float sums are finer than 1/32 pixel. Not a move: the latch
  // does not apply; AreaChanged is set when Area changed. Broadcasts code
  // 0. False, with nothing changed, for a width or height below 1, an
  // infinite or NaN angle, or an Area past the int range.
  [[nodiscard]] bool SetSprite(int width, int height, const CPoint& centre, double degrees, CPoint& at);
  // A new rotation aimed as SetSprite aims it; on failure an empty Area at
  // centre (it paints nothing), angle 0, and at set to centre.
  static KaRotation ForSprite(int width, int height, const CPoint& centre, double degrees, CPoint& at);

  bool Map(int x, int y, CPoint& source) const override;
  // Map's sums before their rounding, for the point the placement names;
  // true where Map is. Box is Area.
  bool MapFine(int x, int y, KaFinePoint& source) const override;
  // The same sums for a pixel of Area whose source rounds outside it.
  bool MapEdge(int x, int y, KaFinePoint& source) const override;

  // ROW_FORMULA: Area, the axis, the cosine and the sine, from which a
  // painter evaluates Map's arithmetic row by row.
  void Offer(KaTransformOffer& offer) const override;

 private:
  void SetTrigonometry();
  // Map's sums for a pixel of Area (false outside it), not rounded, for the
  // point the placement names.
  bool Sums(int x, int y, float& sx, float& sy) const;
};

}  // namespace kafx
