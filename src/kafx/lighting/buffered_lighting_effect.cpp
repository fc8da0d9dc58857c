#include "kafx/lighting/buffered_lighting_effect.h"

#include <cstdint>

namespace {

// One channel of the lit colour; add and the dimmed product in 64 bits, so
// any DimmerLevel is defined.
DWORD LightChannel(DWORD pixel, DWORD light, DWORD half_sum, bool dimmed, int level) {
  std::int64_t add = std::int64_t(light * pixel / half_sum);
  if (dimmed) add = add * level / 100;
  std::int64_t v = std::int64_t(pixel) + add;
  if (v > 255) v = 255;
  if (v < 0) v = 0;  // a negative level darkens down to 0, never into the next channel
  return DWORD(v);
}

}  // namespace

bool KaBufferedLightingEffect::Map(int x, int y, DWORD& color) const {
  const PIXEL_OP_BUFFER<int>* buffer = Buffer.get();
  if (!buffer) return false;
  // 64-bit differences: a point far from Area must not overflow.
  const std::int64_t i = std::int64_t(x) - Area.left;
  const std::int64_t j = std::int64_t(y) - Area.top;
  if (i < 0 || j < 0 || i >= buffer->cx || j >= buffer->cy) return false;
  const int cell = buffer->Columns[i][j];
  if (cell == -1) return false;
  if (cell <= 0) return true;

  const DWORD r = color & 0xFF;
  const DWORD g = (color >> 8) & 0xFF;
  const DWORD b = (color >> 16) & 0xFF;
  const DWORD s = (r + g + b) / 2;
  if (s == 0) return true;

  const DWORD light = DWORD(cell);
  const DWORD lr = LightChannel(r, light & 0xFF, s, DimmerOn, DimmerLevel);
  const DWORD lg = LightChannel(g, (light >> 8) & 0xFF, s, DimmerOn, DimmerLevel);
  const DWORD lb = LightChannel(b, (light >> 16) & 0xFF, s, DimmerOn, DimmerLevel);
  color = (lb << 16) | (lg << 8) | lr;
  return true;
}
