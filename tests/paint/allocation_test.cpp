// Painting a scene again, once its tables are made (the second paint), allocates nothing: every operator new of
// the program is counted while a paint runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/repaint_tracker.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/platform/thread_pool.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/identity.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/z_rotation.h"
#include "paint/surfaces.h"
#include "support/eager_pool.h"

namespace {
bool g_counting = false;
long g_allocations = 0;

void* Allocate(std::size_t size) {
  if (g_counting) ++g_allocations;
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Allocations made by f.
template <class F>
long Count(F f) {
  g_allocations = 0;
  g_counting = true;
  f();
  g_counting = false;
  return g_allocations;
}

TEST(NoAllocation, SecondTransformPaint) {
  KaBubble bubble(CRect(0, 0, 40, 40), 0.5f);
  KaZRotation turn(CRect(40, 0, 80, 40), 45);
  KaRotation rotation(CRect(0, 40, 40, 80), 20);
  KaDroplet droplet(CRect(40, 40, 80, 80));
  KaIdentity overlap(CRect(30, 30, 50, 50));
  KaTransformList disjoint, overlapping;
  for (KaTransform* t : {static_cast<KaTransform*>(&bubble), static_cast<KaTransform*>(&turn),
                         static_cast<KaTransform*>(&rotation), static_cast<KaTransform*>(&droplet)}) {
    disjoint.Add(t);
    overlapping.Add(t);
  }
  overlapping.Add(&overlap);
  KaSurface source, target;
  ASSERT_TRUE(paint_test::Make(source, 90, 90, KaSurface::RGB_32, 1));
  ASSERT_TRUE(paint_test::Make(target, 90, 90, KaSurface::RGB_32, 2));
  HDC from = CreateSurfaceDC(&source);
  HDC to = CreateSurfaceDC(&target);
  // Alone and sharing its pixels among a pool's threads (started by the
  // first paint).
  EagerPool pool(3);
  for (int k = 0; k < 4; ++k) {
    const KaTransformPainter::PATH path = k % 2 ? KaTransformPainter::PER_PIXEL : KaTransformPainter::FAST;
    KaTransformPainter painter(path);
    painter.SetExecutor(k < 2 ? nullptr : &pool);
    for (KaTransformList* list : {&disjoint, &overlapping}) {
      // The first paint notes each piece, the second makes its table.
      ASSERT_TRUE(painter.Paint(*list, source, target));
      ASSERT_TRUE(painter.Paint(*list, source, target));
      EXPECT_EQ(Count([&] { (void)painter.Paint(*list, source, target); }), 0) << "path " << path;
      EXPECT_EQ(Count([&] { (void)painter.Paint(*list, from, to); }), 0);
    }
    // A new phase changes no region: once the droplet has been painted alone
    // (which may make its row table), the next paint allocates nothing either.
    ASSERT_TRUE(painter.Paint(droplet, source, target));
    ASSERT_TRUE(painter.Paint(droplet, source, target));
    droplet.IncrementPhase();
    EXPECT_EQ(Count([&] { (void)painter.Paint(droplet, source, target); }), 0);
  }
  DeleteDC(from);
  DeleteDC(to);
}

TEST(NoAllocation, SecondLightingPaint) {
  KaLightBulb a(CPoint(20, 20), 20, 100, 0x00FFFFFF);
  KaLightBulb b(CPoint(60, 20), 20, 100, 0x0000FF00);
  KaLightBulb c(CPoint(40, 30), 15, 100, 0x000000FF);
  KaLightingEffectList disjoint, overlapping;
  disjoint.Add(&a);
  disjoint.Add(&b);
  overlapping.Add(&a);
  overlapping.Add(&b);
  overlapping.Add(&c);
  KaSurface target;
  ASSERT_TRUE(paint_test::Make(target, 90, 60, KaSurface::RGB_565, 3));
  EagerPool pool(3);
  for (int k = 0; k < 4; ++k) {
    const KaLightingPainter::PATH path = k % 2 ? KaLightingPainter::PER_PIXEL : KaLightingPainter::FAST;
    KaLightingPainter painter(path);
    painter.SetExecutor(k < 2 ? nullptr : &pool);
    for (KaLightingEffectList* list : {&disjoint, &overlapping}) {
      ASSERT_TRUE(painter.Paint(*list, target));
      ASSERT_TRUE(painter.Paint(*list, target));
      EXPECT_EQ(Count([&] { (void)painter.Paint(*list, target); }), 0) << "path " << path;
    }
  }
}

// A frame of the tracker allocates nothing once the scene has been through
// one (regions already brought up to date, as a painter leaves them).
TEST(NoAllocation, TrackerFrames) {
  KaBubble bubble(CRect(0, 0, 20, 20), 0.5f);
  KaZRotation turn(CRect(30, 0, 50, 20), 10);
  KaRepaintTracker tracker;
  tracker.Track(bubble);
  tracker.Track(turn);
  for (int frame = 0; frame < 3; ++frame) {
    bubble.MoveBy(2, 1, false);
    turn.ReCalculate(10 * frame);
    tracker.TakeDirty();
  }
  bubble.MoveBy(2, 1, false);
  bubble.UpdateRegions();
  EXPECT_EQ(Count([&] {
              turn.ReCalculate(45);
              tracker.TakeDirty();
            }),
            0);
}

}  // namespace
