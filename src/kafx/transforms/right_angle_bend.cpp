#include "kafx/transforms/right_angle_bend.h"

#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/framework/detail/column_chunks.h"
#include "kafx/transforms/detail/float_constants.h"

namespace kafx {

namespace {

using Axis = KaRightAngleBend::ROTATION_AXIS;

// The legs from the pivot to the cell (i, j); both are at least 1, so
// neither divides by zero.
struct Legs {
  double a;  // horizontal
  double b;  // vertical
};

Legs LegsOf(Axis axis, int i, int j, int width, int height) {
  const bool left = axis == KaRightAngleBend::TOP_LEFT || axis == KaRightAngleBend::BOTTOM_LEFT;
  const bool top = axis == KaRightAngleBend::TOP_LEFT || axis == KaRightAngleBend::TOP_RIGHT;
  return Legs{left ? double(i) + 1.0 : double(width) - i, top ? double(j) + 1.0 : double(height) - j};
}

// The angle in pixels: ((W * angle) * 2) * (1/pi as a float), 2 / pi
// scaled by the width in both variants.
double AngularScale(double widthTimesAngle) { return (widthTimesAngle * 2.0) * double(kafx::detail::kOneOverPi); }

bool IsCorner(Axis axis) { return axis >= KaRightAngleBend::TOP_LEFT && axis <= KaRightAngleBend::BOTTOM_RIGHT; }

// The source of a KaRightAngleBendX cell; width and height are the buffer's.
template <bool kFine>
CPoint CellX(Axis axis, const Legs& legs, double width, double height) {
  const double r = legs.a / legs.b;
  const double rf = static_cast<float>(r);
  // The angle from the unrounded ratio, the distance from the float one.
  const double t = AngularScale(width * std::atan(r));
  const double rho = legs.b * std::sqrt(rf * rf + 1.0);
  double x = 0.0;
  float y = 0.0f;
  switch (axis) {
    case KaRightAngleBend::TOP_LEFT: x = t - 1.0; y = static_cast<float>(rho - 1.0); break;
    // No -1 on x here, unlike TOP_LEFT.
    case KaRightAngleBend::BOTTOM_LEFT: x = t; y = static_cast<float>(height - rho); break;
    case KaRightAngleBend::TOP_RIGHT: x = width - t; y = static_cast<float>(rho - 1.0); break;
    case KaRightAngleBend::BOTTOM_RIGHT: x = width - t; y = static_cast<float>(height - rho); break;
  }
  if (kFine) return CPoint(KaBufferedTransform::FineCell(x), KaBufferedTransform::FineCell(y));
  return CPoint(kafx::round(x), kafx::round(y));
}

// The source of a KaRightAngleBendY cell.
template <bool kFine>
CPoint CellY(Axis axis, const Legs& legs, double width, double height) {
  const double r = legs.b / legs.a;
  const double rf = static_cast<float>(r);
  // Here the angle comes from the float ratio and the distance from the
  // unrounded one; the scale is still the width.
  const double t = AngularScale(std::atan(rf) * width);
  const double rho = legs.a * std::sqrt(r * r + 1.0);
  double x = 0.0;
  float y = 0.0f;
  switch (axis) {
    case KaRightAngleBend::TOP_LEFT: x = rho - 1.0; y = static_cast<float>(t - 1.0); break;
    case KaRightAngleBend::BOTTOM_LEFT: x = rho - 1.0; y = static_cast<float>(height - t); break;
    case KaRightAngleBend::TOP_RIGHT: x = width - rho; y = static_cast<float>(t - 1.0); break;
    case KaRightAngleBend::BOTTOM_RIGHT: x = width - rho; y = static_cast<float>(height - t); break;
  }
  if (kFine) return CPoint(KaBufferedTransform::FineCell(x), KaBufferedTransform::FineCell(y));
  return CPoint(kafx::round(x), kafx::round(y));
}

using CellFunction = CPoint (*)(Axis, const Legs&, double, double);

// A template on the cell, so the cell's arithmetic is inlined into the loop.
template <CellFunction Cell>
void FillColumns(PIXEL_OP_BUFFER<CPoint>& buffer, Axis axis, int begin, int end) {
  const double width = buffer.cx;
  const double height = buffer.cy;
  for (int i = begin; i < end; ++i) {
    CPoint* cells = buffer.Columns[i];
    for (int j = 0; j < buffer.cy; ++j) cells[j] = Cell(axis, LegsOf(axis, i, j, buffer.cx, buffer.cy), width, height);
  }
}

// Fills the whole buffer with cell, on executor's tasks when there is one;
// nothing at all for an unknown axis, whose cells stay (0, 0).
template <CellFunction Cell>
void Fill(PIXEL_OP_BUFFER<CPoint>* buffer, Axis axis, KaExecutor* executor) {
  if (!buffer || !IsCorner(axis)) return;
  if (!executor) return FillColumns<Cell>(*buffer, axis, 0, buffer->cx);
  auto fill = [&](int begin, int end) { FillColumns<Cell>(*buffer, axis, begin, end); };
  // About 12 ns a cell on one core (256 x 256 in 0.8 ms).
  kafx::detail::FillColumnChunks(*executor, buffer->cx, buffer->cy, 12.0, fill);
}

}  // namespace

KaRightAngleBend::KaRightAngleBend(const CRect& area, ROTATION_AXIS axis) : PIXEL_OP<CPoint>(area), Axis(axis) {}

KaRightAngleBend::KaRightAngleBend() : Axis(TOP_LEFT) {}

KaRightAngleBendX::KaRightAngleBendX(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis)
    : PIXEL_OP<CPoint>(area), KaRightAngleBend(area, axis) {
  if (CreateBuffer()) Fill<CellX<false>>(Buffer.get(), Axis, nullptr);
}

KaRightAngleBendX::KaRightAngleBendX(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis, KaExecutor& executor)
    : PIXEL_OP<CPoint>(area), KaRightAngleBend(area, axis) {
  if (CreateBuffer()) Fill<CellX<false>>(Buffer.get(), Axis, &executor);
}

KaRightAngleBendX::KaRightAngleBendX(const CRect& area, const KaRightAngleBendX& other)
    : PIXEL_OP<CPoint>(area), KaRightAngleBend(area, other.Axis) {
  Buffer = other.Buffer;
}

KaRightAngleBendY::KaRightAngleBendY(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis)
    : PIXEL_OP<CPoint>(area), KaRightAngleBend(area, axis) {
  if (CreateBuffer()) Fill<CellY<false>>(Buffer.get(), Axis, nullptr);
}

KaRightAngleBendY::KaRightAngleBendY(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis, KaExecutor& executor)
    : PIXEL_OP<CPoint>(area), KaRightAngleBend(area, axis) {
  if (CreateBuffer()) Fill<CellY<false>>(Buffer.get(), Axis, &executor);
}

KaRightAngleBendY::KaRightAngleBendY(const CRect& area, const KaRightAngleBendY& other)
    : PIXEL_OP<CPoint>(area), KaRightAngleBend(area, other.Axis) {
  Buffer = other.Buffer;
}

bool KaRightAngleBendX::FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const {
  Fill<CellX<true>>(&fine, Axis, nullptr);
  return IsCorner(Axis);
}

bool KaRightAngleBendY::FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const {
  Fill<CellY<true>>(&fine, Axis, nullptr);
  return IsCorner(Axis);
}

}  // namespace kafx
