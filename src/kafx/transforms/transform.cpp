#include "kafx/transforms/transform.h"

#include <climits>
#include <cmath>

namespace kafx {

std::int64_t KaFineOf(double v) {
  // Points far beyond any surface saturate: their pixels are no sources.
  const double scaled = std::round(v * 256.0);
  // Negated so that NaN also ends here instead of reaching the cast.
  if (!(scaled > -9.0e15)) return -(std::int64_t(1) << 53);
  if (scaled > 9.0e15) return std::int64_t(1) << 53;
  return std::int64_t(scaled);
}

bool KaTransform::MapFine(int x, int y, KaFinePoint& source) const {
  CPoint s;
  if (!Map(x, y, s)) return false;
  source.x = std::int64_t(s.x) * 256;
  source.y = std::int64_t(s.y) * 256;
  source.Box = KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  return true;
}

}  // namespace kafx
