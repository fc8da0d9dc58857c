#include "kafx/transforms/identity.h"

namespace kafx {

KaIdentity::KaIdentity(const CRect& area) : PIXEL_OP<CPoint>(area) {}

KaIdentity::KaIdentity() : PIXEL_OP<CPoint>(CRect()) {}

bool KaIdentity::Map(int x, int y, CPoint& source) const {
  source = CPoint(x, y);
  return true;
}

}  // namespace kafx
