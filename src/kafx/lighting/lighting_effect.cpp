/*
 * The default dimmer answer depends on two members, not position.
 */
#include "kafx/lighting/lighting_effect.h"

bool KaLightingEffect::Dimmer(int x, int y, int& level) const {
  (void)x;
  (void)y;
  if (!DimmerOn) return false;
  level = DimmerLevel;
  return true;
}
