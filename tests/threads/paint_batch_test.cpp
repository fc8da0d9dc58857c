// One paint's pieces in one batch: a paint through an executor records every
// settled piece and runs them together in bands of the target's rows. These
// scenes make the batch's own cases: many small pieces, lights layered
// across band edges, kept tables the cache lets go while later pieces are
// recorded, member grids made again for a second nested list, and a Map
// that throws in a batch of many pieces. Each is painted serially and on
// pools of 2, 3 and 8 threads, several paints in a row (tables are made on
// the second), and must give the same image and stats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/platform/thread_pool.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "paint/surfaces.h"
#include "paint/threaded.h"
#include "support/eager_pool.h"

namespace {

using paint_test::Make;
using paint_test::SameImage;
using paint_test::SameStats;

constexpr int kPools[] = {2, 3, 8};

// paint(painter, target) three times on a fresh target for each painter,
// serial first; every pooled paint must answer, count and paint alike.
// budget: the painters' kept budget (0: the default).
template <class Painter, class PaintWith>
void ExpectSameOnPools(int width, int height, KaSurface::FORMAT format, std::size_t budget, PaintWith&& paint) {
  struct Run {
    std::vector<KaSurface> frames = std::vector<KaSurface>(3);
    std::vector<KaPaintStats> stats;
    std::vector<bool> done;
  };
  auto run = [&](KaExecutor* executor) {
    Run r;
    Painter painter;
    painter.SetExecutor(executor);
    if (budget) painter.SetKeptBudget(budget);
    for (KaSurface& target : r.frames) {
      EXPECT_TRUE(Make(target, width, height, format, 5));
      r.done.push_back(paint(painter, target));
      r.stats.push_back(painter.LastPaint());
    }
    return r;
  };
  const Run serial = run(nullptr);
  for (int threads : kPools) {
    SCOPED_TRACE(threads);
    EagerPool pool(threads);
    const Run pooled = run(&pool);
    for (std::size_t f = 0; f < serial.frames.size(); ++f) {
      EXPECT_EQ(pooled.done[f], serial.done[f]) << f;
      EXPECT_TRUE(SameStats(pooled.stats[f], serial.stats[f])) << f;
      EXPECT_TRUE(SameImage(serial.frames[f], pooled.frames[f])) << f;
    }
  }
}

// A grid of small disjoint lenses and turned tiles: hundreds of pieces in
// one paint, each far smaller than a band, many in every band.
TEST(PaintBatch, ManySmallPiecesInOneBatch) {
  constexpr int kSide = 24, kColumns = 20, kRows = 14;
  std::vector<std::unique_ptr<KaTransform>> members;
  KaTransformList list;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const CRect area(c * (kSide + 2), r * (kSide + 3), c * (kSide + 2) + kSide, r * (kSide + 3) + kSide);
      if ((r + c) % 3 == 0) {
        auto turned = std::make_unique<KaRotation>(area, 17 * (r + 1) + c);
        turned->CenterAxis();
        members.push_back(std::move(turned));
      } else {
        members.push_back(std::make_unique<KaBubble>(area, 0.4f + 0.01f * float(c)));
      }
      ASSERT_TRUE(list.Add(members.back().get()));
    }
  }
  KaSurface source;
  ASSERT_TRUE(Make(source, 540, 400, KaSurface::RGB_32, 9));
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_24}) {
    SCOPED_TRACE(int(format));
    KaSurface from;
    ASSERT_TRUE(Make(from, 540, 400, format, 9));
    ExpectSameOnPools<KaTransformPainter>(540, 400, format, 0, [&](KaTransformPainter& p, KaSurface& target) {
      return p.Paint(list, from, target);
    });
    // The same through a clip of many rectangles: more pieces still.
    KaRectSet clip;
    for (int k = 0; k < 12; ++k) ASSERT_TRUE(clip.Add(CRect(k * 45, (k * 37) % 300, k * 45 + 40, (k * 37) % 300 + 90)));
    ExpectSameOnPools<KaTransformPainter>(540, 400, format, 0, [&](KaTransformPainter& p, KaSurface& target) {
      return p.Paint(list, from, target, clip);
    });
  }
}

// Lights layered over one another down the whole target, so that every band
// edge cuts through several of them: each pixel must meet them in list
// order. 32 bits layers them in place; 5-6-5 composes them through the
// list's grid.
TEST(PaintBatch, LayeredLightsAcrossBands) {
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList lights;
  for (int k = 0; k < 14; ++k) {
    bulbs.push_back(std::make_unique<KaLightBulb>(CPoint(60 + 23 * k, 30 + 29 * k), 70 + 5 * (k % 4), 40 + 3 * k,
                                                  DWORD(0x00102030u * DWORD(k + 1)) & 0x00FFFFFF));
    ASSERT_TRUE(lights.Add(bulbs.back().get()));
  }
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565, KaSurface::RGB_24}) {
    SCOPED_TRACE(int(format));
    ExpectSameOnPools<KaLightingPainter>(420, 480, format, 0, [&](KaLightingPainter& p, KaSurface& target) {
      return p.Paint(lights, target);
    });
  }
}

