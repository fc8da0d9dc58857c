#pragma once

// KaLightBulb: a circular light of one colour, brightest at its centre and
// fading as 1 - (d / Radius)^2 to nothing at the rim. The light is computed
// once, by the first constructor, into the buffer; painting is a lookup and
// the integer colour formula of KaBufferedLightingEffect. Copies made with
// the second constructor share that buffer.

#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/platform/executor.h"

namespace kafx {

struct KAFX_API KaLightBulb : KaBufferedLightingEffect {
  // Radius of the lit disc in pixels.
  int Radius;
  // Strength in percent: at the centre each channel of the light is Intensity
  // percent of Color's channel. Meant to be 0 to 100; outside that range a
  // channel keeps only the low 8 bits of its value (nothing spills into the
  // next channel).
  int Intensity;
  // Colour of the light, 0x00BBGGRR.
  DWORD Color;
  // The three members describe the buffer as it was computed; changing them
  // afterwards does not recompute it.

  // A bulb centred on center: Area = (center.x - radius, center.y - radius,
  // center.x + radius, center.y + radius), so the disc's right column and
  // bottom row fall just outside Area. Radius 0 or less gives an empty Area at
  // center and no light, as does a square that does not fit the 32-bit
  // coordinate range. When the cells cannot be allocated, Buffer stays null
  // and the bulb lights nothing. Broadcasts nothing.
  KaLightBulb(const CPoint& center, int radius, int intensity, DWORD color);
  // The same light, its cells computed by executor's tasks; returns when all
  // are filled.
  KaLightBulb(const CPoint& center, int radius, int intensity, DWORD color, KaExecutor& executor);

  // A bulb like other whose Area has its top-left corner (not its centre) at
  // topLeft and other's size. It shares other's buffer and computes nothing;
  // either bulb may be destroyed first. Area's right and bottom stop at the
  // largest coordinate, beyond which no pixel can be asked for anyway.
  KaLightBulb(const CPoint& topLeft, const KaLightBulb& other);

  ~KaLightBulb() override = default;

 private:
  // Fills the columns begin to end - 1 of Buffer; each cell depends on its
  // own position only.
  void FillColumns(int begin, int end);
};

}  // namespace kafx
