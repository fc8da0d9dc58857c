#include "kafx/base/region.h"

namespace kafx {

LIST<KaRect> KaRect::Subtract(const KaRect& other) const {
  LIST<KaRect> pieces;
  if (IsRectEmpty()) return pieces;
  CRect overlap;
  if (!overlap.IntersectRect(*this, other)) {
    pieces.AddTail(*this);
    return pieces;
  }
  // The bands take the full width, so the side parts below span only the overlap's rows and no
  // corner is covered twice. (0,0,10,10) minus (2,3,5,6) gives (0,0,10,3), (0,6,10,10), (0,3,2,6)
  // and (5,3,10,6).
  if (overlap.top > top) pieces.AddTail(KaRect(left, top, right, overlap.top));
  if (overlap.bottom < bottom) pieces.AddTail(KaRect(left, overlap.bottom, right, bottom));
  if (overlap.left > left) pieces.AddTail(KaRect(left, overlap.top, overlap.left, overlap.bottom));
  if (overlap.right < right) pieces.AddTail(KaRect(overlap.right, overlap.top, right, overlap.bottom));
  return pieces;
}

bool KaRect::Intersects(const KaRect& other) const {
  CRect overlap;
  return overlap.IntersectRect(*this, other);
}

KaRegion KaRegion::operator-(const KaRect& r) const {
  KaRegion result;
  for (const KaRect& rect : *this) {
    for (const KaRect& piece : rect.Subtract(r)) result.AddTail(piece);
  }
  return result;
}

bool KaRegion::Intersects(const KaRect& r) const {
  for (const KaRect& rect : *this) {
    if (rect.Intersects(r)) return true;
  }
  return false;
}

bool KaRegion::Contains(const CPoint& p) const {
  for (const KaRect& rect : *this) {
    if (rect.PtInRect(p)) return true;
  }
  return false;
}

}  // namespace kafx
