#pragma once

// KaBufferedTransform: a transform whose answer for every pixel of its Area
// was computed in advance into Buffer. The element at [i][j] (i = x -
// Area.left, j = y - Area.top) is the source for (x, y), relative to Area's
// top-left corner; it counts as a source only when 0 <= x < cx and
// 0 <= y < cy of the buffer. Deriving effects pass their rectangle to
// PIXEL_OP<CPoint>, then call CreateBuffer (or share a buffer) and fill it.

#include "kafx/framework/buffers.h"
#include "kafx/transforms/transform.h"

struct KAFX_API KaBufferedTransform : KaTransform, BUFFERED_PIXEL_OP<CPoint> {
  KaBufferedTransform() = default;
  ~KaBufferedTransform() override = default;

  // Lookup: false outside the buffer (its size, not Area's), for an element
  // that is no source, or when there is no buffer.
  bool Map(int x, int y, CPoint& source) const override;

  // CELLS: Buffer, from Area's top-left corner.
  void Offer(KaTransformOffer& offer) const override;

  // That lookup in buffer for a transform over area; shared with the droplet,
  // whose buffers belong to its frames.
  static bool Lookup(const PIXEL_OP_BUFFER<CPoint>* buffer, const KaRect& area, int x, int y, CPoint& source);
};
