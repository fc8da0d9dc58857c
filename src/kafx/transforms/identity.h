#pragma once

// KaIdentity: shows every pixel unchanged, inside or outside its Area.

#include "kafx/transforms/transform.h"

namespace kafx {

struct KAFX_API KaIdentity : KaTransform {
  explicit KaIdentity(const CRect& area);
  KaIdentity();

  bool Map(int x, int y, CPoint& source) const override;
};

}  // namespace kafx
