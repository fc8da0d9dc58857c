#pragma once

// The built-in test image of the example programs: a colour gradient under a
// grid of 16-pixel cells, concentric circles round the middle, a letter F in
// the top-left quarter (so turns and mirror images can be told apart) and a
// few saturated dots. Straight lines and circles make every distortion
// plain to see. Header-only, so that each example and test builds it alike.

#include <cmath>

#include "kafx/kafx.h"

namespace kafx_examples {

constexpr DWORD Rgb(int r, int g, int b) { return DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16; }

inline void FillTestRect(KaSurface& image, const CRect& rect, DWORD color) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) image.SetColor(x, y, color);
  }
}

// Fills image with the test picture, width x height pixels in the given
// format (any format a surface can have). False when a side is below 16 or
// the surface cannot be allocated.
inline bool MakeTestImage(KaSurface& image, int width, int height, KaSurface::FORMAT format = KaSurface::RGB_32) {
  if (width < 16 || height < 16 || !image.Allocate(width, height, format)) return false;
  const int cx = width / 2;
  const int cy = height / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Mid-tone gradient: red grows to the right, green downwards, blue
      // along the other diagonal. No channel is black, so lights show too.
      const int r = 48 + 160 * x / (width - 1);
      const int g = 48 + 160 * y / (height - 1);
      const int b = 208 - 160 * (x + y) / (width + height - 2);
      DWORD color = Rgb(r, g, b);
      if (x % 16 == 0 || y % 16 == 0) color = (x % 64 == 0 || y % 64 == 0) ? Rgb(255, 255, 255) : Rgb(232, 232, 232);
      // Rings of radius 16, 32, 48, ... two pixels thick.
      const double d = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy));
      const double ring = std::fmod(d, 16.0);
      if (d > 8.0 && (ring < 1.0 || ring > 15.0)) color = Rgb(16, 16, 24);
      image.SetColor(x, y, color);
    }
  }
  // The letter F in cells of `unit` pixels: a stem of five cells, a full bar
  // on top and a shorter one in the middle.
  const int unit = height / 24 > 2 ? height / 24 : 2;
  const int left = width / 8;
  const int top = height / 8;
  const DWORD red = Rgb(200, 24, 24);
  FillTestRect(image, CRect(left, top, left + unit, top + 5 * unit), red);
  FillTestRect(image, CRect(left, top, left + 3 * unit, top + unit), red);
  FillTestRect(image, CRect(left, top + 2 * unit, left + 2 * unit, top + 3 * unit), red);
  const DWORD dots[] = {Rgb(255, 220, 0), Rgb(0, 160, 255), Rgb(0, 200, 80), Rgb(255, 0, 200)};
  const CPoint at[] = {CPoint(width * 3 / 4, height / 4), CPoint(width / 4, height * 3 / 4),
                       CPoint(width * 3 / 4, height * 3 / 4), CPoint(cx, cy)};
  for (int k = 0; k < 4; ++k) {
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        if (dx * dx + dy * dy <= 10) image.SetColor(at[k].x + dx, at[k].y + dy, dots[k]);
      }
    }
  }
  return true;
}

}  // namespace kafx_examples
