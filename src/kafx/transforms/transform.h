#pragma once

// KaTransform: the interface of every geometric effect. For a destination
// pixel (x, y) of the surface, Map tells which surface point the painter must
// show there. BeginPaint and EndPaint bracket the Map calls of one frame.
//
// Paint protocol, per transform and frame:
//   1. if AreaChanged, call UpdateRegions;
//   2. BeginPaint();
//   3. for each pixel of Covered: read a column span through GetColumn where
//      it answers true (an element is a source when 0 <= x < buffer cx and
//      0 <= y < buffer cy; add origin to it), else call Map;
//   4. EndPaint().

#include <cstdint>

#include "kafx/framework/paint_offer.h"
#include "kafx/framework/pixel_op.h"

namespace kafx {

struct KaTransform;
using KaTransformOffer = KaPaintOffer<CPoint, KaTransform>;

// A source point before it was rounded to a pixel, for smooth painting: x
// and y in 1/256 pixel (24.8 fixed point, rounded to nearest, halves away
// from zero) in surface coordinates, and Box, the rectangle the answer's
// neighbours may be read from (the rectangle the effect's sources stay in).
struct KaFinePoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  KaRect Box;
};

struct KAFX_API KaTransform : virtual PIXEL_OP<CPoint> {
  ~KaTransform() override = default;

  // Prepare for and finish a series of Map calls. Only lists use them.
  virtual void BeginPaint() {}
  virtual void EndPaint() {}

  // A further per-pixel query with one 32-bit out-value. No transform of the
  // library answers it: always false, value untouched.
  virtual bool Probe(int x, int y, int& value) const {
    (void)x; (void)y; (void)value;
    return false;
  }

  // True: the pixel (x, y) shows the surface point written to source, in
  // surface coordinates. False: no source; source may have been overwritten
  // and must not be used. Changes no state; any point may be asked.
  virtual bool Map(int x, int y, CPoint& source) const = 0;

  // What a painter may use instead of Map (framework/paint_offer.h). Here:
  // SPANS, the column spans GetColumnSpan answers (none, unless a subclass
  // answers them). Subclasses inherit their base's offer; one that answers
  // Map otherwise than its base must answer Offer too.
  virtual void Offer(KaTransformOffer& offer) const { offer.Kind = KaTransformOffer::SPANS; }

  // Smooth sampling. MapFine answers where Map answers (true exactly when
  // Map is true) with the point Map rounded, taken before its rounding.
  // Here: Map's point itself, with no limit on its neighbours but the
  // source surface's, so every transform can be painted smooth and one
  // whose points are whole pixels paints as it does nearest.
  virtual bool MapFine(int x, int y, KaFinePoint& source) const;
  // Soft edges: for a pixel Map answers false for, the point before
  // rounding when the effect computed one there (its rounding fell outside
  // what it may name), so that a painter can blend the part of its
  // neighbours that lies in Box with the target. Here: false.
  virtual bool MapEdge(int x, int y, KaFinePoint& source) const {
    (void)x, (void)y, (void)source;
    return false;
  }
  // Makes what MapFine needs (a buffered effect's unrounded cells); a
  // smooth paint calls it on every effect painted before BeginPaint. False
  // when it could not (memory): MapFine then answers from the rounded
  // points. Here: nothing to make.
  virtual bool PrepareSmooth() { return true; }
};

// 24.8 fixed point of v, rounded to nearest, halves away from zero.
KAFX_API std::int64_t KaFineOf(double v);

}  // namespace kafx
