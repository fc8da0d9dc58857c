#pragma once

// KaBufferedLightingEffect: a lighting effect whose light was computed in
// advance into Buffer, one int cell per pixel of Area (cell [i][j] for the
// surface pixel (Area.left + i, Area.top + j)):
//   -1          the pixel is outside the light: Map answers false;
//   0 (or less) the pixel is in the light but receives none: Map answers
//               true and leaves the colour as it came;
//   0x00BBGGRR  the red, green and blue amounts of light falling there.
// Deriving effects pass their rectangle to PIXEL_OP<int>, then call
// CreateBuffer (or share another effect's buffer) and write every cell.

#include "kafx/framework/buffers.h"
#include "kafx/lighting/lighting_effect.h"

struct KAFX_API KaBufferedLightingEffect : KaLightingEffect, BUFFERED_PIXEL_OP<int> {
  KaBufferedLightingEffect() = default;
  ~KaBufferedLightingEffect() override = default;

  // The lit colour, in integers only. With P a channel of the pixel, l the
  // same channel of the cell and s = (R + G + B) / 2 of the pixel:
  //   add = l * P / s, then, while DimmerOn, add = add * DimmerLevel / 100
  //   (truncated toward zero); the channel becomes P + add, held to 0..255.
  // A pixel brightens in proportion to its own hue; a black pixel (s = 0)
  // stays exactly as it came, as does any pixel under a cell of 0. A changed
  // colour has bits 24-31 zero.
  // False, colour untouched, for a cell of -1, for a pixel outside the buffer
  // (its size, not Area's) or when there is no buffer.
  bool Map(int x, int y, DWORD& color) const override;
};
