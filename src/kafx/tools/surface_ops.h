#pragma once

// Moving pixels between surfaces, as a game does around its effects: copy a
// rectangle (converting the format), convert a whole surface, fill, copy with
// a colour key, blend with alpha, stretch (nearest or bilinear).
//
//   KaBlit(sprite, CRect(0, 0, 32, 32), frame, x, y);      // any format to any
//   KaBlitKeyed(sprite, whole, frame, x, y, 0x00FF00FF);   // magenta stays out
//   KaBlendBlit(sprite, whole, frame, x, y);               // 0xAARRGGBB over frame
//   KaStretchBlit(small, whole, frame, CRect(0, 0, 640, 480), KA_BILINEAR);
//
// Every call works between any two formats. Conversion, where the formats
// differ: the pixel becomes its colour (narrow channels widened by repeating
// their top bits, a palette index its palette's entry) and the colour the
// target's pixel (channels truncated, a palette target its nearest entry, as
// KaSurface::FromColor does); into a 32-bit target the alpha byte is the
// source's where it has one (RGB_32, RGB_32_NO_MASKS), else 0xFF. Formats
// laid out alike (RGB_555 and RGB_16_NO_MASKS, RGB_32 and RGB_32_NO_MASKS,
// two palette surfaces with equal palettes) copy their bytes as they are.
//
// Clipping: a source rectangle reaching beyond the source paints only the
// target pixels whose source pixel exists; whatever falls outside the target
// is dropped. Source and target may be the same surface, rectangles
// overlapping: the result is the one of reading every source pixel before
// writing any, as memmove does.
//
// Every call answers false, and changes nothing, for an empty surface or a
// rectangle of negative width or height (and as each says); true otherwise,
// also when nothing is left to paint. The answer must be looked at
// ([[nodiscard]]): a false one means the target was not touched. Nothing is printed or thrown. A call
// may allocate a scratch row or, where source and target share memory in a
// way rows cannot be ordered around, a copy of the source rectangle; when
// memory runs out it answers false with nothing changed.

#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"
#include "kafx/platform/types.h"

namespace kafx {

// Copies rectangle `from` of source to target, its top-left corner at
// (x, y), converting each pixel to the target's format.
[[nodiscard]] KAFX_API bool KaBlit(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y);

// As KaBlit, except that source pixels of the key's colour leave the target
// as it is. key is a colour 0x00BBGGRR, made a pixel of the source's format
// as FromColor makes it (a 16-bit source compares the truncated colour, a
// palette source the nearest entry's index); pixels compare on their colour
// bits only (not a 32-bit pixel's alpha byte, nor a 5-5-5 word's spare bit).
[[nodiscard]] KAFX_API bool KaBlitKeyed(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y,
                                       DWORD key);

// How a blend's source carries alpha.
enum KaAlphaForm {
  KA_STRAIGHT_ALPHA,       // colour and alpha apart, as images are stored
  KA_PREMULTIPLIED_ALPHA,  // colour already multiplied by alpha
};

// Blends rectangle `from` of source over target at (x, y), with the rule of
// SDL_BLENDMODE_BLEND, in integers. A source pixel is 0xAARRGGBB (a source
// without alpha is opaque, other formats through their colour); the call's
// alpha (0 .. 255, else false) scales every source alpha:
//   a = Div255(sa * alpha)
//   each colour channel   Div255(s * a + d * (255 - a))        straight
//                         min(255, Div255(s * alpha + d * (255 - a)))
//                                                              premultiplied
//   alpha, where the target keeps it (RGB_32, RGB_32_NO_MASKS)
//                         Div255(255 * a + da * (255 - a))
// where Div255(x) is x / 255 rounded to nearest (for these sums there are no
// halves), d and da the target pixel's channels and alpha read as a colour
// (a target without alpha counts as opaque) and the result written back as
// KaBlit converts. So a = 0 leaves a channel as it was and a = 255 gives the
// source's.
[[nodiscard]] KAFX_API bool KaBlendBlit(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y,
                                       int alpha = 255, KaAlphaForm form = KA_STRAIGHT_ALPHA);

enum KaSampling {
  KA_NEAREST,   // the source pixel under each target pixel's centre
  KA_BILINEAR,  // the four around it blended
};

// Stretches rectangle `from` of source onto rectangle `to` of target, each
// pixel converted as KaBlit converts. Target pixel (x, y), t = x - to.left,
// samples the source at from.left + (2t + 1) * from's width / (2 * to's
// width) (likewise down): nearest takes the pixel there (so equal sizes copy
// one to one); bilinear takes the point half a pixel up and left of it, in
// 1/256 pixel (rounded down), and blends its four neighbours by the smooth
// paint's rule: weights (256 - ax)(256 - ay), ax (256 - ay), (256 - ax) ay,
// ax ay; neighbours outside `from` or the source not counted and the others
// renormalised; each field of the pixel in its own width (the four bytes of
// a 32-bit pixel, alpha included; the fields of a 16-bit word); one rounding,
// to nearest, halves up. Palette sources are sampled nearest: blending
// indices means nothing.
[[nodiscard]] KAFX_API bool KaStretchBlit(const KaSurface& source, const CRect& from, KaSurface& target,
                                         const CRect& to, KaSampling sampling = KA_NEAREST);

// A new surface of its own pixels (rows back to back) in format, each pixel
// converted as KaBlit converts. A PALETTE_8 result takes palette (256
// colours 0x00BBGGRR) when given, else the source's when the source is a
// palette surface; with neither there is no palette to convert into and the
// answer is false. result may be source itself; on failure it is left as it
// was.
[[nodiscard]] KAFX_API bool KaConvertSurface(const KaSurface& source, KaSurface::FORMAT format,
                                            KaSurface& result, const DWORD* palette = nullptr);

// Sets every pixel of rect (clipped to the target) to a colour 0x00BBGGRR,
// written as SetColor writes it (a 32-bit pixel's alpha byte 0).
[[nodiscard]] KAFX_API bool KaFillRect(KaSurface& target, const CRect& rect, DWORD color);
// The same with a pixel value of the target's format (0xFF000000 is opaque
// black in RGB_32); the pixel's own bytes of value are written.
[[nodiscard]] KAFX_API bool KaFillRectValue(KaSurface& target, const CRect& rect, DWORD value);

}  // namespace kafx
