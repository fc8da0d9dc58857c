#include "paint_shim.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "row_map.h"
#include "rotation_rows.h"
#include "kafx/framework/op_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/rotation.h"

namespace kafx_bench {

// One painter of each kind for the whole run, as an application keeps them:
// their scratch storage is then made once.
void PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target) {
  static KaTransformPainter painter;
  static kafx::detail::RowMap rowMap;
  const bool staged = getenv("KAFX_STAGED") != nullptr;
  if (staged && !dynamic_cast<PIXEL_OP_LIST<CPoint>*>(&transform) && transform.Covered.GetCount() == 1) {
    if (transform.AreaChanged) transform.UpdateRegions();
    CRect piece;
    piece.IntersectRect(transform.Covered.GetHead(), CRect(0, 0, target.Width(), target.Height()));
    if (const auto* rotation = dynamic_cast<const KaRotation*>(&transform)) {
      kafx::detail::RotationRows rows(*rotation, piece);
      const std::ptrdiff_t sourcePitch = source.Pitch() / 4;
      const std::uint32_t* from = reinterpret_cast<const std::uint32_t*>(source.Bits());
      static const int strip = getenv("KAFX_STRIP") ? atoi(getenv("KAFX_STRIP")) : 1 << 30;
      for (int x0 = piece.left; x0 < piece.right; x0 += std::min(strip, piece.right - x0)) {
        const int x1 = x0 + std::min(strip, piece.right - x0);
        for (int y = piece.top; y < piece.bottom; ++y) {
          std::uint32_t* row = reinterpret_cast<std::uint32_t*>(target.Row(y));
          rows.Row32(y, x0, x1, CRect(0, 0, source.Width(), source.Height()), from, sourcePitch, row);
        }
      }
      return;
    }
    if (rowMap.Paint<4>(transform, source.Bits(), source.Pitch(), source.Width(), source.Height(), target.Bits(),
                        target.Pitch(), piece)) {
      return;
    }
  }
  painter.Paint(transform, source, target);
}

void PaintLighting(KaLightingEffect& effect, KaSurface& target) {
  static KaLightingPainter painter;
  painter.Paint(effect, target);
}

}  // namespace kafx_bench
