#pragma once

// A kafx rotation as the pixman transform from destination to source that
// cases 2 and 15 hand pixman: about the axis, which pixman sees at pixel
// centres, half a pixel further on.

#include <pixman.h>

#include "kafx/transforms/rotation.h"

namespace kafx_bench {

inline pixman_transform_t PixmanRotation(const KaRotation& r) {
  pixman_f_transform_t f;
  pixman_f_transform_init_translate(&f, -(r.AxisX + 0.5), -(r.AxisY + 0.5));
  pixman_f_transform_rotate(&f, nullptr, r.CosAngle, r.SinAngle);
  pixman_f_transform_translate(&f, nullptr, r.AxisX + 0.5, r.AxisY + 0.5);
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  return t;
}

}  // namespace kafx_bench
