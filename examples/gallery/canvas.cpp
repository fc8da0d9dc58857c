#include "canvas.h"

#include <cmath>
#include <cstring>

bool CopySurface(const KaSurface& from, KaSurface& to) {
  if (from.IsEmpty() || !to.Allocate(from.Width(), from.Height(), from.Format())) return false;
  const std::size_t rowBytes = std::size_t(from.Width()) * from.BytesPerPixel();
  for (int y = 0; y < from.Height(); ++y) std::memcpy(to.Row(y), from.Row(y), rowBytes);
  return true;
}

void FillRect(KaSurface& surface, const CRect& rect, DWORD color) {
  CRect clip;
  if (!clip.IntersectRect(rect, CRect(0, 0, surface.Width(), surface.Height()))) return;
  const DWORD value = surface.FromColor(color);
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) surface.SetValue(x, y, value);
  }
}

void Blit(const KaSurface& from, KaSurface& to, int x, int y) {
  for (int j = 0; j < from.Height(); ++j) {
    for (int i = 0; i < from.Width(); ++i) to.SetColor(x + i, y + j, from.GetColor(i, j));
  }
}

namespace {

constexpr DWORD Rgb(int r, int g, int b) { return DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16; }

// The letter F drawn in cells of `unit` pixels from (left, top): a stem of
// five cells, a full bar on top and a shorter one in the middle.
void DrawLetterF(KaSurface& image, int left, int top, int unit, DWORD color) {
  FillRect(image, CRect(left, top, left + unit, top + 5 * unit), color);
  FillRect(image, CRect(left, top, left + 3 * unit, top + unit), color);
  FillRect(image, CRect(left, top + 2 * unit, left + 2 * unit, top + 3 * unit), color);
}

}  // namespace

bool MakeTestImage(KaSurface& image, int width, int height) {
  if (width < 16 || height < 16 || !image.Allocate(width, height, KaSurface::RGB_32)) return false;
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
  const int unit = height / 24 > 2 ? height / 24 : 2;
  DrawLetterF(image, width / 8, height / 8, unit, Rgb(200, 24, 24));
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

ContactSheet::ContactSheet(int frameWidth, int frameHeight, int frames, int perRow)
    : frameWidth_(frameWidth), frameHeight_(frameHeight), perRow_(perRow > 0 ? perRow : 1) {
  const int columns = frames < perRow_ ? frames : perRow_;
  const int rows = (frames + perRow_ - 1) / perRow_;
  if (sheet_.Allocate(kGap + columns * (frameWidth + kGap), kGap + rows * (frameHeight + kGap), KaSurface::RGB_32)) {
    FillRect(sheet_, CRect(0, 0, sheet_.Width(), sheet_.Height()), 0x00201818);
  }
}

void ContactSheet::Place(int index, const KaSurface& frame) {
  const int column = index % perRow_;
  const int row = index / perRow_;
  Blit(frame, sheet_, kGap + column * (frameWidth_ + kGap), kGap + row * (frameHeight_ + kGap));
}
