// The row-major cells the lighting painter keeps between paints: whatever
// happens to the lights between two paints, the fast path lights what the
// per-pixel path lights.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lighting/cell_light.h"
#include "paint/surfaces.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"

namespace {

using paint_test::Make;
using paint_test::SameImage;

// A fast painter kept across paints against a fresh per-pixel one, each
// lighting its own copy of one surface, paint after paint.
struct Scene {
  KaSurface fast, reference;
  KaLightingPainter painter;

  Scene() {
    Make(fast, 120, 90, KaSurface::RGB_32, 21);
    Make(reference, 120, 90, KaSurface::RGB_32, 21);
  }

  testing::AssertionResult Paint(KaLightingEffect& effect) {
    if (!painter.Paint(effect, fast)) return testing::AssertionFailure() << "fast paint refused";
    KaLightingPainter perPixel(KaLightingPainter::PER_PIXEL);
    if (!perPixel.Paint(effect, reference)) return testing::AssertionFailure() << "per-pixel paint refused";
    return SameImage(reference, fast);
  }
};

TEST(CellTable, MovesNewLightsAndMoreLightsThanKept) {
  Scene scene;
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  // Overlapping members: more than the painter keeps cells for, and fewer.
  KaLightingEffectList list, twelve;
  for (int i = 0; i < 20; ++i) {
    bulbs.push_back(std::make_unique<KaLightBulb>(CPoint(10 + 5 * i, 20 + 3 * i), 9 + i % 5, 60, 0x00406080u + i));
    list.Add(bulbs.back().get());
    if (i < 12) twelve.Add(bulbs.back().get());
  }
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(scene.Paint(list)) << "list, round " << round;
    ASSERT_TRUE(scene.Paint(twelve)) << "twelve, round " << round;
    for (auto& bulb : bulbs) ASSERT_TRUE(scene.Paint(*bulb)) << "bulb, round " << round;
  }
  // One bulb moved before every paint, then held still.
  for (int i = 0; i < 4; ++i) {
    bulbs[0]->MoveBy(3, 1, false);
    ASSERT_TRUE(scene.Paint(*bulbs[0])) << "moving, " << i;
    ASSERT_TRUE(scene.Paint(list)) << "list with a moving member, " << i;
  }
  ASSERT_TRUE(scene.Paint(*bulbs[0]));
  ASSERT_TRUE(scene.Paint(*bulbs[0]));
  // Lights that die and others made in their place.
  for (int i = 0; i < 3; ++i) {
    auto bulb = std::make_unique<KaLightBulb>(CPoint(60, 45), 30, 40 + 30 * i, 0x00FFFFFFu - 0x111111u * i);
    ASSERT_TRUE(scene.Paint(*bulb));
    ASSERT_TRUE(scene.Paint(*bulb));
  }
}

// Cells rewritten in place without a broadcast: after Forget the next paint
// reads them afresh.
TEST(CellTable, ForgetRereadsTheCells) {
  Scene scene;
  CellLight light(CRect(10, 10, 70, 60), 0x00204060);
  ASSERT_TRUE(scene.Paint(light));
  ASSERT_TRUE(scene.Paint(light));
  for (int x = 10; x < 70; ++x) {
    for (int y = 10; y < 60; ++y) light.SetCell(x, y, (x + y) % 3 == 0 ? -1 : 0x00FF8000);
  }
  scene.painter.Forget();
  ASSERT_TRUE(scene.Paint(light));
}

}  // namespace
