#pragma once

// KaTransformPainter: draws a transform, the way every application would
// otherwise write it by hand. For one transform and one frame it runs the
// paint protocol:
//   1. UpdateRegions, when AreaChanged is set;
//   2. BeginPaint;
//   3. every pixel of Covered (clipped to the target and to the clip given)
//      exactly once, even where a list's rectangles overlap: the target pixel
//      (x, y) receives the source surface's pixel at the point the transform
//      names for (x, y);
//   4. EndPaint.
// A pixel for which the transform has no source, or whose source lies
// outside the source surface, keeps the target's pixel.
//
// The fast path reads column spans through GetColumnSpan wherever the
// transform answers it (buffered transforms, the droplet, lists of members
// that do not overlap), applies the validity rule of buffered elements
// (0 <= e.x < buffer cx, 0 <= e.y < buffer cy) and adds origin; everything
// else goes through Map, pixel by pixel. It walks strips of kStripWidth
// columns row by row, so that writes run along rows. The per-pixel path calls
// Map for every pixel and is the reference the fast path is checked against:
// both paint identical images, for every transform. (A transform that
// answers GetColumnSpan is taken to answer Map from the same cells, as every
// transform of the library does: a subclass that overrides Map but keeps its
// base's spans is painted from the spans.)
//
// Source and target are surfaces of one format (any of KaSurface's); pixel
// values are copied as they are (palette indices included). They need not
// have the same size: both use surface coordinates, the target bounds what
// is written, the source what may be read. Painting a surface onto itself is
// refused, since the transform would read pixels it has already moved.
//
// Scratch storage is kept between paints: once a paint of a scene has run,
// painting it again allocates nothing (UpdateRegions of stale regions may, in
// the regions' own lists). No exception leaves a paint: should one arise (in
// a transform of the application's, or memory running out on the first
// paint), EndPaint is still called when BeginPaint was, and Paint answers
// false with the target partly painted.

#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"
#include "kafx/transforms/transform.h"

class KAFX_API KaTransformPainter {
 public:
  enum PATH {
    FAST,       // column spans where the transform answers them, Map elsewhere
    PER_PIXEL,  // Map for every pixel: the reference
  };

  // Columns painted side by side, row by row, on the fast path. On
  // 1024 x 768 surfaces 32 and 64 ran alike, 16 and 8 up to a third slower;
  // 32 keeps the per-strip arrays small.
  static constexpr int kStripWidth = 32;

  // The path used by the next paints; the application may switch it at will.
  PATH Path;

  explicit KaTransformPainter(PATH path = FAST) : Path(path) {}
  KaTransformPainter(const KaTransformPainter&) = delete;
  KaTransformPainter& operator=(const KaTransformPainter&) = delete;

  // Paints transform from source into target: all of its Covered region that
  // lies on the target. False, with nothing done (not even the protocol),
  // when either surface is empty, their formats differ, or they are the same
  // surface (or share their first pixel); false as well when an exception
  // stopped the paint.
  bool Paint(KaTransform& transform, const KaSurface& source, KaSurface& target);
  // The same, limited to the pixels of clip.
  bool Paint(KaTransform& transform, const KaSurface& source, KaSurface& target, const CRect& clip);
  // The same, limited to the pixels of clip (a repaint tracker's dirty set,
  // say). Each pixel is still painted once.
  bool Paint(KaTransform& transform, const KaSurface& source, KaSurface& target, const KaRectSet& clip);
  // Device contexts: the surfaces they draw on, limited to target's clipping
  // rectangle (source's clipping rectangle does not limit reading). False for
  // a null device context and as above.
  bool Paint(KaTransform& transform, HDC source, HDC target);

  // What the last paint did (zero after a refused one).
  const KaPaintStats& LastPaint() const { return stats_; }

 private:
  bool PaintPieces(KaTransform& transform, const KaSurface& source, KaSurface& target,
                   const CRect* clips, int clipCount);

  KaRectSet pieces_;
  KaPaintStats stats_;
};
