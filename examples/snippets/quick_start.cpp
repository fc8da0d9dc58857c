// Quick start: an effect over a rectangle of a picture, painted each frame.
#include "kafx/kafx.h"

int main() {
  // The picture (here a gradient) and the frame shown, both 32-bit.
  KaSurface picture, frame;
  picture.Allocate(320, 240, KaSurface::RGB_32);
  frame.Allocate(320, 240, KaSurface::RGB_32);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) picture.SetColor(x, y, DWORD(x * 255 / 319) | DWORD(y * 255 / 239) << 8);
  }

  // A bubble lens and a light bulb. Both compute their tables once, here.
  KaBubble lens(CRect(100, 60, 220, 180), 0.5f);
  KaLightBulb light(CPoint(160, 120), 80, 100, 0x00FFFFFF);

  KaTransformPainter painter;
  KaLightingPainter lighting;
  for (int tick = 0; tick < 3; ++tick) {
    // Between frames: move the effects (they announce it to listeners).
    lens.MoveBy(10, 0, false);
    light.MoveBy(10, 0, false);

    // Each frame: the picture, the lens painted from it, then the light.
    if (!KaBlit(picture, CRect(0, 0, 320, 240), frame, 0, 0) || !painter.Paint(lens, picture, frame) ||
        !lighting.Paint(light, frame)) {
      return 1;
    }
  }
  return painter.LastPaint().Pixels() == 120 * 120 ? 0 : 1;
}
