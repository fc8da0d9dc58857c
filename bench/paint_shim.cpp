#include "paint_shim.h"

#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"

namespace kafx_bench {

// One painter of each kind for the whole run, as an application keeps them:
// their scratch storage and tables are then made once.
void PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target) {
  static KaTransformPainter painter;
  (void)painter.Paint(transform, source, target);
}

void PaintLighting(KaLightingEffect& effect, KaSurface& target) {
  static KaLightingPainter painter;
  (void)painter.Paint(effect, target);
}

}  // namespace kafx_bench
