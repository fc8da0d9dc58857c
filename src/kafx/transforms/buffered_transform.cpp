#include "kafx/transforms/buffered_transform.h"

#include <cstdint>

bool KaBufferedTransform::Map(int x, int y, CPoint& source) const {
  return Lookup(Buffer.get(), Area, x, y, source);
}

bool KaBufferedTransform::Lookup(const PIXEL_OP_BUFFER<CPoint>* buffer, const KaRect& area, int x, int y,
                                 CPoint& source) {
  if (!buffer) return false;
  // 64-bit differences: a point far from the area must not overflow.
  const std::int64_t i = std::int64_t(x) - area.left;
  const std::int64_t j = std::int64_t(y) - area.top;
  if (i < 0 || j < 0 || i >= buffer->cx || j >= buffer->cy) return false;
  source = buffer->Columns[i][j];
  if (source.x < 0 || source.x >= buffer->cx || source.y < 0 || source.y >= buffer->cy) return false;
  source.x += area.left;
  source.y += area.top;
  return true;
}
