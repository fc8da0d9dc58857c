// Case 9: lists of many small members. N bubbles of 32 x 32 (lens factor
// 0.5) or N light bulbs of radius 16 (a 32 x 32 Area) scattered over
// 1280 x 720, painted through one overlapping list, against the same effects
// painted one by one, each its own Paint (the floor a list should reach).
// Both count N x 32 x 32 pixels a paint, so their ratio is the ratio of
// their times. And UpdateRegions of a list of N moving bubbles: every
// member moves (MoveBy, with its broadcast), then the list's UpdateRegions;
// counted in members a second.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/transform_list.h"

namespace kafx_bench {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSide = 32;
const int kCounts[] = {25, 50, 100, 200, 400};
const int kUpdateCounts[] = {100, 400};

// Top-left corners of n members, the same for every run: a fixed-seed
// linear congruential generator (the standard distributions are not the
// same on every library). The second member lies on the first, half a
// member down and right, so that every list overlaps, however few members
// the scatter gives.
std::vector<CPoint> Scatter(int n) {
  std::vector<CPoint> corners;
  std::uint32_t state = 20140u;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(range));
  };
  for (int i = 0; i < n; ++i) {
    const int x = next(kWidth - kSide + 1);
    corners.emplace_back(x, next(kHeight - kSide + 1));
  }
  if (n > 1) corners[1] = CPoint(corners[0].x + kSide / 2, corners[0].y + kSide / 2);
  return corners;
}

struct BubbleSetup {
  std::vector<std::unique_ptr<KaBubble>> bubbles;
  KaTransformList list;
  std::unique_ptr<KaSurface> source, listTarget, oneTarget;
  // Each implementation has its painter, as each would in its own program.
  KaTransformPainter listPainter, onePainter;
  bool checked = false;
  std::string mismatch;  // the list's paint unlike the per-pixel path

  explicit BubbleSetup(int n) {
    for (const CPoint& corner : Scatter(n)) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(corner, CSize(kSide, kSide)), 0.5f));
      list.Add(bubbles.back().get());
    }
    source = MakeSurface(kWidth, kHeight);
    listTarget = MakeSurface(kWidth, kHeight);
    oneTarget = MakeSurface(kWidth, kHeight);
    FillCoded(*source);
  }
};

struct LightSetup {
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList list;
  std::unique_ptr<KaSurface> listTarget, oneTarget;
  KaLightingPainter listPainter, onePainter;
  bool checked = false;
  std::string mismatch;

  explicit LightSetup(int n) {
    for (const CPoint& corner : Scatter(n)) {
      const CPoint centre(corner.x + kSide / 2, corner.y + kSide / 2);
      bulbs.push_back(std::make_unique<KaLightBulb>(centre, kSide / 2, 50, 0x00FFFFFF));
      list.Add(bulbs.back().get());
    }
    listTarget = MakeSurface(kWidth, kHeight);
    oneTarget = MakeSurface(kWidth, kHeight);
    FillCoded(*listTarget);
    FillCoded(*oneTarget);
  }
};

template <class Setup>
std::function<Setup&()> Lazy(int n) {
  auto holder = std::make_shared<std::unique_ptr<Setup>>();
  return [holder, n]() -> Setup& {
    if (!*holder) *holder = std::make_unique<Setup>(n);
    return **holder;
  };
}

std::string CountName(int n) { return "N=" + std::to_string(n); }

// The list painted once by a painter of its own against the per-pixel path,
// bit for bit, before the list is timed.
void CheckList(BubbleSetup& s) {
  if (s.checked) return;
  s.checked = true;
  auto fast = MakeSurface(kWidth, kHeight), reference = MakeSurface(kWidth, kHeight);
  KaTransformPainter fastPainter, perPixel(KaTransformPainter::PER_PIXEL);
  fastPainter.Paint(s.list, *s.source, *fast);
  perPixel.Paint(s.list, *s.source, *reference);
  const std::string differs =
      CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast), fast->Pitch() / 4, kWidth, kHeight);
  if (!differs.empty()) s.mismatch = "painted unlike the per-pixel path: " + differs;
}