// Kept budgets that hold about two of the pieces' tables: every table made
// on the second paint makes the cache let an earlier one go, one whose
// piece is recorded and not yet painted. (Run under the sanitizers, a table
// freed under a recorded piece shows as a use after free.)
TEST(PaintBatch, TablesLetGoWhileRecording) {
  std::vector<std::unique_ptr<KaBubble>> lenses;
  KaTransformList list;
  for (int k = 0; k < 8; ++k) {
    // Tables of one size, of different cells: a table's memory handed on
    // to the next one shows in the pixels of the piece that read it.
    const CRect area(k * 50, 10 + k * 30, k * 50 + 48, 10 + k * 30 + 120);
    lenses.push_back(std::make_unique<KaBubble>(area, 0.3f + 0.06f * float(k)));
    ASSERT_TRUE(list.Add(lenses.back().get()));
  }
  KaSurface source;
  ASSERT_TRUE(Make(source, 400, 360, KaSurface::RGB_32, 4));
  const std::size_t lensTable = 48 * 120 * 4;
  ExpectSameOnPools<KaTransformPainter>(400, 360, KaSurface::RGB_32, lensTable * 5 / 2,
                                        [&](KaTransformPainter& p, KaSurface& target) {
                                          return p.Paint(list, source, target);
                                        });

  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList lights;
  for (int k = 0; k < 8; ++k) {
    bulbs.push_back(std::make_unique<KaLightBulb>(CPoint(40 + k * 45, 60 + k * 35), 40, 30 + 8 * k,
                                                  0x00FFC080 ^ DWORD(k * 0x00101010)));
    ASSERT_TRUE(lights.Add(bulbs.back().get()));
  }
  const std::size_t bulbTable = 80 * 80 * 4;
  ExpectSameOnPools<KaLightingPainter>(400, 360, KaSurface::RGB_32, bulbTable * 5 / 2,
                                       [&](KaLightingPainter& p, KaSurface& target) {
                                         return p.Paint(lights, target);
                                       });
}

// Two nested lists of overlapping members side by side: the first one's
// pieces are recorded with its member grid when the second one's grid is
// made in the same place.
TEST(PaintBatch, SecondNestedListMakesItsGridAgain) {
  KaBubble a(CRect(10, 10, 130, 130), 0.5f), b(CRect(70, 60, 190, 180), 0.6f);
  KaRotation c(CRect(220, 20, 360, 160), 30), d(CRect(260, 80, 400, 220), 75);
  KaBubble e(CRect(300, 40, 380, 120), 0.3f);
  c.CenterAxis();
  d.CenterAxis();
  KaTransformList first, second, outer;
  ASSERT_TRUE(first.Add(&a) && first.Add(&b));
  ASSERT_TRUE(second.Add(&c) && second.Add(&d) && second.Add(&e));
  ASSERT_TRUE(outer.Add(&first) && outer.Add(&second));
  KaSurface source;
  ASSERT_TRUE(Make(source, 420, 240, KaSurface::RGB_32, 6));
  ExpectSameOnPools<KaTransformPainter>(420, 240, KaSurface::RGB_32, 0, [&](KaTransformPainter& p, KaSurface& target) {
    return p.Paint(outer, source, target);
  });
}

// A light of the application's that throws from its Map in the middle of a
// list of many tabled lights.
struct ThrowingLight : KaLightBulb {
  explicit ThrowingLight(const CPoint& centre)
      : PIXEL_OP<int>(CRect(centre.x - 30, centre.y - 30, centre.x + 30, centre.y + 30)),
        KaLightBulb(centre, 30, 80, 0x00FFFFFF) {}
  bool Map(int x, int y, DWORD& color) const override {
    if (y == Area.top + 20) throw std::runtime_error("map");
    return KaLightBulb::Map(x, y, color);
  }
  void Offer(KaLightingOffer& offer) const override { offer.Kind = KaLightingOffer::MAP_ONLY; }
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  int begins = 0, ends = 0;
};

struct ThrowingLens : KaBubble {
  // Over lenses 5 and 6: the list overlaps, so members get BeginPaint.
  ThrowingLens() : PIXEL_OP<CPoint>(CRect(200, 40, 260, 100)), KaBubble(CRect(200, 40, 260, 100), 0.5f) {}
  bool Map(int x, int y, CPoint& source) const override {
    if (y == 70) throw std::runtime_error("map");
    return KaBubble::Map(x, y, source);
  }
  void Offer(KaTransformOffer& offer) const override { offer.Kind = KaTransformOffer::MAP_ONLY; }
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  int begins = 0, ends = 0;
};

