#include "paint_shim.h"

#include <algorithm>
#include <cstdint>

#include "rotation_rows.h"
#include "kafx/transforms/rotation.h"

namespace kafx_bench {
namespace {

CRect Clip(const CRect& r, const KaSurface& a, const KaSurface& b) {
  return CRect(std::max(r.left, 0), std::max(r.top, 0), std::min({r.right, a.Width(), b.Width()}),
               std::min({r.bottom, a.Height(), b.Height()}));
}

// 0x00RRGGBB surface words to and from 0x00BBGGRR colours.
inline DWORD SwapRedBlue(DWORD v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

}  // namespace

// The plain protocol, column by column: spans through GetColumn, Map
// otherwise.
void PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target) {
  if (transform.AreaChanged) transform.UpdateRegions();
  transform.BeginPaint();
  const std::ptrdiff_t sourcePitch = source.Pitch() / 4, targetPitch = target.Pitch() / 4;
  const std::uint32_t* from = reinterpret_cast<const std::uint32_t*>(source.Bits());
  std::uint32_t* to = reinterpret_cast<std::uint32_t*>(target.Bits());
  for (const KaRect& covered : transform.Covered) {
    const CRect r = Clip(covered, source, target);
    if (const auto* rotation = dynamic_cast<const KaRotation*>(&transform)) {
      kafx::detail::RotationRows rows(*rotation, r);
      for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = to + y * targetPitch;
        rows.Row(y, r.left, r.right, CRect(0, 0, source.Width(), source.Height()),
                 [&](int x, int sx, int sy) { row[x] = from[sy * sourcePitch + sx]; });
      }
      continue;
    }
    for (int x = r.left; x < r.right; ++x) {
      const CPoint* column = nullptr;
      CPoint origin;
      if (transform.GetColumn(x, r.top, r.bottom, column, origin)) {
        const KaRect& area = transform.Area;
        const int cx = area.Width(), cy = area.Height();
        for (int y = r.top; y < r.bottom; ++y) {
          const CPoint p = column[y - r.top];
          if (p.x < 0 || p.y < 0 || p.x >= cx || p.y >= cy) continue;
          const int sx = p.x + origin.x, sy = p.y + origin.y;
          if (!source.Contains(sx, sy)) continue;
          to[y * targetPitch + x] = from[sy * sourcePitch + sx];
        }
      } else {
        for (int y = r.top; y < r.bottom; ++y) {
          CPoint p;
          if (transform.Map(x, y, p) && source.Contains(p.x, p.y)) to[y * targetPitch + x] = from[p.y * sourcePitch + p.x];
        }
      }
    }
  }
  transform.EndPaint();
}

// Every pixel of the bounding Area once, through Map.
void PaintLighting(KaLightingEffect& effect, KaSurface& target) {
  if (effect.AreaChanged) effect.UpdateRegions();
  effect.BeginPaint();
  const CRect r = Clip(effect.Area, target, target);
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(target.Row(y));
    for (int x = r.left; x < r.right; ++x) {
      DWORD color = SwapRedBlue(row[x]);
      if (effect.Map(x, y, color)) row[x] = SwapRedBlue(color);
    }
  }
  effect.EndPaint();
}

}  // namespace kafx_bench
