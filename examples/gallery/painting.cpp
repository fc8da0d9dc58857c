#include "painting.h"

#include "canvas.h"

namespace {

// True when an earlier rectangle of region than the one at index holds p:
// a list's covered rectangles may overlap, and each pixel is painted once.
bool CoveredBefore(const KaRegion& region, int index, const CPoint& p) {
  int k = 0;
  for (const KaRect& r : region) {
    if (k++ == index) return false;
    if (r.PtInRect(p)) return true;
  }
  return false;
}

}  // namespace

bool PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target) {
  if (source.Width() != target.Width() || source.Height() != target.Height() || source.Format() != target.Format()) {
    return false;
  }
  if (transform.AreaChanged) transform.UpdateRegions();
  transform.BeginPaint();
  int index = 0;
  for (const KaRect& r : transform.Covered) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (!target.Contains(x, y) || CoveredBefore(transform.Covered, index, CPoint(x, y))) continue;
        CPoint from;
        if (transform.Map(x, y, from) && source.Contains(from.x, from.y)) {
          target.SetValue(x, y, source.GetValue(from.x, from.y));
        }
      }
    }
    ++index;
  }
  transform.EndPaint();
  return true;
}

bool PaintLighting(KaLightingEffect& effect, KaSurface& target) {
  if (effect.AreaChanged) effect.UpdateRegions();
  effect.BeginPaint();
  int index = 0;
  for (const KaRect& r : effect.Covered) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (!target.Contains(x, y) || CoveredBefore(effect.Covered, index, CPoint(x, y))) continue;
        DWORD color = target.GetColor(x, y);
        if (effect.Map(x, y, color)) target.SetColor(x, y, color);
      }
    }
    ++index;
  }
  effect.EndPaint();
  return true;
}

bool TransformFrame(const KaSurface& source, KaTransform& transform, KaSurface& frame, std::string& error) {
  if (!CopySurface(source, frame)) {
    error = "out of memory";
    return false;
  }
  if (transform.AreaChanged) transform.UpdateRegions();
  for (const KaRect& r : transform.Covered) FillRect(frame, r, kBackground);
  if (!PaintTransform(transform, source, frame)) {
    error = "the painter refused the surfaces";
    return false;
  }
  return true;
}

bool LightingFrame(const KaSurface& source, KaLightingEffect& effect, KaSurface& frame, std::string& error) {
  if (!CopySurface(source, frame)) {
    error = "out of memory";
    return false;
  }
  if (!PaintLighting(effect, frame)) {
    error = "the painter refused the surface";
    return false;
  }
  return true;
}
