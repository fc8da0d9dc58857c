#include "paint_shim.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "light_words.h"
#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"

namespace kafx_bench {

// One painter of each kind for the whole run, as an application keeps them:
// their scratch storage and tables are then made once.
void PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target) {
  static KaTransformPainter painter;
  painter.Paint(transform, source, target);
}

namespace {

// Staged: a list of buffered lights (or one), its members lit row by row in
// list order from row-major copies of their cells; pixels under several
// members go through a scratch copy of the run and are written back where
// the colour changed.
struct RowCells {
  const PIXEL_OP_BUFFER<int>* buffer = nullptr;
  std::vector<int> cells;  // row-major, cx x cy
};

const int* Cells(const KaBufferedLightingEffect& light) {
  static std::map<const KaBufferedLightingEffect*, RowCells> cache;
  const PIXEL_OP_BUFFER<int>* buffer = light.Buffer.get();
  if (!buffer) return nullptr;
  RowCells& entry = cache[&light];
  if (entry.buffer != buffer) {
    entry.buffer = buffer;
    entry.cells.resize(std::size_t(buffer->cx) * buffer->cy);
    for (int i = 0; i < buffer->cx; ++i) {
      for (int j = 0; j < buffer->cy; ++j) entry.cells[std::size_t(j) * buffer->cx + i] = buffer->Columns[i][j];
    }
  }
  return entry.cells.data();
}

bool StagedLighting(KaLightingEffect& effect, KaSurface& target) {
  if (target.Format() != KaSurface::RGB_32) return false;
  static std::vector<const KaBufferedLightingEffect*> lights;
  lights.clear();
  if (auto* list = dynamic_cast<KaLightingEffectList*>(&effect)) {
    for (std::uint32_t i = 0; i < list->Count; ++i) {
      auto* light = dynamic_cast<const KaBufferedLightingEffect*>(list->Members[i]);
      if (!light) return false;
      lights.push_back(light);
    }
  } else if (auto* light = dynamic_cast<const KaBufferedLightingEffect*>(&effect)) {
    lights.push_back(light);
  } else {
    return false;
  }
  if (effect.AreaChanged) effect.UpdateRegions();
  effect.BeginPaint();
  const CRect surface(0, 0, target.Width(), target.Height());
  struct Segment {
    int x0, x1;
    const int* cells;  // for x0
    bool dimmed;
    int level;
  };
  static std::vector<Segment> segments;
  static std::vector<std::pair<int, int>> runs;
  static std::vector<std::uint32_t> work, original;
  work.resize(std::size_t(surface.Width()));
  original.resize(work.size());
  CRect bounds;
  bounds.IntersectRect(effect.Area, surface);
  for (int y = bounds.top; y < bounds.bottom; ++y) {
    segments.clear();
    for (const KaBufferedLightingEffect* light : lights) {
      const PIXEL_OP_BUFFER<int>* buffer = light->Buffer.get();
      if (!buffer) continue;
      const CRect& a = light->Area;
      const std::int64_t j = std::int64_t(y) - a.top;
      if (j < 0 || j >= buffer->cy || y >= a.bottom) continue;
      const int x0 = std::max<int>(surface.left, a.left);
      const int x1 = int(std::min<std::int64_t>({std::int64_t(surface.right), a.right, std::int64_t(a.left) + buffer->cx}));
      if (x1 <= x0) continue;
      Segment s{x0, x1, Cells(*light) + j * buffer->cx + (x0 - a.left), false, 0};
      s.dimmed = light->Dimmer(x0, y, s.level);
      segments.push_back(s);
    }
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(target.Row(y));
    runs.clear();
    for (const Segment& s : segments) runs.emplace_back(s.x0, s.x1);
    std::sort(runs.begin(), runs.end());
    std::size_t merged = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (merged > 0 && runs[k].first < runs[merged - 1].second) {
        runs[merged - 1].second = std::max(runs[merged - 1].second, runs[k].second);
      } else {
        runs[merged++] = runs[k];
      }
    }
    runs.resize(merged);
    for (const auto& [r0, r1] : runs) {
      int under = 0;
      const Segment* only = nullptr;
      for (const Segment& s : segments) {
        if (s.x0 < r1 && s.x1 > r0) {
          ++under;
          only = &s;
        }
      }
      if (under == 1) {
        kafx::detail::LightWords32(row + only->x0, only->cells, only->x1 - only->x0, only->dimmed, only->level);
        continue;
      }
      const std::size_t n = std::size_t(r1 - r0);
      std::memcpy(work.data(), row + r0, n * 4);
      std::memcpy(original.data(), row + r0, n * 4);
      for (const Segment& s : segments) {
        const int x0 = std::max(s.x0, r0), x1 = std::min(s.x1, r1);
        if (x0 < x1) kafx::detail::LightWords32(work.data() + (x0 - r0), s.cells + (x0 - s.x0), x1 - x0, s.dimmed, s.level);
      }
      for (std::size_t k = 0; k < n; ++k) {
        if ((work[k] ^ original[k]) & 0xFFFFFF) row[r0 + k] = work[k];
      }
    }
  }
  effect.EndPaint();
  return true;
}

}  // namespace

void PaintLighting(KaLightingEffect& effect, KaSurface& target) {
  static KaLightingPainter painter;
  if (getenv("KAFX_STAGED") && StagedLighting(effect, target)) return;
  painter.Paint(effect, target);
}

}  // namespace kafx_bench
