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

#include <cstdint>

#include <array>
#include <cstdint>

#include "kafx/framework/buffers.h"
#include "kafx/lighting/lighting_effect.h"

namespace kafx {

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
  // The dimmer is the effect's Dimmer(x, y, level), asked only for a pixel
  // the formula changes.
  bool Map(int x, int y, DWORD& color) const override;

  // CELLS: Buffer, from Area's top-left corner; lit by LightColor, dimmed
  // by what Dimmer answers (asked once for the whole Area).
  void Offer(KaLightingOffer& offer) const override;

  // The formula of Map for one cell, shared with painters that read the cells
  // through GetColumn: the colour to show for a pixel of colour color under
  // cell (> 0), dimmed to level percent when dimmed. A black pixel comes back
  // exactly as it came.
  static DWORD LightColor(DWORD color, int cell, bool dimmed, int level) {
    const DWORD r = color & 0xFF;
    const DWORD g = (color >> 8) & 0xFF;
    const DWORD b = (color >> 16) & 0xFF;
    const DWORD s = (r + g + b) / 2;
    if (s == 0) return color;
    const DWORD light = DWORD(cell);
    const DWORD lr = LightChannel(r, light & 0xFF, s, dimmed, level);
    const DWORD lg = LightChannel(g, (light >> 8) & 0xFF, s, dimmed, level);
    const DWORD lb = LightChannel(b, (light >> 16) & 0xFF, s, dimmed, level);
    return (lb << 16) | (lg << 8) | lr;
  }

 private:
  // Division by a pixel's half brightness s = (R + G + B) / 2 without a
  // divide instruction (ten times the cost of a multiplication, three times a
  // lit pixel). For 1 <= s <= 382 (the largest half sum) and n <= 255 * 255,
  // floor(n / s) == (n * M[s]) >> 32 with M[s] = floor(2^32 / s) + 1: M[s] * s
  // exceeds 2^32 by e, 0 < e <= s, so n * M[s] / 2^32 overshoots n / s by
  // n * e / (s * 2^32) <= n / 2^32 < 1/66000, less than the distance (at
  // least 1/s) from a fraction n / s up to the next integer. The tests check
  // every channel, light and half sum all the same.
  static constexpr int kLargestHalfSum = 382;
  static constexpr std::array<std::uint64_t, kLargestHalfSum + 1> kHalfSumReciprocals = [] {
    std::array<std::uint64_t, kLargestHalfSum + 1> m{};
    for (int s = 1; s <= kLargestHalfSum; ++s) m[s] = (std::uint64_t(1) << 32) / std::uint64_t(s) + 1;
    return m;
  }();
  static std::uint32_t DivideByHalfSum(std::uint32_t n, std::uint32_t s) {
    return std::uint32_t((std::uint64_t(n) * kHalfSumReciprocals[s]) >> 32);
  }

  // One channel of the lit colour; add and the dimmed product in 64 bits, so
  // any DimmerLevel is defined.
  static DWORD LightChannel(DWORD pixel, DWORD light, DWORD halfSum, bool dimmed, int level) {
    std::int64_t add = std::int64_t(DivideByHalfSum(light * pixel, halfSum));
    if (dimmed) add = add * level / 100;
    std::int64_t v = std::int64_t(pixel) + add;
    if (v > 255) v = 255;
    if (v < 0) v = 0;  // a negative level darkens down to 0, never into the next channel
    return DWORD(v);
  }
};

}  // namespace kafx
