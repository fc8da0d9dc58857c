#include "kafx/transforms/bubble.h"

#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/framework/detail/column_chunks.h"
#include "kafx/transforms/detail/float_constants.h"

namespace kafx {

namespace {

using kafx::detail::kHalf;
using kafx::detail::kHalfPi;
using kafx::detail::kMinusHalfPi;
using kafx::detail::kPi;

// The polar angle of (dx, dy), y growing downwards, as a float in radians.
// The constants and the float rounding of each branch are deliberate: atan2
// would move some cells by a pixel.
float PolarAngle(std::int64_t dx, std::int64_t dy) {
  if (dx > 0) return static_cast<float>(std::atan(double(dy) / double(dx)));
  if (dx < 0) return static_cast<float>(std::atan(double(dy) / double(dx)) + double(kPi));
  if (dy > 0) return static_cast<float>(double(kMinusHalfPi) + double(kPi));
  return static_cast<float>(double(kHalfPi) + double(kPi));
}

// Fills the columns begin to end - 1 of buffer for the lens factor m; each
// cell depends on its own position only. kFine: the sums before rounding,
// in 1/256 pixel (smooth painting), else the rounded cells.
template <bool kFine = false>
void FillColumns(PIXEL_OP_BUFFER<CPoint>& buffer, float lensFactor, int begin, int end) {
  const int width = buffer.cx;
  const int height = buffer.cy;
  const std::int64_t h = width / 2;
  // h * W passes 2^31 for widths above 65535.
  const float r2 = static_cast<float>((h * width) / 2);
  const double rim = double(width) * double(kHalf);
  const double m = lensFactor;
  const float k = static_cast<float>(1.0 - m);

  for (int i = begin; i < end; ++i) {
    CPoint* cells = buffer.Columns[i];
    for (int j = 0; j < height; ++j) {
      cells[j] = kFine ? CPoint(i * 256, j * 256) : CPoint(i, j);
      const std::int64_t dx = i - h;
      const std::int64_t dy = j - h;
      const float d2 = static_cast<float>(dx * dx + dy * dy);
      // Closer than 2 pixels to the centre: identity.
      if (d2 < 4.0f) continue;
      const double dist = std::sqrt(double(d2));
      // On the rim or outside the disc: identity.
      if (!(rim > dist)) continue;
      // Beyond the lens sphere (odd widths, where the squared radius is below
      // (W / 2)^2): the sphere has no height there, so identity as well.
      if (double(d2) > double(r2)) continue;

      const float a = PolarAngle(dx, dy);
      // Lens profile: 1 at the centre, m at the rim.
      const double q = double(d2) / double(r2);
      const float s = static_cast<float>((1.0 - q * q) * double(k) + m);
      const double u = double(s) - 1.0;
      const double g = double(r2) - double(d2);  // squared height of the sphere
      const double w = std::sqrt(g / (u * u * g + double(d2)));
      const double v = (1.0 - u * w) * std::sqrt(g);
      const float rho = static_cast<float>(dist - std::sqrt(std::fabs(v * v - g)));
      const double x = double(h) + std::cos(double(a)) * double(rho);
      const double y = double(h) + std::sin(double(a)) * double(rho);
      cells[j] = kFine ? CPoint(KaBufferedTransform::FineCell(x), KaBufferedTransform::FineCell(y))
                       : CPoint(kafx::round(x), kafx::round(y));
    }
  }
}

}  // namespace

KaBubble::KaBubble(const CRect& area, float lensFactor) : PIXEL_OP<CPoint>(area), LensFactor(lensFactor) {
  if (!CreateBuffer()) return;
  FillColumns(*Buffer, lensFactor, 0, Buffer->cx);
}

KaBubble::KaBubble(const CRect& area, float lensFactor, KaExecutor& executor)
    : PIXEL_OP<CPoint>(area), LensFactor(lensFactor) {
  if (!CreateBuffer()) return;
  PIXEL_OP_BUFFER<CPoint>& buffer = *Buffer;
  // The disc's columns cost far more than the corners': interleaved chunks
  // give every task a share of both.
  auto fill = [&](int begin, int end) { FillColumns(buffer, lensFactor, begin, end); };
  // About 23 ns a cell on one core (256 x 256 in 1.5 ms).
  kafx::detail::FillColumnChunks(executor, buffer.cx, buffer.cy, 23.0, fill);
}

bool KaBubble::FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const {
  FillColumns<true>(fine, LensFactor, 0, fine.cx);
  return true;
}

}  // namespace kafx