void CheckList(LightSetup& s) {
  if (s.checked) return;
  s.checked = true;
  auto fast = MakeSurface(kWidth, kHeight), reference = MakeSurface(kWidth, kHeight);
  FillCoded(*fast);
  FillCoded(*reference);
  KaLightingPainter fastPainter, perPixel(KaLightingPainter::PER_PIXEL);
  fastPainter.Paint(s.list, *fast);
  perPixel.Paint(s.list, *reference);
  const std::string differs =
      CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast), fast->Pitch() / 4, kWidth, kHeight);
  if (!differs.empty()) s.mismatch = "lit unlike the per-pixel path: " + differs;
}

}  // namespace

void RegisterListCases() {
  for (int n : kCounts) {
    const std::int64_t pixels = std::int64_t(n) * kSide * kSide;
    auto bubbles = Lazy<BubbleSetup>(n);
    Register("9-list-bubbles", CountName(n), "kafx list", [bubbles, pixels](benchmark::State& state) {
      BubbleSetup& s = bubbles();
      CheckList(s);
      TimeUnlessMismatch(state, s.mismatch, pixels, [&s] { s.listPainter.Paint(s.list, *s.source, *s.listTarget); });
    });
    Register("9-list-bubbles", CountName(n), "kafx one by one", [bubbles, pixels](benchmark::State& state) {
      BubbleSetup& s = bubbles();
      for (auto _ : state) {
        for (const auto& bubble : s.bubbles) s.onePainter.Paint(*bubble, *s.source, *s.oneTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * pixels);
    });
  }
  for (int n : kCounts) {
    const std::int64_t pixels = std::int64_t(n) * kSide * kSide;
    auto lights = Lazy<LightSetup>(n);
    // As in case 5, a lit target only gets brighter and is not restored
    // between paints: both implementations light their own target as often
    // as they run.
    Register("9-list-lights", CountName(n), "kafx list", [lights, pixels](benchmark::State& state) {
      LightSetup& s = lights();
      CheckList(s);
      TimeUnlessMismatch(state, s.mismatch, pixels, [&s] { s.listPainter.Paint(s.list, *s.listTarget); });
    });
    Register("9-list-lights", CountName(n), "kafx one by one", [lights, pixels](benchmark::State& state) {
      LightSetup& s = lights();
      for (auto _ : state) {
        for (const auto& bulb : s.bulbs) s.onePainter.Paint(*bulb, *s.oneTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * pixels);
    });
  }
  for (int n : kUpdateCounts) {
    Register("9-list-update", CountName(n), "kafx", [n](benchmark::State& state) {
      std::vector<std::unique_ptr<KaBubble>> bubbles;
      KaTransformList list;
      for (const CPoint& corner : Scatter(n)) {
        bubbles.push_back(std::make_unique<KaBubble>(CRect(corner, CSize(kSide, kSide)), 0.5f));
        list.Add(bubbles.back().get());
      }
      list.UpdateRegions();
      // Back and forth, so the scatter stays as it is.
      int step = 1;
      for (auto _ : state) {
        for (const auto& bubble : bubbles) bubble->MoveBy(3 * step, 2 * step, false);
        list.UpdateRegions();
        step = -step;
        benchmark::DoNotOptimize(list.Disjoint);
      }
      state.SetItemsProcessed(state.iterations() * n);
    });
  }
  Note("case 9: each list's paint checked bit for bit against the painter's per-pixel path before timing");
  Note("case 9: list and one by one both count N x 32 x 32 pixels a paint (overlaps included), so their ratio is "
       "that of their times; 9-list-update counts millions of members moved and updated a second, not pixels");
}

}  // namespace kafx_bench
