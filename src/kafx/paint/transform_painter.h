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
// FAST paints each effect by what it offers (KaTransform::Offer):
//   - a buffered transform (CELLS: the bubble, bends, water, z-rotation,
//     the droplet's current frame): from a row-major table of source offsets
//     kept from an earlier paint (Tabled), else from its column spans read
//     in strips of kStripWidth columns, row by row (Spanned). Elements are
//     sources when 0 <= e.x < buffer cx and 0 <= e.y < buffer cy; origin is
//     added to them;
//   - a rotation (ROW_FORMULA): its Map's arithmetic inline, row by row
//     (Rows); quarter and half turns proven to be integer mappings as block
//     copies (Copied);
//   - a list (MEMBERS): each member whose Area meets no other member's (all
//     of them in a Disjoint list) through its own offer, at any depth; the
//     pixels of members that overlap, each once, through the list's own
//     composition over the few members a grid of buckets names for each
//     point (Mapped), or, for a still list whose members are all described
//     by their offers, from a kept table of the sources that composition
//     found (Tabled). A member's answer is taken as it stands only where its
//     source lies in its own rectangle; elsewhere the list's Map decides;
//   - anything else: the spans GetColumnSpan answers, Map where it refuses.
// PER_PIXEL calls Map for every pixel and is the reference the fast path is
// checked against: both paint identical images. An offer is a promise about
// Map: a subclass that overrides Map must override Offer as well.
//
// Tables are kept in one cache per painter (detail/kept_tables.h): keyed on
// the buffer's serial number and the piece relative to the buffer's origin,
// so a moved effect keeps its table and no slot count makes the fifth effect
// slower; a table is made the second time a key is seen and the cache holds
// at most 64 MiB, least recently used going first. A transform that
// rewrites its cells in place calls its buffer's Rewritten (the z-rotation
// and the water do); one whose cells are rewritten without it must be
// forgotten with Forget before the next paint. A rotation takes no table.
//
// Before painting, the whole tree is brought up to date: a list whose member
// moved quietly, or was moved through another list, is updated first, so
// both paths always paint the current regions.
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
// false with the target partly painted. Painters can be moved (the cache
// goes with them) but not copied.

// Threads: SetExecutor hands the pixel work of the next paints to an
// executor (a KaThreadPool, or the application's own). The walk of the
// effect's tree, the protocol (UpdateRegions, BeginPaint, EndPaint), the
// effects' offers and the kept tables stay on the calling thread; the
// pieces' pixels are then painted by the executor's tasks, all the pieces
// of a paint in one batch of bands of the target's rows (each band every
// piece clipped to it, in paint order), or a piece in whole strips of
// columns, and Paint returns when all are done. The image and LastPaint are the serial
// paint's to the byte (overlapping members keep their order per pixel). With
// an executor, an effect's Map, GetColumn(Span) and Dimmer are called from
// the executor's threads at once, for different pixels: they must only read
// (all of the library's do). An exception a task meets fails the paint as
// on the calling thread.
//
// What may be shared between threads:
//   - an executor (KaThreadPool's Runs from several threads take turns);
//   - several painters, each on its own thread with its own effects and
//     target surfaces, through one executor or several;
//   - a source surface, read by several transform painters at once.
// What may not: a painter used by two threads at once; an effect or list
// painted by two paints at once (the protocol may update its regions, and
// a list's BeginPaint writes the list), or changed (MoveBy, ReCalculate,
// ShiftPhase, listeners) during a paint of it; a target surface written by
// two paints at once. These belong to one thread at a time, and pass from
// one to another only through something that synchronises (a join, a
// future, a locked queue).

#include <cstddef>
#include <memory>

#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/executor.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"
#include "kafx/transforms/transform.h"

namespace kafx::detail {
struct TransformPainterKept;
}

class KAFX_API KaTransformPainter {
 public:
  enum PATH {
    FAST,       // by what each effect offers, Map where it offers nothing
    PER_PIXEL,  // Map for every pixel: the reference
  };

  // Columns painted side by side, row by row, on the fast path. On
  // 1024 x 768 surfaces 32 and 64 ran alike, 16 and 8 up to a third slower;
  // 32 keeps the per-strip arrays small.
  static constexpr int kStripWidth = 32;

  // How a source pixel is chosen (detail/smooth_route.h has the rule):
  enum SAMPLING {
    NEAREST,  // the pixel at the point Map names: the defined behaviour
    SMOOTH,   // the bilinear blend of the four pixels around the point
              // before its rounding (MapFine), where Map names a point
  };

  // The path used by the next paints; the application may switch it at will.
  PATH Path;
  // The sampling of the next paints, NEAREST unless set. A smooth paint
  // first calls PrepareSmooth on the effect painted (a list: on its
  // members), which makes buffered effects keep their unrounded cells: 8
  // bytes a cell more, made once per set of cells. Palette surfaces are
  // always painted nearest. With an executor, smooth paints share their
  // pixels in bands of rows as nearest ones do, their tables made on the
  // calling thread.
  SAMPLING Sampling = NEAREST;
  // Edges of smooth paints: HARD (a pixel is painted where Map names a
  // source, from the neighbours that exist) or SOFT (the part of a pixel's
  // neighbours the effect does not cover shows the target, and the pixels
  // just outside its mapped area are blended too). detail/smooth_route.h
  // has the rule; nearest paints ignore it.
  enum EDGES { HARD, SOFT };
  EDGES Edges = HARD;

  explicit KaTransformPainter(PATH path = FAST);
  KaTransformPainter(const KaTransformPainter&) = delete;
  KaTransformPainter& operator=(const KaTransformPainter&) = delete;
  KaTransformPainter(KaTransformPainter&&) noexcept;
  KaTransformPainter& operator=(KaTransformPainter&&) noexcept;
  ~KaTransformPainter();

  // Drops the tables kept between paints, so that the next paint of every
  // transform reads its cells afresh.
  void Forget();

  // Bytes of tables kept now.
  std::size_t KeptBytes() const;
  // The most bytes of tables kept: 64 MiB unless set. A smaller budget keeps
  // fewer effects fast; tables beyond it go, least recently used first.
  void SetKeptBudget(std::size_t bytes);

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

  // The executor the pixel work of the next paints is shared through (a
  // KaThreadPool, or the application's own); null, the default, paints on
  // the calling thread alone, as does an executor of one thread. Everything
  // else of a paint (the protocol, the effects' offers, the kept tables)
  // stays on the calling thread, and the result, stats included, is the
  // serial paint's to the byte. The executor must outlive its use here.
  void SetExecutor(KaExecutor* executor) { executor_ = executor; }
  // The same, as the effects' constructors take an executor.
  void SetExecutor(KaExecutor& executor) { executor_ = &executor; }
  KaExecutor* Executor() const { return executor_; }

 private:
  bool PaintPieces(KaTransform& transform, const KaSurface& source, KaSurface& target,
                   const CRect* clips, int clipCount);

  KaPaintStats stats_;
  std::unique_ptr<kafx::detail::TransformPainterKept> kept_;
  std::size_t budget_ = std::size_t(64) << 20;
  KaExecutor* executor_ = nullptr;
};
