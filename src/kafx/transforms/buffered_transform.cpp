#include "kafx/transforms/buffered_transform.h"

#include <cstdint>

bool KaBufferedTransform::Map(int x, int y, CPoint& source) const {
  return Lookup(Buffer.get(), Area, x, y, source);
}

void KaBufferedTransform::Offer(KaTransformOffer& offer) const {
  offer.Kind = KaTransformOffer::CELLS;
  offer.Cells = Buffer.get();
  offer.Origin = CPoint(Area.left, Area.top);
}

bool KaBufferedTransform::Lookup(const PIXEL_OP_BUFFER<CPoint>* buffer, const KaRect& area, int x, int y,
                                 CPoint& source) {
  if (!buffer) return false;
  // 64-bit differences: a point far from the area must not overflow.
  const std::int64_t i = std::int64_t(x) - area.left;
  const std::int64_t j = std::int64_t(y) - area.top;
  if (i < 0 || j < 0 || i >= buffer->cx || j >= buffer->cy) return false;
  const CPoint stored = buffer->Columns[i][j];
  if (stored.x < 0 || stored.x >= buffer->cx || stored.y < 0 || stored.y >= buffer->cy) return false;
  // Also 64-bit: a buffer reaching past the end of the coordinate range (a
  // copy sharing a larger buffer, placed near it) holds sources beyond it.
  const std::int64_t sx = std::int64_t(area.left) + stored.x;
  const std::int64_t sy = std::int64_t(area.top) + stored.y;
  if (sx > INT32_MAX || sy > INT32_MAX) return false;
  source = CPoint(static_cast<int>(sx), static_cast<int>(sy));
  return true;
}
