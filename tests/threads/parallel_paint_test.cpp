// Painting shared among threads, beyond the painter tests' scenes (which
// are all painted again on 1, 2, 3 and 8 threads, see tests/paint/threaded.h):
// a frame of every route at a size that splits into many parts, painted by
// two painters on two threads at once through one pool, against the serial
// paint; and a Map that throws on a worker, which fails the paint as it
// fails a serial one.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/platform/thread_pool.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "paint/surfaces.h"
#include "paint/threaded.h"
#include "support/eager_pool.h"

namespace {

using paint_test::Make;
using paint_test::SameImage;
using paint_test::SameStats;

constexpr int kWidth = 640, kHeight = 400;

// One frame's effects: water, an overlapping list (a bubble over a
// rotation), a quarter-turned sprite, and overlapping lights.
struct Frame {
  KaWater water{CRect(0, 300, kWidth, 390), 0};
  KaBubble bubble{CRect(40, 20, 240, 220), 0.6f};
  KaRotation turned{CRect(120, 60, 320, 260), 35};
  KaTransformList lenses;
  KaRotation sprite{CRect(400, 20, 600, 220), 90};
  KaLightBulb a{CPoint(200, 200), 150, 80, 0x00FFC080};
  KaLightBulb b{CPoint(320, 220), 120, 60, 0x0080C0FF};
  KaLightingEffectList lights;

  Frame() {
    turned.CenterAxis();
    sprite.CenterAxis();
    lenses.Add(&bubble);
    lenses.Add(&turned);
    lights.Add(&a);
    lights.Add(&b);
  }

  void Advance() {
    water.ShiftPhase();
    turned.Rotate(7);
    bubble.MoveBy(3, 2, false);
    b.MoveBy(-4, 1, false);
  }

  bool Paint(KaTransformPainter& painter, KaLightingPainter& lighter, const KaSurface& source, KaSurface& target,
             std::vector<KaPaintStats>& stats) {
    bool ok = true;
    for (KaTransform* t : {static_cast<KaTransform*>(&water), static_cast<KaTransform*>(&lenses),
                           static_cast<KaTransform*>(&sprite)}) {
      ok &= painter.Paint(*t, source, target, CRect(0, 0, kWidth, kHeight));
      stats.push_back(painter.LastPaint());
    }
    ok &= lighter.Paint(lights, target);
    stats.push_back(lighter.LastPaint());
    return ok;
  }
};

// Four frames of a scene painted by painters on executor (null: serial).
struct Frames {
  std::vector<KaSurface> frames = std::vector<KaSurface>(4);
  std::vector<KaPaintStats> stats;
  bool ok = true;

  void Paint(KaExecutor* executor, const KaSurface& source) {
    const KaSurface::FORMAT format = source.Format();
    Frame frame;
    KaTransformPainter painter;
    KaLightingPainter lighter;
    painter.SetExecutor(executor);
    lighter.SetExecutor(executor);
    for (KaSurface& target : frames) {
      ok &= Make(target, kWidth, kHeight, format, 8);
      ok &= frame.Paint(painter, lighter, source, target, stats);
      frame.Advance();
    }
  }
};

void ExpectSame(const Frames& serial, const Frames& threaded) {
  ASSERT_TRUE(serial.ok);
  ASSERT_TRUE(threaded.ok);
  ASSERT_EQ(serial.stats.size(), threaded.stats.size());
  for (std::size_t i = 0; i < serial.stats.size(); ++i) EXPECT_TRUE(SameStats(threaded.stats[i], serial.stats[i])) << i;
  for (std::size_t f = 0; f < serial.frames.size(); ++f) EXPECT_TRUE(SameImage(serial.frames[f], threaded.frames[f])) << f;
}

TEST(ParallelPaint, TwoPaintersOnTwoThreadsThroughOnePool) {
  EagerPool pool(8);
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_24, KaSurface::RGB_565}) {
    SCOPED_TRACE(int(format));
    KaSurface source;
    ASSERT_TRUE(Make(source, kWidth, kHeight, format, 7));
    Frames serial, first, second;
    serial.Paint(nullptr, source);
    // Each thread its own painters, effects and targets; the pool and the
    // source are shared (the pool's Runs take turns).
    std::thread other([&] { second.Paint(&pool, source); });
    first.Paint(&pool, source);
    other.join();
    ExpectSame(serial, first);
    ExpectSame(serial, second);
  }
}

// A light of the application's whose Map throws: the paint fails on a
// worker as it does on the calling thread, and EndPaint still comes.
struct ThrowingLight : KaLightBulb {
  ThrowingLight() : PIXEL_OP<int>(CRect(0, 0, 200, 200)), KaLightBulb(CPoint(100, 100), 100, 80, 0x00FFFFFF) {}
  bool Map(int x, int y, DWORD& color) const override {
    if (y == 150) throw std::runtime_error("map");
    return KaLightBulb::Map(x, y, color);
  }
  void Offer(KaLightingOffer& offer) const override { offer.Kind = KaLightingOffer::MAP_ONLY; }
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  int begins = 0, ends = 0;
};

TEST(ParallelPaint, AMapThrowingOnAWorkerFailsThePaint) {
  EagerPool pool(4);
  KaSurface target;
  ASSERT_TRUE(Make(target, 200, 200, KaSurface::RGB_32, 3));
  ThrowingLight light;
  KaLightingPainter lighter;
  lighter.SetExecutor(&pool);
  EXPECT_FALSE(lighter.Paint(light, target));
  EXPECT_EQ(light.begins, 1);
  EXPECT_EQ(light.ends, 1);
  // The painter is usable afterwards: a plain bulb paints as it does alone.
  KaLightBulb bulb(CPoint(100, 100), 80, 80, 0x00FFFFFF);
  KaSurface alone;
  ASSERT_TRUE(Make(alone, 200, 200, KaSurface::RGB_32, 3));
  KaLightingPainter serial;
  ASSERT_TRUE(Make(target, 200, 200, KaSurface::RGB_32, 3));
  ASSERT_TRUE(lighter.Paint(bulb, target));
  ASSERT_TRUE(serial.Paint(bulb, alone));
  EXPECT_TRUE(SameImage(alone, target));
  EXPECT_TRUE(SameStats(lighter.LastPaint(), serial.LastPaint()));
}

// Water stepped through an executor holds the cells of water stepped on the
// calling thread, phase after phase (a whole period and more), and offers
// the same rows.
TEST(ParallelPaint, WaterStepsThroughAnExecutor) {
  EagerPool pool(3);
  const CRect area(5, 3, 300, 203);
  KaWater serial(area, 0), pooled(area, 0);
  for (int step = 0; step < 40; ++step) {
    serial.ShiftPhase();
    pooled.ShiftPhase(pool);
    ASSERT_EQ(serial.Phase, pooled.Phase);
    const PIXEL_OP_BUFFER<CPoint>& a = *serial.Buffer;
    const PIXEL_OP_BUFFER<CPoint>& b = *pooled.Buffer;
    ASSERT_EQ(std::memcmp(a.Cells(), b.Cells(), sizeof(CPoint) * std::size_t(a.cx) * std::size_t(a.cy)), 0) << step;
    KaTransformOffer x, y;
    serial.Offer(x);
    pooled.Offer(y);
    ASSERT_TRUE(x.Shifts && y.Shifts);
    for (int r = 0; r < x.Period; ++r) ASSERT_EQ(x.Shifts[r], y.Shifts[r]) << step;
  }
}

}  // namespace
