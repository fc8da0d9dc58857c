#include "canvas.h"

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
