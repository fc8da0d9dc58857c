#pragma once

// The integer value types every part of kafx speaks in: points, sizes and
// rectangles of surface pixels, and the fixed-width integer names.
//
// The structs carry KAFX_API although they have nothing out of line: a
// template instantiated over a hidden type is hidden too, and the vtables and
// typeinfo of PIXEL_OP<CPoint> and the framework templates built on it must be
// exported for applications deriving from them.

#include <cstdint>

#include "kafx/platform/export.h"

namespace kafx {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;

struct KAFX_API CSize {
  int cx = 0;
  int cy = 0;

  constexpr CSize() = default;
  constexpr CSize(int width, int height) : cx(width), cy(height) {}

  constexpr bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
  constexpr bool operator!=(const CSize& o) const { return !(*this == o); }
};

struct KAFX_API CPoint {
  int x = 0;
  int y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(int px, int py) : x(px), y(py) {}

  constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const CPoint& o) const { return !(*this == o); }
  constexpr CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
  constexpr CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
  CPoint& operator+=(const CPoint& o) { x += o.x; y += o.y; return *this; }
  CPoint& operator-=(const CPoint& o) { x -= o.x; y -= o.y; return *this; }
};

// A rectangle of pixels: left and top inclusive, right and bottom exclusive.
// A rectangle with right <= left or bottom <= top is empty.
struct KAFX_API CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr CRect(const CPoint& topLeft, const CSize& size)
      : left(topLeft.x), top(topLeft.y), right(Wrap(topLeft.x, size.cx)), bottom(Wrap(topLeft.y, size.cy)) {}

  // Width and height wrap instead of overflowing for rectangles spanning more
  // than 2^31 pixels; use Width64/Height64 where such rectangles must be sized.
  constexpr int Width() const { return static_cast<int>(static_cast<unsigned>(right) - static_cast<unsigned>(left)); }
  constexpr int Height() const { return static_cast<int>(static_cast<unsigned>(bottom) - static_cast<unsigned>(top)); }
  constexpr std::int64_t Width64() const { return std::int64_t(right) - left; }
  constexpr std::int64_t Height64() const { return std::int64_t(bottom) - top; }
  constexpr CSize Size() const { return CSize(Width(), Height()); }
  constexpr CPoint TopLeft() const { return CPoint(left, top); }
  constexpr CPoint BottomRight() const { return CPoint(right, bottom); }

  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool PtInRect(const CPoint& p) const {
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
  }

  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { left = top = right = bottom = 0; }
  // Coordinates wrap modulo 2^32 rather than overflow (undefined for signed
  // ints) when an offset from the caller carries them past the int range.
  void OffsetRect(int dx, int dy) {
    left = Wrap(left, dx);
    right = Wrap(right, dx);
    top = Wrap(top, dy);
    bottom = Wrap(bottom, dy);
  }

  // Sets this to the overlap of a and b; answers false (and sets the empty
  // rectangle) when they do not overlap.
  bool IntersectRect(const CRect& a, const CRect& b) {
    CRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    if (r.IsRectEmpty()) {
      SetRectEmpty();
      return false;
    }
    *this = r;
    return true;
  }

  // Sets this to the bounding rectangle of a and b, ignoring empty ones.
  bool UnionRect(const CRect& a, const CRect& b) {
    if (a.IsRectEmpty()) { *this = b.IsRectEmpty() ? CRect() : b; return !b.IsRectEmpty(); }
    if (b.IsRectEmpty()) { *this = a; return true; }
    *this = CRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                  a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
    return true;
  }

  constexpr bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  constexpr bool operator!=(const CRect& o) const { return !(*this == o); }

 private:
  static constexpr int Wrap(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
  }
};

// The platform's point-in-rectangle test.
inline bool PtInRect(const CRect* rect, const CPoint& p) { return rect->PtInRect(p); }

}  // namespace kafx
