// Case 5: a lighting list of eight light bulbs of radius 64, in a 4 x 2 grid
// over the area (overlapping on the small area), painted in place, against
// pixman's PIXMAN_OP_ADD of the same lights as images. The formulas differ
// (kafx brightens each channel in proportion to its share of the pixel's
// brightness; ADD adds and saturates): pixman gives the cost of the simplest
// additive light, for scale. Both count the pixels the lights cover.

#include <algorithm>
#include <memory>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "paint_shim.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace kafx_bench {
namespace {

constexpr int kBulbs = 8;
constexpr int kRadius = 64;
const DWORD kColors[kBulbs] = {0x00FFFFFF, 0x000080FF, 0x0080FF00, 0x00FF8000,
                               0x00C0C0C0, 0x004080FF, 0x00FF4080, 0x0080FFFF};

struct LightingSetup {
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList list;
  std::unique_ptr<KaSurface> kafxTarget, peerTarget;
  std::int64_t litPixels = 0;
  bool checked = false;
  std::string mismatch;
};

std::shared_ptr<LightingSetup> MakeSetup(const AreaSize& size) {
  auto s = std::make_shared<LightingSetup>();
  for (int k = 0; k < kBulbs; ++k) {
    const CPoint centre((2 * (k % 4) + 1) * size.width / 8, (2 * (k / 4) + 1) * size.height / 4);
    s->bulbs.push_back(std::make_unique<KaLightBulb>(centre, kRadius, 100, kColors[k]));
    s->list.Add(s->bulbs.back().get());
    const CRect& a = s->bulbs.back()->Area;
    const std::int64_t w = std::min(a.right, size.width) - std::max(a.left, 0);
    const std::int64_t h = std::min(a.bottom, size.height) - std::max(a.top, 0);
    if (w > 0 && h > 0) s->litPixels += w * h;
  }
  s->kafxTarget = MakeSurface(size.width, size.height);
  s->peerTarget = MakeSurface(size.width, size.height);
  FillCoded(*s->kafxTarget);
  FillCoded(*s->peerTarget);
  return s;
}

}  // namespace

void RegisterLightingCases() {
  for (const AreaSize& size : AreaSizes()) {
    auto holder = std::make_shared<std::shared_ptr<LightingSetup>>();
    auto get = [holder, size]() -> LightingSetup& {
      if (!*holder) *holder = MakeSetup(size);
      return **holder;
    };
    // A lit target only gets brighter; the formula's work per pixel stays the
    // same, so the target is not restored between paints.
    Register("5-lights8", size.Name(), "kafx", [get, size](benchmark::State& state) {
      LightingSetup& s = get();
      // The painter's fast path against its per-pixel reference, once.
      if (!s.checked) {
        auto fast = MakeSurface(size.width, size.height), reference = MakeSurface(size.width, size.height);
        FillCoded(*fast);
        FillCoded(*reference);
        PaintLighting(s.list, *fast);
        KaLightingPainter perPixel(KaLightingPainter::PER_PIXEL);
        (void)perPixel.Paint(s.list, *reference);
        s.mismatch = CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast), fast->Pitch() / 4,
                                  size.width, size.height);
        s.checked = true;
      }
      if (!s.mismatch.empty()) {
        state.SkipWithError(("lit unlike the per-pixel path: " + s.mismatch).c_str());
        return;
      }
      for (auto _ : state) {
        PaintLighting(s.list, *s.kafxTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * s.litPixels);
    });
#ifdef KAFX_BENCH_PIXMAN
    Register("5-lights8", size.Name(), "pixman ADD", [get, size](benchmark::State& state) {
      LightingSetup& s = get();
      // Each bulb's light as an x8r8g8b8 image (outside the disc: no light).
      std::vector<std::vector<std::uint32_t>> lights;
      std::vector<pixman_image_t*> images;
      for (const auto& bulb : s.bulbs) {
        const PIXEL_OP_BUFFER<int>& cells = *bulb->Buffer;
        std::vector<std::uint32_t> light(std::size_t(cells.cx) * cells.cy);
        for (int j = 0; j < cells.cy; ++j) {
          for (int i = 0; i < cells.cx; ++i) {
            const int cell = cells.Columns[i][j];
            const std::uint32_t v = cell < 0 ? 0 : std::uint32_t(cell);
            light[std::size_t(j) * cells.cx + i] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
          }
        }
        lights.push_back(std::move(light));
        images.push_back(pixman_image_create_bits(PIXMAN_x8r8g8b8, cells.cx, cells.cy, lights.back().data(),
                                                  cells.cx * 4));
      }
      pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                    Pixels32(*s.peerTarget), s.peerTarget->Pitch());
      for (auto _ : state) {
        for (std::size_t k = 0; k < images.size(); ++k) {
          const CRect& a = s.bulbs[k]->Area;
          pixman_image_composite32(PIXMAN_OP_ADD, images[k], nullptr, to, 0, 0, 0, 0, a.left, a.top, a.Width(),
                                   a.Height());
        }
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * s.litPixels);
      for (pixman_image_t* image : images) pixman_image_unref(image);
      pixman_image_unref(to);
    });
#endif
    RegisterMemcpy("5-lights8", size.Name(), std::size_t(get().litPixels) * 4, get().litPixels);
  }
  Note("case 5: kafx's lit image checked bit for bit against the painter's per-pixel path; pixman ADD is a "
       "different formula (no output check); Mpixel/s count the pixels the eight lights cover");
}

}  // namespace kafx_bench
