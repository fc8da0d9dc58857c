#include "kafx/tools/primitives.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kafx/tools/color_tools.h"
#include "kafx/base/detail/turn_block.h"

namespace kafx {

namespace {

using i64 = std::int64_t;
// Products of a step count and a distance reach 2^65.
using i128 = __int128;
using u128 = unsigned __int128;

// Calls visit(x, y) for the pixels of the midpoint walk from (x1, y1) to
// (x2, y2) that lie in clip, in walk order. Coordinates are 64-bit so that
// the outline's top + 1 and bottom - 1 never wrap.
//
// With `a` the major axis (da steps) and `b` the minor one (db <= da), the
// error before step k is e_k = 2db - da + 2k*db - 2m_k*da, where m_k, the
// minor steps already taken, is the one value keeping e_k within
// [2db - 2da, 2db): m_k = floor((2k*db + da) / (2da)). So the walk can start
// at the first step whose major coordinate lies in clip with exactly the
// state the full walk would have there, and stop at the last one.
template <class Visit>
void WalkLine(i64 x1, i64 y1, i64 x2, i64 y2, const CRect& clip, Visit visit) {
  const i64 dx = x2 >= x1 ? x2 - x1 : x1 - x2;
  const i64 dy = y2 >= y1 ? y2 - y1 : y1 - y2;
  const bool xMajor = dx >= dy;
  const i64 da = xMajor ? dx : dy;
  const i64 db = xMajor ? dy : dx;
  const i64 a1 = xMajor ? x1 : y1;
  const i64 b1 = xMajor ? y1 : x1;
  const i64 sa = (xMajor ? x1 > x2 : y1 > y2) ? -1 : 1;
  const i64 sb = (xMajor ? y1 > y2 : x1 > x2) ? -1 : 1;
  const i64 aLo = xMajor ? clip.left : clip.top;
  const i64 aHi = xMajor ? clip.right : clip.bottom;  // exclusive
  const i64 bLo = xMajor ? clip.top : clip.left;
  const i64 bHi = xMajor ? clip.bottom : clip.right;  // exclusive

  // Steps 0 .. da whose major coordinate a1 + sa * k lies in [aLo, aHi).
  i64 kBegin = sa > 0 ? aLo - a1 : a1 - (aHi - 1);
  i64 kEnd = sa > 0 ? aHi - a1 : a1 - aLo + 1;
  if (kBegin < 0) kBegin = 0;
  if (kEnd > da + 1) kEnd = da + 1;
  if (kBegin >= kEnd) return;

  i64 m = 0;
  if (kBegin > 0) m = static_cast<i64>((u128(2) * u128(kBegin) * u128(db) + u128(da)) / (u128(2) * u128(da)));
  // k*db - m*da lies in [-da/2, da/2), though each product may not fit 64 bits.
  const i64 rest = static_cast<i64>(i128(kBegin) * db - i128(m) * da);
  i64 e = 2 * db - da + 2 * rest;
  i64 a = a1 + sa * kBegin;
  i64 b = b1 + sb * m;
  const i64 straight = 2 * db;
  const i64 diagonal = 2 * (db - da);
  for (i64 k = kBegin; k < kEnd; ++k) {
    if (b >= bLo && b < bHi) {
      visit(static_cast<int>(xMajor ? a : b), static_cast<int>(xMajor ? b : a));
    } else if ((sb > 0 && b >= bHi) || (sb < 0 && b < bLo)) {
      return;  // the minor axis only moves further out
    }
    if (e < 0) {
      e += straight;
    } else {
      e += diagonal;
      b += sb;
    }
    a += sa;
  }
}

void Line(HDC dc, const CRect& clip, i64 x1, i64 y1, i64 x2, i64 y2, DWORD color) {
  WalkLine(x1, y1, x2, y2, clip, [&](int x, int y) { SetPixelV(dc, x, y, color); });
}

void InvertedLine(HDC dc, const CRect& clip, i64 x1, i64 y1, i64 x2, i64 y2) {
  WalkLine(x1, y1, x2, y2, clip,
           [&](int x, int y) { SetPixelV(dc, x, y, GetInvertedColor(GetPixel(dc, x, y))); });
}

// The bits of a pixel value that survive reading it as a colour and writing
// that colour back: the formats whose every value is a colour keep it whole,
// the others lose their unused top bits. Zero for the palette format, where
// a write picks the nearest entry, which need not be the index read.
DWORD RoundTripMask(KaSurface::FORMAT format) {
  switch (format) {
    case KaSurface::RGB_565: return 0xFFFF;
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS: return 0x7FFF;
    case KaSurface::RGB_24: return 0xFFFFFF;
    case KaSurface::RGB_32:
    case KaSurface::RGB_32_NO_MASKS: return 0x00FFFFFF;
    case KaSurface::PALETTE_8: return 0;
  }
  return 0;
}

// The turned copy straight on the pixel memory, for a source and a block
// that lie wholly in the surface and do not overlap: the same values the
// pixel-by-pixel copy leaves, with each value masked as its round trip
// through a colour would. Block pixel (X, Y), at (x + w - h + X, y + Y),
// takes source pixel (left + Y, bottom - 1 - X).
void TurnPixels(KaSurface& surface, const CRect& source, i64 x, i64 y, DWORD mask) {
  const int bytes = surface.BytesPerPixel();
  const std::ptrdiff_t pitch = surface.Pitch();
  const BYTE* from = surface.Row(source.bottom - 1) + std::ptrdiff_t(source.left) * bytes;
  BYTE* to = surface.Row(static_cast<int>(y)) + std::ptrdiff_t(x + source.Width64() - source.Height64()) * bytes;
  kafx::detail::TurnBlock(bytes, from, -pitch, bytes, to, pitch, source.Height(), source.Width(), mask);
}

// Takes the bulk copy when it cannot differ from the pixel-by-pixel one:
// every read and write inside clip (so none reads CLR_INVALID or is
// dropped), no write landing on a pixel still to be read, and a format
// whose values survive the trip through a colour up to a mask.
bool TurnInBulk(HDC dc, const CRect& clip, const CRect& source, i64 x, i64 y) {
  KaSurface* surface = GetDCSurface(dc);
  if (!surface || surface->IsEmpty()) return false;
  const DWORD mask = RoundTripMask(surface->Format());
  if (mask == 0) return false;
  const i64 w = source.Width64();
  const i64 h = source.Height64();
  const i64 sl = source.left, st = source.top, sr = source.right, sb = source.bottom;
  const i64 dl = x + w - h, dt = y, dr = x + w, db = y + w;  // right and bottom exclusive
  auto inside = [&](i64 l, i64 t, i64 r, i64 b) {
    return l >= clip.left && t >= clip.top && r <= clip.right && b <= clip.bottom;
  };
  if (!inside(sl, st, sr, sb) || !inside(dl, dt, dr, db)) return false;
  if (sl < dr && dl < sr && st < db && dt < sb) return false;  // overlapping
  const int bytes = surface->BytesPerPixel();
  if (bytes < 2 || bytes > 4) return false;
  TurnPixels(*surface, source, x, y, mask);
  return true;
}

}  // namespace

namespace KaPrimitives {

void DrawLine(HDC dc, unsigned x1, unsigned y1, unsigned x2, unsigned y2, DWORD color) {
  CRect clip;
  if (GetClipRect(dc, &clip)) Line(dc, clip, x1, y1, x2, y2, color);
}

void DrawInvertedLine(HDC dc, unsigned x1, unsigned y1, unsigned x2, unsigned y2) {
  CRect clip;
  if (GetClipRect(dc, &clip)) InvertedLine(dc, clip, x1, y1, x2, y2);
}

void DrawRectangle(HDC dc, unsigned left, unsigned top, unsigned right, unsigned bottom, DWORD color) {
  CRect clip;
  if (!GetClipRect(dc, &clip)) return;
  const i64 l = left, t = top, r = right, b = bottom;
  Line(dc, clip, l, t, r, t, color);
  Line(dc, clip, r, t + 1, r, b - 1, color);
  Line(dc, clip, r, b, l, b, color);
  Line(dc, clip, l, b - 1, l, t + 1, color);
}

void DrawInvertedRectangle(HDC dc, unsigned left, unsigned top, unsigned right, unsigned bottom) {
  CRect clip;
  if (!GetClipRect(dc, &clip)) return;
  const i64 l = left, t = top, r = right, b = bottom;
  InvertedLine(dc, clip, l, t, r, t);
  InvertedLine(dc, clip, r, t + 1, r, b - 1);
  InvertedLine(dc, clip, r, b, l, b);
  InvertedLine(dc, clip, l, b - 1, l, t + 1);
}

}  // namespace KaPrimitives

void RotateAndCopy90(HDC dc, const CRect& source, unsigned x, unsigned y) {
  const i64 w = source.Width64();
  const i64 h = source.Height64();
  CRect clip;
  if (w <= 0 || h <= 0 || !GetClipRect(dc, &clip)) return;
  if (TurnInBulk(dc, clip, source, x, y)) return;
  // Only copies whose destination (x + w - 1 - i, y + j) lies in clip can
  // change a pixel; the others would be ignored writes. Skipping them keeps
  // the order of the rest, and so the overlapping behaviour.
  i64 iBegin = i64(x) + w - clip.right;
  i64 iEnd = i64(x) + w - clip.left;  // exclusive
  i64 jBegin = i64(clip.top) - i64(y);
  i64 jEnd = i64(clip.bottom) - i64(y);
  if (iBegin < 0) iBegin = 0;
  if (iEnd > h) iEnd = h;
  if (jBegin < 0) jBegin = 0;
  if (jEnd > w) jEnd = w;
  for (i64 i = iBegin; i < iEnd; ++i) {
    for (i64 j = jBegin; j < jEnd; ++j) {
      const COLORREF c = GetPixel(dc, static_cast<int>(source.left + j), static_cast<int>(source.top + i));
      SetPixelV(dc, static_cast<int>(i64(x) + w - 1 - i), static_cast<int>(i64(y) + j), c);
    }
  }
}

}  // namespace kafx
