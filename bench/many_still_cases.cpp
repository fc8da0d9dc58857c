// Case 16: a scene of many still effects painted in turn. N bubbles of
// 360 x 360 (lens factor 0.5) scattered over 1920 x 1080, none of them
// changing, each painted by its own Paint through one painter, as an
// application paints the effects of its frame. Counted per pixel painted
// (N x 360 x 360 a frame), so that 4 and 50 effects compare: what a painter
// keeps between paints should serve 50 still effects about as well as 4.

#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"

namespace kafx_bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSide = 360;
const int kCounts[] = {4, 50};

struct ManyStill {
  std::vector<std::unique_ptr<KaBubble>> bubbles;
  std::unique_ptr<KaSurface> source, target;
  KaTransformPainter painter;

  explicit ManyStill(int n) {
    // Spread over the frame by two steps prime to its free width and height.
    for (int i = 0; i < n; ++i) {
      const CPoint corner((i * 397) % (kWidth - kSide), (i * 211) % (kHeight - kSide));
      bubbles.push_back(std::make_unique<KaBubble>(CRect(corner, CSize(kSide, kSide)), 0.5f));
    }
    source = MakeSurface(kWidth, kHeight);
    target = MakeSurface(kWidth, kHeight);
    FillCoded(*source);
  }
};

}  // namespace

void RegisterManyStillCases() {
  for (int n : kCounts) {
    auto holder = std::make_shared<std::unique_ptr<ManyStill>>();
    Register("16-many-still", std::to_string(n) + " effects", "kafx", [holder, n](benchmark::State& state) {
      if (!*holder) *holder = std::make_unique<ManyStill>(n);
      ManyStill& s = **holder;
      for (auto _ : state) {
        for (const auto& bubble : s.bubbles) (void)s.painter.Paint(*bubble, *s.source, *s.target);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * std::int64_t(n) * kSide * kSide);
    });
  }
  Note("case 16: Mpixel/s per pixel painted, N x 360 x 360 a frame");
}

}  // namespace kafx_bench
