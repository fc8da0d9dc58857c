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
// The fast path reads the cells of buffered lighting effects through
// GetColumn (a KaBufferedLightingEffect, or the members of a Disjoint list,
// nested lists included) and lights them with the effect's own integer
// formula (KaBufferedLightingEffect::LightColor), dimmed by what the member
// owning the cells answers to Dimmer; everything else goes through Map. A
// buffered effect's Dimmer is asked once per column span, so it must answer
// alike over its Area, as every effect of the library does, and a subclass
// that overrides Map is lit from its cells all the same. The per-pixel path
// calls Map for every pixel; both light identical images.
//
// On 32-bit surfaces whole rows are lit eight pixels at a time where the
// processor allows (the same integer results; see detail/light_words.h), the
// members of a list that overlap are lit together from their cells in list
// order (each pixel once, as the list's Map composes them), and the cells of
// the last sixteen lights are kept row by row between paints: a light whose
// cells are rewritten in place without a broadcast must be forgotten with
// Forget before the next paint. The dimmer of a light is then asked once per
// piece.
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

#include <memory>

#include "kafx/lighting/lighting_effect.h"
#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {
struct LightTables;
}

class KAFX_API KaLightingPainter {
 public:
  enum PATH {
    FAST,       // cells through GetColumn where the effect is buffered, Map elsewhere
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
  ~KaLightingPainter();

  // Drops the row-major copies of cells kept between paints, so that the
  // next paint of every light reads its columns afresh.
  void Forget();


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

 private:
  bool PaintPieces(KaLightingEffect& effect, KaSurface& target, const CRect* clips, int clipCount);

  KaRectSet pieces_;
  KaPaintStats stats_;
  std::unique_ptr<kafx::detail::LightTables> tables_;
};
