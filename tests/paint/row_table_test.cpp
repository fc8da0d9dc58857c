// The row tables the transform painter keeps between paints: whatever
// happens to a transform between two paints, the fast path paints what the
// per-pixel path paints.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint/surfaces.h"
#include "support/fake_clock.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"

namespace {

using paint_test::Make;
using paint_test::SameImage;

// A fast painter kept across paints (so that its tables are used) against a
// fresh per-pixel reference, both from one source onto equal targets.
struct Scene {
  KaSurface source, fast, reference;
  KaTransformPainter painter;

  explicit Scene(KaSurface::FORMAT format, int width = 70, int height = 50) {
    Make(source, width, height, format, 11);
    Make(fast, width, height, format, 12);
    Make(reference, width, height, format, 12);
  }

  testing::AssertionResult Paint(KaTransform& t, const KaSurface* from = nullptr) {
    const KaSurface& s = from ? *from : source;
    if (!painter.Paint(t, s, fast)) return testing::AssertionFailure() << "fast paint refused";
    KaTransformPainter perPixel(KaTransformPainter::PER_PIXEL);
    if (!perPixel.Paint(t, s, reference)) return testing::AssertionFailure() << "per-pixel paint refused";
    return SameImage(reference, fast);
  }
};

struct Step {
  const char* what;
  std::function<void()> change;
};

// Paints after every step twice (the second paint may come from a table),
// and once more after steps repeated paint after paint.
void PaintThrough(Scene& scene, KaTransform& t, const std::vector<Step>& steps) {
  ASSERT_TRUE(scene.Paint(t)) << "first paint";
  ASSERT_TRUE(scene.Paint(t)) << "second paint";
  for (const Step& step : steps) {
    step.change();
    ASSERT_TRUE(scene.Paint(t)) << "after " << step.what;
    ASSERT_TRUE(scene.Paint(t)) << "again after " << step.what;
    for (int i = 0; i < 3; ++i) {
      step.change();
      ASSERT_TRUE(scene.Paint(t)) << "after " << step.what << " paint after paint, " << i;
    }
    ASSERT_TRUE(scene.Paint(t)) << "held still after " << step.what;
    ASSERT_TRUE(scene.Paint(t)) << "held still again after " << step.what;
  }
}

class RowTableTest : public testing::TestWithParam<KaSurface::FORMAT> {};

TEST_P(RowTableTest, ChangesBetweenPaints) {
  Scene scene(GetParam());
  KaZRotation turn(CRect(3, 2, 60, 47), 30);
  int angle = 30;
  PaintThrough(scene, turn,
      {{"ReCalculate", [&] { turn.ReCalculate(angle += 17); }},
       {"a move", [&] { turn.MoveBy(1, -1, false); }},
       {"a quiet move", [&] { turn.MoveBy(-1, 1, true); }},
       {"a new buffer, quietly", [&] {
          // Same size, fresh zeros: no broadcast, a different span.
          turn.CreateBuffer();
        }}});

  FakeClock clock;
  KaWater water(CRect(0, 0, 64, 48), 10);
  PaintThrough(scene, water, {{"ShiftPhase", [&] {
                        clock.Advance(10);
                        water.ShiftPhase();
                      }}});

  KaDroplet droplet(CRect(5, 5, 55, 45));
  PaintThrough(scene, droplet, {{"IncrementPhase", [&] { droplet.IncrementPhase(); }}});
}

TEST_P(RowTableTest, OtherSourcesTargetsAndTransforms) {
  Scene scene(GetParam());
  KaBubble bubble(CRect(0, 0, 50, 50), 0.5f);
  KaRightAngleBendX bend(CRect(10, 0, 70, 40), KaRightAngleBend::BOTTOM_RIGHT);
  KaRightAngleBendX copy(CRect(20, 10, 90, 60), bend);  // larger than its buffer
  KaRightAngleBendY bendY(CRect(0, 5, 40, 50), KaRightAngleBend::TOP_RIGHT);
  std::vector<std::unique_ptr<KaBubble>> more;
  for (int i = 0; i < 4; ++i) more.push_back(std::make_unique<KaBubble>(CRect(i, i, 40 + i, 40 + i), 0.3f + i));
  // More transforms than the painter keeps tables for, in turn.
  for (int round = 0; round < 3; ++round) {
    for (KaTransform* t : std::initializer_list<KaTransform*>{&bubble, &bend, &copy, &bendY, more[0].get(),
                                                             more[1].get(), more[2].get(), more[3].get()}) {
      ASSERT_TRUE(scene.Paint(*t)) << "round " << round;
    }
  }
  // Another source of the same size.
  KaSurface other;
  ASSERT_TRUE(Make(other, scene.source.Width(), scene.source.Height(), GetParam(), 99));
  ASSERT_TRUE(scene.Paint(bubble, &other));
  ASSERT_TRUE(scene.Paint(bubble));
  // A destroyed transform's table is never used for the next one.
  for (int i = 0; i < 3; ++i) {
    auto short_lived = std::make_unique<KaBubble>(CRect(0, 0, 50, 50), 0.2f + 0.4f * i);
    ASSERT_TRUE(scene.Paint(*short_lived));
    ASSERT_TRUE(scene.Paint(*short_lived));
  }
}

// Cells rewritten in place without a broadcast: after Forget the next paint
// reads them afresh.
TEST_P(RowTableTest, ForgetRereadsTheSpans) {
  Scene scene(GetParam());
  KaBubble bubble(CRect(0, 0, 50, 50), 0.5f);
  ASSERT_TRUE(scene.Paint(bubble));
  ASSERT_TRUE(scene.Paint(bubble));
  PIXEL_OP_BUFFER<CPoint>& cells = *bubble.Buffer;
  for (int i = 0; i < cells.cx; ++i) {
    for (int j = 0; j < cells.cy; ++j) cells.Columns[i][j] = CPoint(cells.cx - 1 - i, j);
  }
  scene.painter.Forget();
  ASSERT_TRUE(scene.Paint(bubble));
}

INSTANTIATE_TEST_SUITE_P(Formats, RowTableTest,
                         testing::Values(KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_24,
                                         KaSurface::RGB_32),
                         [](const testing::TestParamInfo<KaSurface::FORMAT>& info) {
                           return "format" + std::to_string(int(info.param));
                         });

}  // namespace
