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

#include "kafx/framework/pixel_op.h"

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
};
