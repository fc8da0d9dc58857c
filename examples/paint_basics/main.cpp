// Painting: a scene drawn through the library's painters, frame by frame.
// A bubble lens and a droplet distort a picture, a light bulb shines on the
// result, and a repaint tracker tells which rectangles each frame must redraw.

#include <cstdio>

#include "kafx/kafx.h"

namespace {

// A picture that shows distortion: a grid over two gradients.
void DrawPicture(KaSurface& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const bool grid = x % 16 == 0 || y % 16 == 0;
      const DWORD color = grid ? 0x00FFFFFF : DWORD(x * 255 / picture.Width()) | DWORD(y * 255 / picture.Height()) << 16;
      picture.SetColor(x, y, color);
    }
  }
}

// A checksum of a surface's pixels, to compare two paints.
DWORD Checksum(const KaSurface& s) {
  DWORD sum = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) sum = sum * 31 + s.GetValue(x, y);
  }
  return sum;
}

}  // namespace

int main() {
  // The picture is the source; the screen is what the application shows.
  // Both are 16-bit 5-6-5 surfaces here; 32-bit ones work the same way.
  KaSurface picture, screen;
  if (!picture.Allocate(320, 240, KaSurface::RGB_565) || !screen.Allocate(320, 240, KaSurface::RGB_565)) return 1;
  DrawPicture(picture);

  // The effects, and a list that paints the two transforms as one.
  KaBubble bubble(CRect(20, 20, 120, 120), 0.5f);
  KaDroplet droplet(CRect(180, 60, 280, 160));
  KaTransformList lenses;
  lenses.Add(&bubble);
  lenses.Add(&droplet);
  KaLightBulb bulb(CPoint(160, 180), 50, 80, 0x0060C0FF);

  KaTransformPainter painter;
  KaLightingPainter lighter;
  KaRepaintTracker tracker;
  tracker.Track(lenses);
  tracker.Track(bulb);

  for (int frame = 0; frame < 4; ++frame) {
    // Between frames the application moves and animates its effects; each
    // change is announced, and the tracker hears it.
    if (frame > 0) {
      bubble.MoveBy(15, 10, false);
      droplet.IncrementPhase();
      bulb.MoveBy(-20, 0, false);
    }

    // Only what changed is redrawn: restore the picture there, then paint
    // the transforms and light the result, each pixel once.
    const KaRectSet& dirty = tracker.TakeDirty();
    for (const CRect& r : dirty) {
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          if (screen.Contains(x, y)) screen.SetValue(x, y, picture.GetValue(x, y));
        }
      }
    }
    if (!painter.Paint(lenses, picture, screen, dirty) || !lighter.Paint(bulb, screen, dirty)) {
      std::printf("frame %d: %s\n", frame, painter.LastPaint().Failure ? painter.LastPaint().FailureText()
                                                                       : lighter.LastPaint().FailureText());
      return 1;
    }
    const KaPaintStats lensWork = painter.LastPaint();

    std::printf("frame %d: %d dirty rectangles, %lld pixels; lenses %lld from spans or kept tables, %lld by Map; %lld lit\n", frame,
                dirty.Count(), static_cast<long long>(dirty.PixelCount()), static_cast<long long>(lensWork.Spanned + lensWork.Tabled),
                static_cast<long long>(lensWork.Mapped), static_cast<long long>(lighter.LastPaint().Pixels()));
  }

  // The fast path and the per-pixel reference paint the same image.
  KaSurface fast, reference;
  if (!fast.Allocate(320, 240, KaSurface::RGB_565) || !reference.Allocate(320, 240, KaSurface::RGB_565)) return 1;
  KaTransformPainter perPixel(KaTransformPainter::PER_PIXEL);
  if (!painter.Paint(lenses, picture, fast) || !perPixel.Paint(lenses, picture, reference)) return 1;
  const bool same = Checksum(fast) == Checksum(reference);
  std::printf("fast path %s the per-pixel path\n", same ? "equals" : "DIFFERS FROM");
  return same ? 0 : 1;
}
