#pragma once

// KaLightingEffect: the interface of every lighting effect. For a surface
// pixel it takes the colour the pixel has and gives back the lit colour
// (Map), and tells whether a dimmer applies there (Dimmer). BeginPaint and
// EndPaint bracket the Map calls of one frame.
//
// Colours are DWORDs laid out 0x00BBGGRR: red in bits 0-7, green 8-15, blue
// 16-23.
//
// Paint protocol, per effect and frame:
//   1. if AreaChanged, call UpdateRegions;
//   2. BeginPaint();
//   3. for each pixel of Covered to repaint: take its colour, call Map, and
//      where Map answers true show the colour it gave back;
//   4. EndPaint().
// Dimmer may be asked for any pixel at any time.

#include "kafx/framework/paint_offer.h"
#include "kafx/framework/pixel_op.h"

namespace kafx {

struct KaLightingEffect;
using KaLightingOffer = KaPaintOffer<int, KaLightingEffect>;

struct KAFX_API KaLightingEffect : virtual PIXEL_OP<int> {
  // The light is dimmed to DimmerLevel percent. The application assigns both
  // members directly; nothing in the library sets them after construction.
  bool DimmerOn = false;
  // Percent of the light that is kept while DimmerOn: 100 keeps it all, 50
  // halves what the light adds, 0 removes it. Above 100 the light is
  // strengthened (channels still stop at 255); below 0 it darkens, each
  // channel stopping at 0. Starts at 100, so switching the dimmer on without
  // choosing a level changes nothing.
  int DimmerLevel = 100;

  ~KaLightingEffect() override = default;

  // Prepare for and finish a series of Map calls. Only lists use them.
  virtual void BeginPaint() {}
  virtual void EndPaint() {}

  // color comes in as the colour of surface pixel (x, y). True: the pixel is
  // in the effect's light and color goes out as the colour to show (possibly
  // the same). False: the effect does not touch the pixel; color is left
  // unchanged. Changes no state; any point may be asked.
  virtual bool Map(int x, int y, DWORD& color) const = 0;

  // True with level = DimmerLevel while DimmerOn, wherever (x, y) is; false
  // with level untouched otherwise. Lists answer per pixel.
  virtual bool Dimmer(int x, int y, int& level) const;

  // What a painter may use instead of Map (framework/paint_offer.h). Here:
  // MAP_ONLY (the meaning of a lighting effect's column cells is the
  // buffered effect's business). Subclasses inherit their base's offer; one
  // that answers Map otherwise than its base must answer Offer too.
  virtual void Offer(KaLightingOffer& offer) const { offer.Kind = KaLightingOffer::MAP_ONLY; }
};

}  // namespace kafx
