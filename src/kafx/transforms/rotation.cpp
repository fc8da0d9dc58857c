#include "kafx/transforms/rotation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/transforms/detail/float_constants.h"

namespace kafx {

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

namespace {

// SetAngle's cosine, sine and whole degrees of a finite angle.
void AngleOf(double degrees, float& cosine, float& sine, int& whole) {
  const double radians = degrees * (3.14159265358979323846 / 180.0);
  cosine = static_cast<float>(std::cos(radians));
  sine = static_cast<float>(std::sin(radians));
  whole = static_cast<int>(std::trunc(std::fmod(degrees, 360.0)));
}

// The size of the Area that holds, about a sprite's centre, every target
// pixel whose centre lies within reach of it, for a sprite of `size`
// pixels: the pixels sit at whole offsets from the centre for an odd size,
// at halves for an even one, so the Area keeps the sprite's parity.
std::int64_t SpanOfParity(double reach, std::int64_t size) {
  if (size % 2 != 0) return 2 * std::int64_t(std::floor(reach)) + 1;
  return 2 * std::int64_t(std::floor(reach - 0.5)) + 2;
}

}  // namespace

bool KaRotation::SetAngle(double degrees) {
  if (!std::isfinite(degrees)) return false;
  AngleOf(degrees, CosAngle, SinAngle, Angle);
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

bool KaRotation::SetSprite(int width, int height, const CPoint& centre, double degrees, CPoint& at) {
  if (width < 1 || height < 1 || !std::isfinite(degrees)) return false;
  float cosine, sine;
  int whole;
  AngleOf(degrees, cosine, sine, whole);
  // The turned rectangle's half extents about its centre, from the cosine
  // and sine Map will use; 1/16 pixel for the float sums and the floats'
  // cosine and sine not quite on the unit circle.
  const double c = std::fabs(double(cosine)), s = std::fabs(double(sine));
  const double halfX = (double(width) * c + double(height) * s) / 2 + 1.0 / 16;
  const double halfY = (double(width) * s + double(height) * c) / 2 + 1.0 / 16;
  // The footprint, one pixel more each side, and never less than the
  // sprite: Map reads only inside Area.
  const std::int64_t areaWidth = std::max<std::int64_t>(SpanOfParity(halfX, width) + 2, width);
  const std::int64_t areaHeight = std::max<std::int64_t>(SpanOfParity(halfY, height) + 2, height);
  const std::int64_t left = std::int64_t(centre.x) - width / 2 - (areaWidth - width) / 2;
  const std::int64_t top = std::int64_t(centre.y) - height / 2 - (areaHeight - height) / 2;
  const auto fits = [](std::int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
  if (!fits(left) || !fits(top) || !fits(left + areaWidth) || !fits(top + areaHeight)) return false;

  const CRect area(int(left), int(top), int(left + areaWidth), int(top + areaHeight));
  if (Area != area) {
    Area = area;
    AreaChanged = true;
  }
  CosAngle = cosine;
  SinAngle = sine;
  Angle = whole;
  CenterAxis();
  // Between left and centre, so in the int range.
  at = CPoint(int(std::int64_t(centre.x) - width / 2), int(std::int64_t(centre.y) - height / 2));
  Broadcast(0);
  return true;
}

KaRotation KaRotation::ForSprite(int width, int height, const CPoint& centre, double degrees, CPoint& at) {
  KaRotation rotation(CRect(centre.x, centre.y, centre.x, centre.y), 0);
  if (!rotation.SetSprite(width, height, centre, degrees, at)) at = centre;
  // A new rotation has its regions made, as the constructor makes them.
  rotation.UpdateRegions();
  return rotation;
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

}  // namespace kafx
