// Lighting: a bulb, a copy sharing its light, a list, the dimmer.
#include <cstdio>

#include "kafx/kafx.h"

int main() {
  // A white bulb of radius 4 at (100, 100): its Area is (96, 96, 104, 104).
  KaLightBulb bulb(CPoint(100, 100), 4, 100, 0x00FFFFFF);

  // Map takes a pixel's colour and gives the lit one. A channel gains
  // light * channel / ((R + G + B) / 2): grey 0x404040 at the centre gains
  // 255 * 64 / 96 = 170 in each channel.
  DWORD color = 0x00404040;
  const bool lit = bulb.Map(100, 100, color) && color == 0x00EAEAEA;

  // The dimmer keeps DimmerLevel percent of what the light adds.
  bulb.DimmerOn = true;
  bulb.DimmerLevel = 50;
  DWORD dimmed = 0x00404040;
  bulb.Map(100, 100, dimmed);  // gains 85: 0x959595
  bulb.DimmerOn = false;

  // A copy at another top-left corner shares the buffer.
  KaLightBulb twin(CPoint(10, 20), bulb);

  // Lists light a pixel through every member containing it, in order.
  KaLightingEffectList lights;
  lights.Add(&bulb);
  lights.Add(&twin);

  KaSurface screen;
  if (!screen.Allocate(120, 120, KaSurface::RGB_32)) return 1;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 120; ++x) screen.SetColor(x, y, 0x00404040);
  }
  KaLightingPainter painter;  // in place, each pixel of Covered once
  if (!painter.Paint(lights, screen)) return 1;

  std::printf("centre 0x%06X, dimmed 0x%06X, twin's centre 0x%06X\n", unsigned(color), unsigned(dimmed),
              unsigned(screen.GetColor(14, 24)));
  return lit && dimmed == 0x00959595 && screen.GetColor(14, 24) == 0x00EAEAEA ? 0 : 1;
}
