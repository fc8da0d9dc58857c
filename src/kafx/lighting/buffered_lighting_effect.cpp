#include "kafx/lighting/buffered_lighting_effect.h"

#include <cstdint>

namespace kafx {

void KaBufferedLightingEffect::Offer(KaLightingOffer& offer) const {
  offer.Kind = KaLightingOffer::CELLS;
  offer.Cells = Buffer.get();
  offer.Origin = CPoint(Area.left, Area.top);
}

bool KaBufferedLightingEffect::Map(int x, int y, DWORD& color) const {
  const PIXEL_OP_BUFFER<int>* buffer = Buffer.get();
  if (!buffer) return false;
  // 64-bit differences: a point far from Area must not overflow.
  const std::int64_t i = std::int64_t(x) - Area.left;
  const std::int64_t j = std::int64_t(y) - Area.top;
  // With Area.left 5 and cx 10, x = 15 gives i = 10, one past the last column.
  if (i < 0 || j < 0 || i >= buffer->cx || j >= buffer->cy) return false;
  const int cell = buffer->Columns[i][j];
  if (cell == -1) return false;
  if (cell <= 0) return true;
  int level = 0;
  // level is meaningful only when Dimmer answers true.
  const bool dimmed = Dimmer(x, y, level);
  color = LightColor(color, cell, dimmed, level);
  return true;
}

}  // namespace kafx
