#pragma once

// kafx painting as the cases time it: a transform painted from a source
// surface into a target surface of the same size and format, and a lighting
// effect painted in place. Both surfaces are RGB_32 with the effect's Area in
// surface coordinates.

#include "kafx/lighting/lighting_effect.h"
#include "kafx/platform/surface.h"
#include "kafx/transforms/transform.h"

namespace kafx_bench {

void PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target);
void PaintLighting(KaLightingEffect& effect, KaSurface& target);

}  // namespace kafx_bench
