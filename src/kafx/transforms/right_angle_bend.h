#pragma once

// Right-angle bends: the Area's content wrapped a quarter turn around one
// corner. Seen from a pivot just outside that corner, the direction of a
// destination pixel selects one source coordinate and its distance from the
// pivot the other. KaRightAngleBendX takes the source column from the
// direction and the row from the distance; KaRightAngleBendY the other way
// round. The map is computed once; the sharing constructors place an
// existing bend over another rectangle at no cost, both holding one buffer.
// Sources beyond the Area (the far side, where the distance exceeds it)
// answer false. Nothing here broadcasts.

#include <cstdint>

#include "kafx/platform/executor.h"
#include "kafx/transforms/buffered_transform.h"

namespace kafx {

struct KAFX_API KaRightAngleBend : KaBufferedTransform {
  // The corner wrapped around, with its pivot relative to Area's top-left
  // corner (W, H: Area's width and height). Any other value gives a map in
  // which every cell holds (0, 0): every pixel shows the Area's top-left one.
  enum ROTATION_AXIS : std::int32_t {
    TOP_LEFT = 0,      // pivot (-1, -1)
    BOTTOM_LEFT = 1,   // pivot (-1, H)
    TOP_RIGHT = 2,     // pivot (W, -1)
    BOTTOM_RIGHT = 3,  // pivot (W, H)
  };

  ROTATION_AXIS Axis;

 protected:
  // For the variants: the first stores axis, the second leaves Axis to the
  // deriving constructor. The area goes to PIXEL_OP<CPoint>, which only the
  // most-derived class constructs.
  KaRightAngleBend(const CRect& area, ROTATION_AXIS axis);
  KaRightAngleBend();
};

struct KAFX_API KaRightAngleBendX : KaRightAngleBend {
  // Creates and fills the buffer. When it cannot be allocated (see
  // CreateBuffer) every Map answers false.
  KaRightAngleBendX(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis);
  // The same cells, computed by executor's tasks; returns when all are filled.
  KaRightAngleBendX(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis, KaExecutor& executor);
  // Shares other's buffer and axis over area; computes nothing. The buffer
  // keeps other's size: a larger area answers false beyond it.
  KaRightAngleBendX(const CRect& area, const KaRightAngleBendX& other);

 protected:
  // The cells before their rounding (smooth painting).
  bool FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const override;
};

struct KAFX_API KaRightAngleBendY : KaRightAngleBend {
  KaRightAngleBendY(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis);
  KaRightAngleBendY(const CRect& area, KaRightAngleBend::ROTATION_AXIS axis, KaExecutor& executor);
  KaRightAngleBendY(const CRect& area, const KaRightAngleBendY& other);

 protected:
  // The cells before their rounding (smooth painting).
  bool FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const override;
};

}  // namespace kafx
