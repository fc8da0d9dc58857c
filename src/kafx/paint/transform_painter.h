#pragma once

// KaTransformPainter: draws a transform from a source surface into a target,
// running the paint protocol for it (docs/paint.md): UpdateRegions where
// the tree is stale, BeginPaint, every pixel of Covered on the target and
// in the clip exactly once, EndPaint. Target pixel (x, y) receives the
// source pixel the transform names for (x, y), put there by Composite (a
// copy unless set); a pixel without a source, or whose source lies off the
// source surface (a sprite placed at `at`: off the sprite), keeps the
// target's pixel. Threads: docs/threads.md.

#include <cstddef>
#include <memory>

#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/executor.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"
#include "kafx/transforms/transform.h"

namespace kafx {

namespace detail {
struct TransformPainterKept;
}

class KAFX_API KaTransformPainter {
 public:
  enum PATH {
    FAST,       // by what each effect offers (KaTransform::Offer), Map where it offers nothing
    PER_PIXEL,  // Map for every pixel: the reference; both paint identical images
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

  // The path of the next paints; may be switched at will.
  PATH Path;
  // The sampling of the next paints. A smooth paint first calls the
  // effect's PrepareSmooth (8 bytes a cell more for a buffered effect, made
  // once per set of cells). Palette surfaces are always painted nearest.
  SAMPLING Sampling = NEAREST;
  // Edges of smooth paints (detail/smooth_route.h has the rule): HARD, a
  // pixel painted where Map names a source, from the neighbours that exist;
  // SOFT, what the effect does not cover of a pixel shows the target, and
  // the pixels just outside its mapped area are blended too. Nearest paints
  // ignore it.
  enum EDGES { HARD, SOFT };
  EDGES Edges = HARD;

  // How a source pixel meets the target pixel it is painted on, on every
  // route and both paths (docs/paint.md, "Painting a sprite"):
  enum COMPOSITE {
    COPY,        // the source pixel replaces the target's
    COLOR_KEY,   // as COPY, except source pixels of colour Key leave the target as it is
    ALPHA_OVER,  // the source pixel blended over the target by KaBlendBlit's straight-alpha rule, scaled by Alpha
  };
  // The composite of the next paints. COLOR_KEY compares as KaBlitKeyed
  // does: Key made a pixel of the format as FromColor makes it, pixels
  // compared on their colour bits (not a 32-bit pixel's alpha byte, nor a
  // 5-5-5 word's spare bit). ALPHA_OVER: a = Div255(sa * Alpha) with sa a
  // 32-bit pixel's alpha byte (255 in the 16- and 24-bit formats), each
  // colour Div255(s a + d (255 - a)), a 32-bit target's alpha
  // Div255(255 a + da (255 - a)); 16-bit colours widened and truncated back
  // as KaBlit converts; a pixel whose a is 0 is left as it is. A palette
  // surface's indices cannot be blended: ALPHA_OVER on PALETTE_8 answers
  // false (PALETTE_BLEND). Smooth paints composite the blended pixel: over,
  // the smooth pixel (what COPY would paint) is blended over the target;
  // keyed, the neighbours of the key's colour do not count, as neighbours
  // off the sprite do not (so no fringe of the key's colour shows), and a
  // pixel none of whose neighbours counts keeps the target's.
  COMPOSITE Composite = COPY;
  DWORD Key = 0;    // COLOR_KEY: a colour 0x00BBGGRR
  int Alpha = 255;  // ALPHA_OVER: the whole paint's alpha, 0 .. 255 (else Paint answers false, BAD_ALPHA)

  explicit KaTransformPainter(PATH path = FAST);
  KaTransformPainter(const KaTransformPainter&) = delete;
  KaTransformPainter& operator=(const KaTransformPainter&) = delete;
  KaTransformPainter(KaTransformPainter&&) noexcept;
  KaTransformPainter& operator=(KaTransformPainter&&) noexcept;
  ~KaTransformPainter();

  // Drops the tables kept between paints (detail/kept_tables.h: keyed on the
  // buffers' serial numbers). Needed only after cells were rewritten in place
  // without their buffer's Rewritten.
  void Forget();

  // Bytes of tables kept now.
  std::size_t KeptBytes() const;
  // The most bytes of tables kept: 64 MiB unless set; beyond it tables go,
  // least recently used first.
  void SetKeptBudget(std::size_t bytes);

  // Paints transform from source into target (one format; sizes may
  // differ): all of its Covered region on the target. False, with nothing
  // done (not even the protocol), when a surface is empty, the formats
  // differ, they are the same surface (or their pixels share memory), or
  // the composite settings are not valid (BAD_COMPOSITE, BAD_ALPHA,
  // PALETTE_BLEND); false as well, the target partly painted and EndPaint called, when an
  // exception stopped the paint. No exception leaves it.
  [[nodiscard]] bool Paint(KaTransform& transform, const KaSurface& source, KaSurface& target);
  // The same, limited to the pixels of clip.
  [[nodiscard]] bool Paint(KaTransform& transform, const KaSurface& source, KaSurface& target, const CRect& clip);
  // The same, limited to the pixels of clip (a repaint tracker's dirty set,
  // say). Each pixel is still painted once.
  [[nodiscard]] bool Paint(KaTransform& transform, const KaSurface& source, KaSurface& target, const KaRectSet& clip);
  // Paints transform reading from sprite placed with its top-left pixel at
  // `at` in the target's coordinates: the effect's mapped point p reads
  // sprite pixel p - at; where p - at falls outside the sprite there is no
  // source and the target shows. The forms above are the placement at
  // (0, 0); refusals as there.
  [[nodiscard]] bool Paint(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& target);
  [[nodiscard]] bool Paint(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& target,
                           const CRect& clip);
  [[nodiscard]] bool Paint(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& target,
                           const KaRectSet& clip);
  // Device contexts: the surfaces they draw on, limited to target's clipping
  // rectangle (source's clipping rectangle does not limit reading). False for
  // a null device context and as above.
  [[nodiscard]] bool Paint(KaTransform& transform, HDC source, HDC target);

  // What the last paint did, pixel by pixel by route (zero after a refused
  // one), and why it answered false (Failure, FailureText) when it did.
  const KaPaintStats& LastPaint() const { return stats_; }

  // The executor the pixel work of the next paints is shared through (a
  // KaThreadPool, or the application's own; docs/threads.md); null, the
  // default, paints on the calling thread. Image and stats are the serial
  // paint's to the byte. The executor must outlive its use here.
  void SetExecutor(KaExecutor* executor) { executor_ = executor; }
  // The same, as the effects' constructors take an executor.
  void SetExecutor(KaExecutor& executor) { executor_ = &executor; }
  KaExecutor* Executor() const { return executor_; }

 private:
  bool PaintPieces(KaTransform& transform, const KaSurface& source, CPoint at, KaSurface& target,
                   const CRect* clips, int clipCount);

  KaPaintStats stats_;
  std::unique_ptr<kafx::detail::TransformPainterKept> kept_;
  std::size_t budget_ = std::size_t(64) << 20;
  KaExecutor* executor_ = nullptr;
};

}  // namespace kafx