TEST(PaintBatch, AThrowingPartInABatchOfManyFailsThePaintAndEndsIt) {
  EagerPool pool(8);
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList lights;
  ThrowingLight bad(CPoint(245, 50));  // over bulb 3: the list overlaps, so members get BeginPaint
  for (int k = 0; k < 12; ++k) {
    bulbs.push_back(std::make_unique<KaLightBulb>(CPoint(35 + (k % 6) * 70, 35 + (k / 6) * 200), 30, 60, 0x00C0A080));
    ASSERT_TRUE(lights.Add(bulbs.back().get()));
    if (k == 5) {
      ASSERT_TRUE(lights.Add(&bad));
    }
  }
  KaLightingPainter lighter;
  lighter.SetExecutor(&pool);
  KaSurface target;
  ASSERT_TRUE(Make(target, 460, 280, KaSurface::RGB_32, 2));
  for (int paint = 1; paint <= 3; ++paint) {
    EXPECT_FALSE(lighter.Paint(lights, target));
    EXPECT_EQ(bad.begins, paint);
    EXPECT_EQ(bad.ends, paint);
  }

  std::vector<std::unique_ptr<KaBubble>> lenses;
  KaTransformList list;
  ThrowingLens lens;
  for (int k = 0; k < 12; ++k) {
    lenses.push_back(std::make_unique<KaBubble>(CRect(k * 35, 10, k * 35 + 30, 80), 0.5f));
    ASSERT_TRUE(list.Add(lenses.back().get()));
    if (k == 5) {
      ASSERT_TRUE(list.Add(&lens));
    }
  }
  KaTransformPainter painter;
  painter.SetExecutor(&pool);
  KaSurface source;
  ASSERT_TRUE(Make(source, 460, 280, KaSurface::RGB_32, 3));
  for (int paint = 1; paint <= 3; ++paint) {
    EXPECT_FALSE(painter.Paint(list, source, target));
    EXPECT_EQ(lens.begins, paint);
    EXPECT_EQ(lens.ends, paint);
  }
  // The painter paints as a serial one afterwards (from the second paint
  // on, when both have made their tables).
  ASSERT_TRUE(list.Remove(&lens));
  KaTransformPainter serial;
  KaSurface alone;
  for (int paint = 0; paint < 2; ++paint) {
    ASSERT_TRUE(Make(alone, 460, 280, KaSurface::RGB_32, 2));
    ASSERT_TRUE(Make(target, 460, 280, KaSurface::RGB_32, 2));
    ASSERT_TRUE(painter.Paint(list, source, target));
    ASSERT_TRUE(serial.Paint(list, source, alone));
  }
  EXPECT_TRUE(SameStats(painter.LastPaint(), serial.LastPaint()));
  EXPECT_TRUE(SameImage(alone, target));
}

}  // namespace

namespace {

// Counts the Runs it is handed; shares nothing below the default threshold.
class CountingPool final : public KaExecutor {
 public:
  int Concurrency() const override { return pool.Concurrency(); }
  void Run(int count, Task task, void* context) override {
    ++runs;
    pool.Run(count, task, context);
  }
  KaThreadPool pool{4};
  int runs = 0;
};

// A paint too small to pay for waking a pool's workers is painted on the
// caller's thread (no Run at all); a large one is shared. Both paint what
// the serial paint paints.
TEST(PaintBatch, SmallPaintsStayOnTheCaller) {
  struct Case {
    int width, height;
    bool shared;
  };
  for (const Case c : {Case{64, 48, false}, Case{720, 477, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    KaSurface source, serial, pooled;
    ASSERT_TRUE(Make(source, c.width, c.height, KaSurface::RGB_32, 1));
    ASSERT_TRUE(Make(serial, c.width, c.height, KaSurface::RGB_32, 2));
    ASSERT_TRUE(Make(pooled, c.width, c.height, KaSurface::RGB_32, 2));
    // Turning: painted from its formula, a few tenths of a nanosecond a
    // pixel, so 64 x 48 is a few microseconds and 720 x 477 well over 100.
    KaRotation rotation(CRect(0, 0, c.width, c.height), 30);
    KaTransformPainter alone, shared;
    CountingPool pool;
    shared.SetExecutor(&pool);
    ASSERT_TRUE(alone.Paint(rotation, source, serial));
    ASSERT_TRUE(shared.Paint(rotation, source, pooled));
    EXPECT_EQ(pool.runs > 0, c.shared);
    EXPECT_TRUE(SameStats(shared.LastPaint(), alone.LastPaint()));
    EXPECT_TRUE(SameImage(serial, pooled));
  }
}

}  // namespace
