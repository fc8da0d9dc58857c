#pragma once

// KaBubble: a round lens lying on the Area. Inside a disc the content is
// pulled towards the centre, so what lies near the centre is shown enlarged;
// the rim and everything outside the disc stay in place. The map is computed
// once, in the constructor; Map is a lookup (KaBufferedTransform).
//
// The disc comes from the width W alone: centre (W / 2, W / 2) (integer
// halves), squared radius (W / 2 * W) / 2 (integer division). Only a square
// Area shows the whole disc; with a lower Area sources below it answer false,
// with a taller one the rows below the disc are identity.
//
// Lens factor m: 1 gives identity everywhere; the further from 1 (either
// side) the stronger the enlargement. Cells of an odd width that lie beyond
// the squared radius yet inside the rim are identity as well.

#include "kafx/platform/executor.h"
#include "kafx/transforms/buffered_transform.h"

namespace kafx {

struct KAFX_API KaBubble : KaBufferedTransform {
  // Creates and fills the buffer; broadcasts nothing. When the buffer cannot
  // be allocated (see CreateBuffer) every Map answers false.
  KaBubble(const CRect& area, float lensFactor);
  // The same, the cells computed by executor's tasks (interleaved chunks of
  // columns); the cells are those of the first constructor. Returns when
  // all are filled.
  KaBubble(const CRect& area, float lensFactor, KaExecutor& executor);

  // The lens factor the cells were made with (kept for the fine cells).
  float LensFactor;

 protected:
  // The cells before their rounding (smooth painting).
  bool FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const override;
};

}  // namespace kafx
