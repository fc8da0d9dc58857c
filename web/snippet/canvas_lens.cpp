// A bubble lens and a warm light over a canvas's pixels: the page copies
// its ImageData into the module's memory, calls lens_paint, and puts the
// same bytes back (docs/web.md shows the page's side).
#include <memory>

#include <emscripten/emscripten.h>

#include "kafx/kafx.h"

namespace {

// Made once, moved each frame: their tables are computed in the constructors.
std::unique_ptr<KaBubble> lens;
std::unique_ptr<KaLightBulb> light;
KaTransformPainter painter;
KaLightingPainter lighting;

}  // namespace

extern "C" {

// The effects, centred on (x, y). 1 on success.
EMSCRIPTEN_KEEPALIVE int lens_start(int x, int y) {
  lens = std::make_unique<KaBubble>(CRect(x - 60, y - 60, x + 60, y + 60), 0.5f);
  // A canvas's bytes are r, g, b, a; kafx reads such a word as blue, green,
  // red: transforms move whole words, but a light's colour (0x00BBGGRR) is
  // given with red and blue exchanged. This one shows as r 255, g 160, b 60.
  light = std::make_unique<KaLightBulb>(CPoint(x, y), 90, 80, KaColorFromRGB(60, 160, 255));
  return lens->Buffer && light->Buffer ? 1 : 0;
}

// Moves both by (dx, dy).
EMSCRIPTEN_KEEPALIVE void lens_move(int dx, int dy) {
  lens->MoveBy(dx, dy, false);
  light->MoveBy(dx, dy, false);
}

// Paints them over rgba, width x height pixels of 4 bytes, in place: the
// picture is copied once for the lens to read (a transform reads its source
// while it writes its target). 1 on success.
EMSCRIPTEN_KEEPALIVE int lens_paint(unsigned char* rgba, int width, int height) {
  KaSurface frame;
  if (!lens || !frame.Wrap(rgba, width, height, width * 4, KaSurface::RGB_32)) return 0;
  const KaSurface picture = frame.Copy();
  if (picture.IsEmpty()) return 0;
  const bool painted = painter.Paint(*lens, picture, frame);
  return painted && lighting.Paint(*light, frame) ? 1 : 0;
}

}  // extern "C"
