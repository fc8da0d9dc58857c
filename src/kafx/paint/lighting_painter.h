#pragma once

// KaLightingPainter: lights a surface in place with a lighting effect. For
// one effect and one frame it runs the paint protocol:
//   1. UpdateRegions, when AreaChanged is set;
//   2. BeginPaint;
//   3. every pixel of Covered (clipped to the target and to the clip given)
//      exactly once, even where a list's members overlap (a pixel lit twice
//      in one paint would be lit too brightly): the pixel's colour goes
//      through the effect, and where the effect answers with another colour
//      that colour is written back;
//   4. EndPaint.
//
// FAST lights each effect by what it offers (KaLightingEffect::Offer):
//   - a buffered light (CELLS): its cells lit with the effect's own integer
//     formula (KaBufferedLightingEffect::LightColor), dimmed by what its
//     Dimmer answers (asked once a piece, so it must answer alike over its
//     Area, as every effect of the library does). On 32-bit and 16-bit
//     (5-6-5, 5-5-5) surfaces from a row-major copy of the cells kept
//     between paints (Tabled), whole rows eight (32-bit) or sixteen (16-bit)
//     pixels at a time where the processor allows; otherwise from its
//     columns (Spanned);
//   - a list (MEMBERS): each member whose Area meets no other member's (all
//     of them in a Disjoint list) through its own offer, at any depth. The
//     members that overlap are lit one after the other over their whole
//     rectangles, which composes exactly as the list's Map does where they
//     only brighten (no dimmer below 0) and the format keeps every colour
//     (24 and 32 bits); otherwise their pixels go, each once, through the
//     list's composition over the members a grid of buckets names for each
//     pixel. No member limit;
//   - anything else: Map.
// The per-pixel path calls Map for every pixel; both light identical
// images. An offer is a promise about Map: a subclass that overrides Map
// must override Offer as well.
//
// Kept cells live in one cache per painter (detail/kept_tables.h), keyed on
// the buffer's serial number: a moved light keeps them, copies sharing a
// buffer share them, and there is no slot count (the cache holds at most
// 64 MiB, least recently used going first). A light whose cells are
// rewritten in place must call its buffer's Rewritten, or be forgotten with
// Forget before the next paint. The whole tree is brought up to date before
// lighting (see KaTransformPainter).
//
// Formats: the 32-bit, 24-bit and 16-bit (5-6-5 and 5-5-5) surfaces convert
// colours inline; a palette surface goes through KaSurface::ToColor and
// FromColor (the nearest palette entry). A pixel is written only when its
// colour changes.
//
// Alpha: the formula lights the colour only. On 32-bit surfaces the top byte
// of each pixel (alpha, as in an SDL ARGB8888 buffer) stays as it was; the
// 24-bit, 16-bit and palette formats have no alpha to keep.
//
// Scratch storage is kept between paints, so painting a scene again
// allocates nothing; no exception leaves a paint (see KaTransformPainter).
// Painters can be moved (the cache goes with them) but not copied.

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

#include "kafx/lighting/lighting_effect.h"
#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/executor.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {
struct LightingPainterKept;
}

class KAFX_API KaLightingPainter {
 public:
  enum PATH {
    FAST,       // by what each effect offers, Map where it offers nothing
    PER_PIXEL,  // Map for every pixel: the reference
  };

  // Columns lit side by side, row by row, on the fast path. On
  // 1024 x 768 surfaces 32 and 64 ran alike, 16 and 8 up to a third slower;
  // 32 keeps the per-strip arrays small.
  static constexpr int kStripWidth = 32;

  PATH Path;

  explicit KaLightingPainter(PATH path = FAST);
  KaLightingPainter(const KaLightingPainter&) = delete;
  KaLightingPainter& operator=(const KaLightingPainter&) = delete;
  KaLightingPainter(KaLightingPainter&&) noexcept;
  KaLightingPainter& operator=(KaLightingPainter&&) noexcept;
  ~KaLightingPainter();

  // Drops the row-major copies of cells kept between paints, so that the
  // next paint of every light reads its columns afresh.
  void Forget();

  // Bytes of cells kept now.
  std::size_t KeptBytes() const;
  // The most bytes of cells kept: 64 MiB unless set. A smaller budget keeps
  // fewer effects fast; tables beyond it go, least recently used first.
  void SetKeptBudget(std::size_t bytes);


  // Lights target with effect: all of its Covered region that lies on the
  // target. False, with nothing done, when target is empty; false as well
  // when an exception stopped the paint.
  bool Paint(KaLightingEffect& effect, KaSurface& target);
  // The same, limited to the pixels of clip.
  bool Paint(KaLightingEffect& effect, KaSurface& target, const CRect& clip);
  bool Paint(KaLightingEffect& effect, KaSurface& target, const KaRectSet& clip);
  // The surface target draws on, limited to its clipping rectangle. False for
  // a null device context.
  bool Paint(KaLightingEffect& effect, HDC target);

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
  bool PaintPieces(KaLightingEffect& effect, KaSurface& target, const CRect* clips, int clipCount);

  KaPaintStats stats_;
  std::unique_ptr<kafx::detail::LightingPainterKept> kept_;
  std::size_t budget_ = std::size_t(64) << 20;
  KaExecutor* executor_ = nullptr;
};
