// Transforms: ask Map directly, compose in a list, paint with the painter.
#include <cstdio>

#include "kafx/kafx.h"

int main() {
  // A bubble over a 100 x 100 square: the middle is enlarged, so the pixel
  // (75, 50) shows the surface point (61, 50). Computed once, here.
  KaBubble bubble(CRect(0, 0, 100, 100), 0.5f);
  CPoint source;
  const bool lens = bubble.Map(75, 50, source) && source == CPoint(61, 50);

  // A rotation computes per pixel; a quarter turn shows content turned
  // counter-clockwise about the axis.
  KaRotation rotation(CRect(0, 0, 100, 100), 0);
  rotation.CenterAxis();  // (49.5, 49.5)
  rotation.Rotate(90);    // broadcasts code 0

  // A list composes its members in order: the bubble, then the rotation.
  KaTransformList list;
  list.Add(&bubble);
  list.Add(&rotation);

  // The painter runs the paint protocol (UpdateRegions, BeginPaint, every
  // pixel of Covered once, EndPaint), from a source surface into a target
  // of the same format. Pixels without a source keep the target's pixel.
  KaSurface scene, screen;
  if (!scene.Allocate(100, 100, KaSurface::RGB_32) || !screen.Allocate(100, 100, KaSurface::RGB_32)) return 1;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) scene.SetColor(x, y, DWORD(x * 2) | DWORD(y * 2) << 8);
  }
  KaTransformPainter painter;
  if (!painter.Paint(list, scene, screen)) return 1;
  std::printf("painted %lld pixels, %lld of them from column spans\n",
              static_cast<long long>(painter.LastPaint().Pixels()),
              static_cast<long long>(painter.LastPaint().Spanned));

  // Water and the droplet animate: ShiftPhase by the clock, IncrementPhase
  // by the application.
  KaDroplet droplet(CRect(0, 0, 100, 100));
  droplet.IncrementPhase();
  return lens && droplet.Phase == 1 && painter.LastPaint().Pixels() == 100 * 100 ? 0 : 1;
}
