#pragma once

// The rotation's formula for any pixel, not bounded by Area (Map's sums in
// Map's order, rounded): what a turned sprite shows wherever its Area lies.

#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/platform/types.h"
#include "kafx/transforms/rotation.h"

inline CPoint RotationFormula(const KaRotation& r, int x, int y) {
  const double dx = double(std::int64_t(x) - r.Area.left) - double(r.AxisX);
  const double dy = double(std::int64_t(y) - r.Area.top) - double(r.AxisY);
  const double cosine = r.CosAngle, sine = r.SinAngle;
  const float sx = static_cast<float>(((dx * cosine - dy * sine) + r.Area.left) + r.AxisX);
  const float sy = static_cast<float>(((r.Area.top + dy * cosine) + dx * sine) + r.AxisY);
  return CPoint(kafx::round(sx), kafx::round(sy));
}
