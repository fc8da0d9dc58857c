#include "kafx/lighting/lighting_effect.h"

namespace kafx {

bool KaLightingEffect::Dimmer(int x, int y, int& level) const {
  (void)x;
  (void)y;
  if (!DimmerOn) return false;
  level = DimmerLevel;
  return true;
}

}  // namespace kafx
