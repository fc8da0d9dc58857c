#pragma once

// KaLightingPainter: lights a surface in place with a lighting effect,
// running the paint protocol for it (docs/paint.md): UpdateRegions where
// the tree is stale, BeginPaint, every pixel of Covered on the target and
// in the clip exactly once (lit twice it would be too bright), EndPaint.
// A pixel's colour goes through the effect and is written back, in the
// surface's format, where the effect answers another colour; on 32-bit
// surfaces the top byte (alpha) stays as it was. Threads: docs/threads.md.

#include <cstddef>
#include <memory>

#include "kafx/lighting/lighting_effect.h"
#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/executor.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"

namespace kafx {

namespace detail {
struct LightingPainterKept;
}

class KAFX_API KaLightingPainter {
 public:
  enum PATH {
    FAST,       // by what each effect offers (KaLightingEffect::Offer), Map where it offers nothing
    PER_PIXEL,  // Map for every pixel: the reference; both light identical images
  };

  // Columns lit side by side, row by row, on the fast path. On
  // 1024 x 768 surfaces 32 and 64 ran alike, 16 and 8 up to a third slower;
  // 32 keeps the per-strip arrays small.
  static constexpr int kStripWidth = 32;

  // The path of the next paints; may be switched at will.
  PATH Path;

  explicit KaLightingPainter(PATH path = FAST);
  KaLightingPainter(const KaLightingPainter&) = delete;
  KaLightingPainter& operator=(const KaLightingPainter&) = delete;
  KaLightingPainter(KaLightingPainter&&) noexcept;
  KaLightingPainter& operator=(KaLightingPainter&&) noexcept;
  ~KaLightingPainter();

  // Drops the row-major copies of cells kept between paints (keyed on the
  // buffers' serial numbers). Needed only after cells were rewritten in
  // place without their buffer's Rewritten.
  void Forget();

  // Bytes of cells kept now.
  std::size_t KeptBytes() const;
  // The most bytes of cells kept: 64 MiB unless set; beyond it tables go,
  // least recently used first.
  void SetKeptBudget(std::size_t bytes);

  // Lights target with effect: all of its Covered region on the target.
  // False, with nothing done, when target is empty; false as well, the
  // target partly lit and EndPaint called, when an exception stopped the
  // paint. No exception leaves it.
  [[nodiscard]] bool Paint(KaLightingEffect& effect, KaSurface& target);
  // The same, limited to the pixels of clip.
  [[nodiscard]] bool Paint(KaLightingEffect& effect, KaSurface& target, const CRect& clip);
  [[nodiscard]] bool Paint(KaLightingEffect& effect, KaSurface& target, const KaRectSet& clip);
  // The surface target draws on, limited to its clipping rectangle. False for
  // a null device context.
  [[nodiscard]] bool Paint(KaLightingEffect& effect, HDC target);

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
  bool PaintPieces(KaLightingEffect& effect, KaSurface& target, const CRect* clips, int clipCount);

  KaPaintStats stats_;
  std::unique_ptr<kafx::detail::LightingPainterKept> kept_;
  std::size_t budget_ = std::size_t(64) << 20;
  KaExecutor* executor_ = nullptr;
};

}  // namespace kafx
