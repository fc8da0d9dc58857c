/*
 * Finds, pixel by pixel, which point of a rectangle is shown at a destination once the content is
 * turned about an axis. Each change of angle refreshes a cached cosine and sine, which Map and
 * Sums combine with the axis, so a query is plain arithmetic. Map alone decides whether a pixel
 * has a source. MapFine and MapEdge consult it first, then take the unrounded point from Sums, so
 * for a pixel inside Area exactly one of them answers true.
 */
#include "kafx/transforms/rotation.h"

#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/transforms/detail/float_constants.h"

KaRotation::KaRotation(const CRect& area, int angle)
    : PIXEL_OP<CPoint>(area), Angle(angle), CosAngle(1.0f), SinAngle(0.0f), AxisX(0.0f), AxisY(0.0f),
      ShiftX(0.0), ShiftY(0.0) {
  SetTrigonometry();
}

void KaRotation::SetTrigonometry() {
  const double radians = kafx::detail::DegreesToRadians(Angle);
  CosAngle = static_cast<float>(std::cos(radians));
  SinAngle = static_cast<float>(std::sin(radians));
}

void KaRotation::Rotate(int degrees) {
  // The sum may leave the int range (Angle is kept unreduced from the
  // constructor); the remainder of the 64-bit sum always fits.
  Angle = static_cast<int>((std::int64_t(Angle) + degrees) % 360);
  SetTrigonometry();
  Broadcast(0);
}

bool KaRotation::SetAngle(double degrees) {
  if (!std::isfinite(degrees)) return false;
  const double radians = degrees * (3.14159265358979323846 / 180.0);
  CosAngle = static_cast<float>(std::cos(radians));
  SinAngle = static_cast<float>(std::sin(radians));
  // The floats above use the full angle, but a later Rotate starts from this whole number:
  // SetAngle(725.5) stores 5, and Rotate(10) then turns to 15, not 15.5. Taking the remainder
  // first keeps the cast within int.
  Angle = static_cast<int>(std::trunc(std::fmod(degrees, 360.0)));
  Broadcast(0);
  return true;
}

bool KaRotation::SetPlacement(double dx, double dy) {
  // The comparisons are false for NaN.
  if (!(dx >= -1.0 && dx <= 1.0 && dy >= -1.0 && dy <= 1.0)) return false;
  ShiftX = dx;
  ShiftY = dy;
  Broadcast(0);
  return true;
}

void KaRotation::CenterAxis() {
  const std::int64_t width = Area.Width64();
  const std::int64_t height = Area.Height64();
  // Such an Area keeps whatever axis it had; it is not reset to zero.
  if (width <= 1 || height <= 1) return;
  // Halving is exact, so the only rounding is the one to float.
  AxisX = static_cast<float>(double(width - 1) * double(kafx::detail::kHalf));
  AxisY = static_cast<float>(double(height - 1) * double(kafx::detail::kHalf));
}

void KaRotation::Offer(KaTransformOffer& offer) const {
  offer.Kind = KaTransformOffer::ROW_FORMULA;
  offer.Rows.Area = Area;
  offer.Rows.AxisX = AxisX;
  offer.Rows.AxisY = AxisY;
  offer.Rows.CosAngle = CosAngle;
  offer.Rows.SinAngle = SinAngle;
  offer.Rows.ShiftX = ShiftX;
  offer.Rows.ShiftY = ShiftY;
}

bool KaRotation::Map(int x, int y, CPoint& source) const {
  // Widened before subtracting, because the distance between two ints can exceed the int range.
  const std::int64_t ax = std::int64_t(x) - Area.left;
  const std::int64_t ay = std::int64_t(y) - Area.top;
  if (ax < 0 || ay < 0 || ax >= Area.Width64() || ay >= Area.Height64()) return false;
  const double dx = double(ax) - double(AxisX);
  const double dy = double(ay) - double(AxisY);
  const double cosine = CosAngle;
  const double sine = SinAngle;
  // Summed in this order in double precision, then rounded to float: both
  // roundings are part of the result.
  const float sx = static_cast<float>(((dx * cosine - dy * sine) + Area.left) + AxisX);
  const float sy = static_cast<float>(((Area.top + dy * cosine) + dx * sine) + AxisY);
  // With Area (0, 0, 5, 5), the axis centred at (2, 2) and 90 degrees, pixel (4, 2) has dx = 2 and
  // dy = 0, which gives source (2, 4).
  source.x = kafx::round(sx);
  if (source.x < Area.left || source.x >= Area.right) return false;
  source.y = kafx::round(sy);
  if (source.y < Area.top || source.y >= Area.bottom) return false;
  return true;
}

bool KaRotation::Sums(int x, int y, float& sx, float& sy) const {
  const std::int64_t ax = std::int64_t(x) - Area.left;
  const std::int64_t ay = std::int64_t(y) - Area.top;
  // The test uses the unshifted pixel, so a placement never changes which pixels get sums.
  if (ax < 0 || ay < 0 || ax >= Area.Width64() || ay >= Area.Height64()) return false;
  // With no placement, double(ax) - 0.0 is double(ax): Map's point exactly.
  const double dx = (double(ax) - ShiftX) - double(AxisX);
  const double dy = (double(ay) - ShiftY) - double(AxisY);
  const double cosine = CosAngle;
  const double sine = SinAngle;
  sx = static_cast<float>(((dx * cosine - dy * sine) + Area.left) + AxisX);
  sy = static_cast<float>(((Area.top + dy * cosine) + dx * sine) + AxisY);
  return true;
}

bool KaRotation::MapFine(int x, int y, KaFinePoint& source) const {
  CPoint rounded;
  float sx, sy;
  if (!Map(x, y, rounded) || !Sums(x, y, sx, sy)) return false;
  // A sum of 2.75 becomes 704, that is 2.75 * 256.
  source.x = KaFineOf(sx);
  source.y = KaFineOf(sy);
  source.Box = Area;
  return true;
}

bool KaRotation::MapEdge(int x, int y, KaFinePoint& source) const {
  CPoint rounded;
  float sx, sy;
  // Map is also false outside Area; Sums rejects those pixels, leaving just the ones whose source
  // rounded outside.
  if (Map(x, y, rounded) || !Sums(x, y, sx, sy)) return false;
  source.x = KaFineOf(sx);
  source.y = KaFineOf(sy);
  source.Box = Area;
  return true;
}
