#pragma once

// KaRect and KaRegion: rectangles with set operations, and areas described as
// lists of rectangles.

#include "kafx/base/list.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

struct KaRect;
using KaRectList = LIST<KaRect>;

struct KAFX_API KaRect : CRect {
  KaRect() = default;
  KaRect(int l, int t, int r, int b) : CRect(l, t, r, b) {}
  KaRect(const CRect& r) : CRect(r) {}  // NOLINT: a KaRect is a CRect

  // Non-overlapping rectangles whose union is this rectangle minus other:
  // at most four, in the order top band, bottom band, left part, right part.
  // An empty rectangle gives an empty list; subtracting a rectangle that does
  // not overlap (for instance the empty one) gives this rectangle alone.
  LIST<KaRect> Subtract(const KaRect& other) const;

  bool Intersects(const KaRect& other) const;
};

// An area of the surface as a list of rectangles. Rectangles may overlap when
// a list of effects assembles its covered region.
struct KAFX_API KaRegion : LIST<KaRect> {
  KaRegion() = default;
  KaRegion(const LIST<KaRect>& rects) : LIST<KaRect>(rects) {}  // NOLINT

  // The region minus r, as rectangles that overlap r nowhere.
  KaRegion operator-(const KaRect& r) const;

  // True when some rectangle of the region overlaps r.
  bool Intersects(const KaRect& r) const;

  // True when some rectangle of the region holds the point.
  bool Contains(const CPoint& p) const;
};

}  // namespace kafx
