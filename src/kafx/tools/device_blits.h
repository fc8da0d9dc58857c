#pragma once

// The other platform's bulk drawing calls on device contexts, over the
// surface operations (surface_ops.h): BitBlt, StretchBlt, TransparentBlt
// and AlphaBlend, so that a program written for it finds what it drew its
// frames with.
//
//   BitBlt(screen, 0, 0, 640, 480, backdrop, 0, 0, SRCCOPY);
//   TransparentBlt(screen, x, y, 32, 32, sprites, 64, 0, 32, 32, 0x00FF00FF);
//   BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
//   AlphaBlend(screen, x, y, 32, 32, glass, 0, 0, 32, 32, blend);
//
// Pixels convert between the device contexts' formats as KaBlit converts
// them. Only the target's clipping rectangle limits what changes (the
// source's does not limit reading); a source rectangle reaching beyond the
// source paints only what exists. Where the sizes differ the source
// rectangle is stretched onto the target's, sampled as the target's
// stretching mode says (SetStretchBltMode: HALFTONE bilinear, the others
// nearest). Each answers FALSE, with nothing drawn, for a null device
// context, a negative width or height (the other platform mirrors; this
// layer does not), a rectangle past the int range, an operation it does not
// have, and as the surface operations do. The answer must be looked at
// ([[nodiscard]]), as the surface operations' must.

#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

// Raster operations of BitBlt and StretchBlt: the source copied, or the
// target filled black or white. Others answer FALSE.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

[[nodiscard]] KAFX_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);

[[nodiscard]] KAFX_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                                      int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);

// Source pixels of colour crTransparent (0x00BBGGRR, compared as
// KaBlitKeyed compares) leave the target as it is; stretched nearest.
[[nodiscard]] KAFX_API BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                                          int xSrc, int ySrc, int wSrc, int hSrc, UINT crTransparent);

// How AlphaBlend blends.
struct BLENDFUNCTION {
  BYTE BlendOp;              // AC_SRC_OVER, the only one
  BYTE BlendFlags;           // 0
  BYTE SourceConstantAlpha;  // the whole call's alpha
  BYTE AlphaFormat;          // AC_SRC_ALPHA: the source's own alpha counts
};
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

// The source over the target, as the other platform blends: with
// AC_SRC_ALPHA the source is premultiplied 0xAARRGGBB (KaBlendBlit's
// KA_PREMULTIPLIED_ALPHA rule with SourceConstantAlpha as the call's
// alpha); without it the source counts as opaque and SourceConstantAlpha
// alone mixes it in. Stretched nearest. FALSE for another BlendOp or
// nonzero BlendFlags.
[[nodiscard]] KAFX_API BOOL AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                                      int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION ftn);

}  // namespace kafx
