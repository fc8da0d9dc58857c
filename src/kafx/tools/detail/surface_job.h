#pragma once

// What every surface operation is underneath: target pixels of a rectangle
// `to`, each sampled from the source rectangle `from` (one to one when the
// sizes agree, nearest or bilinear otherwise), then composed onto the target
// (copied, copied unless keyed, blended). The public calls (blit.h, blend.h,
// stretch.h, fill.h) and the device-context forms fill in a job.
//
// The sample of target pixel (x, y), with t = x - to.left, dw = to's width
// and sw = from's width (the same down the rows):
//   nearest   source column from.left + floor((2t + 1) sw / (2 dw)), the
//             pixel whose square holds the target pixel's centre mapped back
//             (so equal sizes copy one to one);
//   bilinear  the point fx = floor(128 (2t + 1) sw / dw) - 128 in 1/256
//             pixel from from.left, i.e. the centre mapped back less half a
//             pixel: x0 = floor(fx / 256), ax = fx - 256 x0, blended by the
//             smooth paint's rule (its four weights, neighbours outside
//             `from` or the source not counted and the rest renormalised,
//             each field of the pixel in its own width, one rounding to
//             nearest, halves up). Its nearest pixel is the nearest sample.
// A target pixel whose nearest sample lies outside the source is left as it
// is, so a rectangle reaching beyond the source paints only what exists.
//
// Only target pixels inside `clip` and the target change. Source and target
// may share memory: the result is the one of reading every source pixel
// before writing any (memmove's rule).
//
// RunSurfaceJob takes the fast rows; RunSurfaceJobPlain computes every pixel
// by the rule through KaSurface's own conversions, for the tests to hold the
// fast rows against.

#include <cstdint>

#include "kafx/platform/surface.h"
#include "kafx/platform/types.h"

namespace kafx::detail {

enum class Composite {
  COPY,                 // the sample converted to the target's format
  KEY,                  // as COPY, except samples of the key's colour
  BLEND,                // straight alpha over the target
  BLEND_PREMULTIPLIED,  // premultiplied alpha over the target
};

enum class Sampling { NEAREST, BILINEAR };

struct SurfaceJob {
  const KaSurface* source = nullptr;
  CRect from;
  KaSurface* target = nullptr;
  CRect to;
  CRect clip;  // target pixels that may change (cut to the target)
  Composite composite = Composite::COPY;
  Sampling sampling = Sampling::NEAREST;
  DWORD key = 0;    // KEY: a colour 0x00BBGGRR
  int alpha = 255;  // BLEND*: the whole call's alpha, 0 .. 255
  bool opaqueSource = false;  // BLEND*: every source alpha read as 255
};

// False, with nothing changed, for a null or empty surface, a rectangle of
// negative width or height, an alpha outside 0 .. 255, or memory running out
// for a scratch row or for a copy of an overlapping source. True otherwise,
// also when nothing is left after clipping.
bool RunSurfaceJob(const SurfaceJob& job);
bool RunSurfaceJobPlain(const SurfaceJob& job);

// Every pixel of rect within clip and the target set to value (the pixel's
// own bytes, low first). False for an empty target or a negative size.
bool FillSurface(KaSurface& target, const CRect& rect, const CRect& clip, DWORD value);
bool FillSurfacePlain(KaSurface& target, const CRect& rect, const CRect& clip, DWORD value);

// x / 255 rounded to nearest for 0 <= x <= 255 * 255 (no halves occur).
inline unsigned Div255(unsigned x) {
  const unsigned t = x + 128;
  return (t + (t >> 8)) >> 8;
}

// The colour bits of a pixel value, those a colour key compares: all but a
// 32-bit pixel's alpha byte and the spare top bit of a 5-5-5 word.
DWORD KeyMask(KaSurface::FORMAT format);

}  // namespace kafx::detail
