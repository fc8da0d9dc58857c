// Smooth painting: the fast smooth route paints what the per-pixel bilinear
// reference paints, on every format, clip and scene; the blend follows its
// stated rule (weights, neighbours that exist, one rounding); the fine cells
// are the cells before rounding; palettes stay nearest.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"
#include "paint/surfaces.h"
#include "paint/threaded.h"

namespace {

using paint_test::CopyPixels;
using paint_test::Make;
using paint_test::SameImage;

constexpr int kWidth = 150;
constexpr int kHeight = 110;

// Paints transform smooth on both paths over the same target; the images
// must agree, and differ from the nearest paint unless the effect's points
// are whole pixels. Once on a source smaller than the target, so that some
// sources and neighbours fall off it, once on one as large. Three paints
// each: the second makes the kept tables, the third reads them.
void ExpectSmoothAgrees(KaTransform& transform, const std::string& what, bool whole = false,
                        bool fastOnly = true) {
  const KaSurface::FORMAT formats[] = {KaSurface::RGB_565, KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS,
                                       KaSurface::RGB_24, KaSurface::RGB_32, KaSurface::RGB_32_NO_MASKS};
  const CRect clip(7, 5, 120, 93);
  for (KaSurface::FORMAT format : formats)
  for (int smaller = 0; smaller < 2; ++smaller) {
    KaSurface source, fast, reference, nearest;
    ASSERT_TRUE(Make(source, kWidth - 10 * smaller, kHeight - 6 * smaller, format, 7));
    ASSERT_TRUE(Make(fast, kWidth, kHeight, format, 9));
    ASSERT_TRUE(Make(reference, kWidth, kHeight, format, 9));
    ASSERT_TRUE(Make(nearest, kWidth, kHeight, format, 9));
    for (int edges = 0; edges < 2; ++edges)
    for (const CRect* c : {static_cast<const CRect*>(nullptr), &clip}) {
      KaTransformPainter a(KaTransformPainter::FAST), b(KaTransformPainter::PER_PIXEL), n;
      a.Sampling = KaTransformPainter::SMOOTH;
      b.Sampling = KaTransformPainter::SMOOTH;
      a.Edges = b.Edges = edges ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
      for (int round = 0; round < 3; ++round) {
        if (c) {
          ASSERT_TRUE(a.Paint(transform, source, fast, *c));
          ASSERT_TRUE(b.Paint(transform, source, reference, *c));
        } else {
          ASSERT_TRUE(a.Paint(transform, source, fast));
          ASSERT_TRUE(b.Paint(transform, source, reference));
        }
        EXPECT_TRUE(SameImage(fast, reference)) << what << ", format " << format << (c ? ", clipped" : "")
                                                << (edges ? ", soft" : "") << (smaller ? ", smaller source" : "")
                                                << ", paint " << round;
      }
      EXPECT_EQ(a.LastPaint().Pixels(), b.LastPaint().Pixels()) << what;
      if (fastOnly) {
        EXPECT_EQ(a.LastPaint().Mapped, 0) << what;  // cells or the formula, no MapFine
      }
      if (!c && !edges && !smaller) {
        ASSERT_TRUE(n.Paint(transform, source, nearest));
        EXPECT_EQ(SameImage(fast, nearest), whole) << what << ", format " << format;
      }
    }
  }
}

// A transform whose point before rounding is given: Map rounds it as the
// effects do, MapFine answers it, within box.
struct Fixed : KaTransform {
  std::int64_t fx, fy;
  KaRect box;
  Fixed(const CRect& area, std::int64_t x, std::int64_t y, const KaRect& b)
      : PIXEL_OP<CPoint>(area), fx(x), fy(y), box(b) {}
  bool Map(int x, int y, CPoint& s) const override {
    if (!Area.PtInRect(CPoint(x, y))) return false;
    s = CPoint(int(std::floor((fx + 128) / 256.0)), int(std::floor((fy + 128) / 256.0)));
    return true;
  }
  bool MapFine(int x, int y, KaFinePoint& s) const override {
    if (!Area.PtInRect(CPoint(x, y))) return false;
    s.x = fx, s.y = fy, s.Box = box;
    return true;
  }
};

TEST(SmoothPaint, FastPathEqualsReferenceForEveryEffect) {
  KaBubble bubble(CRect(10, 8, 110, 108), 0.6f);
  ExpectSmoothAgrees(bubble, "bubble");
  KaZRotation card(CRect(20, 4, 121, 100), 37);
  ExpectSmoothAgrees(card, "z-rotation");
  card.ReCalculate(-130);  // new cells: the fine cells are made again
  ExpectSmoothAgrees(card, "z-rotation refilled");
  KaRightAngleBendX bendX(CRect(0, 0, 90, 80), KaRightAngleBend::TOP_LEFT);
  ExpectSmoothAgrees(bendX, "bend x");
  KaRightAngleBendY bendY(CRect(30, 20, 140, 105), KaRightAngleBend::BOTTOM_RIGHT);
  ExpectSmoothAgrees(bendY, "bend y");
  KaWater water(CRect(5, 5, 145, 100), 0);
  water.ShiftPhase();
  ExpectSmoothAgrees(water, "water", true);
  KaDroplet drop(CRect(15, 10, 115, 100));
  for (int k = 0; k < 3; ++k) drop.IncrementPhase();
  ExpectSmoothAgrees(drop, "droplet");
  KaRotation spin(CRect(12, 6, 132, 104), 0);
  spin.CenterAxis();
  ASSERT_TRUE(spin.SetAngle(30.25));
  ExpectSmoothAgrees(spin, "rotation");
  spin.MoveBy(9, 3, false);
  bubble.MoveBy(-4, 2, false);
  ExpectSmoothAgrees(spin, "rotation moved");
  ExpectSmoothAgrees(bubble, "bubble moved");
  // An Area reaching far beyond the target: its sums in 64 bits.
  KaRotation far(CRect(-(1 << 22), 0, 140, 100), 0);
  far.AxisX = float((1 << 22) + 60);
  far.AxisY = 50.0f;
  ASSERT_TRUE(far.SetAngle(-21.5));
  ExpectSmoothAgrees(far, "rotation of a far-reaching Area");
  // An axis far away: points beyond 32 bits in 1/256 pixel, and, turned by
  // a hair, points a few pixels over.
  KaRotation away(CRect(0, 0, 140, 100), 0);
  away.AxisX = 3.0e7f;
  away.AxisY = -2.5e6f;
  for (double angle : {-3.25, 2.0e-5}) {
    ASSERT_TRUE(away.SetAngle(angle));
    ExpectSmoothAgrees(away, "rotation about a far axis by " + std::to_string(angle), angle == -3.25);
  }
  ASSERT_TRUE(spin.SetPlacement(0.375, -0.8125));
  ExpectSmoothAgrees(spin, "rotation placed");
}

// Sources beyond what the vector forms' 32-bit roundings hold (2^23 pixels,
// 2^31 in 1/256 pixel) from an Area inside their bound: every lane that
// does not fit must be taken for a point off the source, as the 64-bit
// point is, and none painted from a wrapped or saturated value. About an
// axis 2^22 pixels over, a half turn lands on both sides of 2^23 within one
// row (some lanes of a vector fit, the next do not); 10^7 over, none fits;
// about an axis at 3 x 10^38 the sums pass float's range (infinite).
TEST(SmoothPaint, SourcesBeyondThirtyTwoBitsAgree) {
  struct Case {
    float axisX, axisY;
    double angle;
  };
  const Case cases[] = {
      {4194339.0f, 50.0f, 180.0}, {1.0e7f, 4.0e6f, 180.0}, {1.0e7f, -6.0e6f, 90.0},
      {-9.0e6f, 3.0f, -63.5},     {3.0e38f, 50.0f, 180.0}, {40.0f, -3.0e38f, 90.0},
  };
  for (const Case& c : cases) {
    KaRotation away(CRect(0, 0, 140, 100), 0);
    away.AxisX = c.axisX;
    away.AxisY = c.axisY;
    ASSERT_TRUE(away.SetAngle(c.angle));
    // Nothing lies on the source: nearest and smooth paint nothing alike.
    ExpectSmoothAgrees(away, "rotation by " + std::to_string(c.angle) + " about (" + std::to_string(c.axisX) + ", " +
                                 std::to_string(c.axisY) + ")", true);
  }
}

// Placements of every sign and of fractions not a multiple of 1/256: the
// fast path blends the placed point as MapFine does.
TEST(SmoothPaint, PlacedRotationsAgree) {
  for (double shift : {0.5, -0.375, 1.0 / 3.0, -1.0}) {
    KaRotation spin(CRect(12, 6, 132, 104), 0);
    spin.CenterAxis();
    ASSERT_TRUE(spin.SetAngle(17.75));
    ASSERT_TRUE(spin.SetPlacement(shift, -shift / 2));
    ExpectSmoothAgrees(spin, "rotation placed by " + std::to_string(shift));
  }
}

// The kept-table tests' setting: a 32-bit source and a smaller one, two
// targets alike, and a fast and a reference smooth painter.
struct KeptScene {
  KaSurface source, small, fast, reference;
  KaTransformPainter a{KaTransformPainter::FAST}, b{KaTransformPainter::PER_PIXEL};

  bool Make(int smallWidth, int smallHeight) {
    a.Sampling = b.Sampling = KaTransformPainter::SMOOTH;
    return paint_test::Make(source, kWidth, kHeight, KaSurface::RGB_32, 7) &&
           paint_test::Make(small, smallWidth, smallHeight, KaSurface::RGB_32, 7) &&
           paint_test::Make(fast, kWidth, kHeight, KaSurface::RGB_32, 9) &&
           paint_test::Make(reference, kWidth, kHeight, KaSurface::RGB_32, 9);
  }
};

// A still rotation painted again is painted from a kept table of its
// formula; a new angle, placement, move or source size is a new formula and
// never meets the old table.
TEST(SmoothPaint, StillRotationsKeepATable) {
  KaRotation spin(CRect(12, 6, 132, 104), 0);
  spin.CenterAxis();
  ASSERT_TRUE(spin.SetAngle(21.5));
  KeptScene scene;
  ASSERT_TRUE(scene.Make(100, 90));
  auto& [source, small, fast, reference, a, b] = scene;
  struct Change {
    std::function<void()> make;
    bool same;  // the formula is the one of the step before
  } changes[] = {
      {[] {}, false},
      {[] {}, true},
      {[&] { spin.SetAngle(-40.25); }, false},
      {[&] { spin.SetPlacement(0.25, 0.5); }, false},
      {[&] { spin.MoveBy(3, -2, false); }, false},
      {[] {}, true},
  };
  for (const Change& change : changes) {
    change.make();
    for (int round = 0; round < 3; ++round) {
      const KaSurface& from = round == 2 ? small : source;
      ASSERT_TRUE(a.Paint(spin, from, fast));
      ASSERT_TRUE(b.Paint(spin, from, reference));
      EXPECT_TRUE(SameImage(fast, reference)) << round;
      // A formula is kept the second time it is seen; the smaller source
      // is a formula of its own.
      EXPECT_EQ(a.LastPaint().Tabled > 0, round == 1 || change.same) << round;
    }
  }
}

// A buffered effect painted again is painted from its kept smooth table:
// kept across a move, painted from the cells while the source does not
// hold what the table blends, and from the cells while the budget leaves no
// room for it, the same pixels as the reference throughout.
TEST(SmoothPaint, KeptTablesFollowTheEffect) {
  KaBubble bubble(CRect(10, 8, 90, 88), 0.6f);
  KeptScene scene;
  ASSERT_TRUE(scene.Make(70, 60));
  auto& [source, small, fast, reference, a, b] = scene;
  struct Step {
    const char* what;
    int dx, dy;
    bool smallSource;
    std::size_t budget;
    bool forget;
    bool tabled;
  } steps[] = {
      {"first sight", 0, 0, false, SIZE_MAX, false, false},
      {"made", 0, 0, false, SIZE_MAX, false, true},
      {"kept", 0, 0, false, SIZE_MAX, false, true},
      {"moved", 23, -5, false, SIZE_MAX, false, true},
      {"neighbours off a smaller source", 0, 0, true, SIZE_MAX, false, false},
      {"back on the large one", 0, 0, false, SIZE_MAX, false, true},
      {"budget too small", 0, 0, false, 1000, false, false},
      {"forgotten, seen again", 0, 0, false, SIZE_MAX, true, false},
      {"made again", 0, 0, false, SIZE_MAX, false, true},
  };
  std::size_t kept = 0;
  for (const Step& step : steps) {
    bubble.MoveBy(step.dx, step.dy, false);
    a.SetKeptBudget(step.budget);
    if (step.forget) a.Forget();
    const KaSurface& from = step.smallSource ? small : source;
    ASSERT_TRUE(a.Paint(bubble, from, fast));
    ASSERT_TRUE(b.Paint(bubble, from, reference));
    EXPECT_TRUE(SameImage(fast, reference)) << step.what;
    EXPECT_EQ(a.LastPaint().Tabled > 0, step.tabled) << step.what;
    EXPECT_EQ(a.LastPaint().Mapped, 0) << step.what;
    if (std::string(step.what) == "made") kept = a.KeptBytes();
    if (std::string(step.what) == "moved") {
      EXPECT_EQ(a.KeptBytes(), kept) << "a move makes no new table";
    }
  }
  EXPECT_GT(kept, std::size_t(80 * 80 * 6));
}

// Smooth paints shared among an executor's threads (pools of 1, 2, 3 and 8)
// paint and count as a serial paint, from the cells, kept tables, the
// rotation's rows and MapFine alike, on every pixel size, hard and soft.
TEST(SmoothPaint, ThreadedPaintsEqualSerialOnes) {
  KaBubble bubble(CRect(10, 8, 110, 108), 0.6f);
  KaRotation spin(CRect(12, 6, 132, 104), 0);
  spin.CenterAxis();
  ASSERT_TRUE(spin.SetAngle(30.25));
  ASSERT_TRUE(spin.SetPlacement(0.25, -0.5));
  KaZRotation card(CRect(20, 4, 121, 100), 37);
  KaTransformList overlapping;
  overlapping.Add(&bubble);
  overlapping.Add(&card);
  // The crowd nested, beside a member standing alone.
  KaBubble aside(CRect(125, 10, 148, 40), 0.5f);
  KaTransformList nested;
  nested.Add(&overlapping);
  nested.Add(&aside);
  KaTransform* scenes[] = {&bubble, &spin, &card, &overlapping, &nested};
  for (KaSurface::FORMAT format : {KaSurface::RGB_565, KaSurface::RGB_24, KaSurface::RGB_32})
  for (KaTransform* scene : scenes)
  for (int edges = 0; edges < 2; ++edges) {
    KaSurface source, serial;
    ASSERT_TRUE(Make(source, kWidth, kHeight, format, 7));
    ASSERT_TRUE(Make(serial, kWidth, kHeight, format, 9));
    KaSurface twins[paint_test::kTwins];
    KaTransformPainter one, many[paint_test::kTwins];
    auto smooth = [&](KaTransformPainter& p) {
      p.Sampling = KaTransformPainter::SMOOTH;
      p.Edges = edges ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
    };
    smooth(one);
    for (int k = 0; k < paint_test::kTwins; ++k) {
      ASSERT_TRUE(Make(twins[k], kWidth, kHeight, format, 9));
      smooth(many[k]);
      many[k].SetExecutor(&paint_test::TwinPool(k));
    }
    for (int round = 0; round < 3; ++round) {  // the second makes the tables, the third reads them
      ASSERT_TRUE(one.Paint(*scene, source, serial));
      for (int k = 0; k < paint_test::kTwins; ++k) {
        ASSERT_TRUE(many[k].Paint(*scene, source, twins[k]));
        EXPECT_TRUE(SameImage(twins[k], serial)) << paint_test::kTwinThreads[k] << " threads, format " << format;
        EXPECT_TRUE(paint_test::SameStats(many[k].LastPaint(), one.LastPaint()));
      }
    }
  }
}

TEST(SmoothPaint, ListsComposeTheirMembersSmooth) {
  KaBubble bubble(CRect(0, 0, 60, 60), 0.5f);
  KaRotation spin(CRect(70, 10, 140, 90), 0);
  spin.CenterAxis();
  spin.SetAngle(-12.5);
  KaZRotation card(CRect(40, 30, 100, 100), 50);
  KaTransformList disjoint;
  disjoint.Add(&bubble);
  disjoint.Add(&spin);
  disjoint.UpdateRegions();
  ASSERT_TRUE(disjoint.Disjoint);
  ExpectSmoothAgrees(disjoint, "disjoint list");
  KaTransformList overlapping;
  overlapping.Add(&bubble);
  overlapping.Add(&card);
  overlapping.Add(&spin);
  ExpectSmoothAgrees(overlapping, "overlapping list", false, false);
  KaTransformList nested;
  nested.Add(&disjoint);
  nested.Add(&card);
  ExpectSmoothAgrees(nested, "nested lists", false, false);
  // Buffered effects crowding one another, some cells naming no source
  // where a later member holds the pixel: with hard edges the list is
  // painted from its members' cells and fine cells, moved or not.
  KaBubble near(CRect(10, 10, 50, 50), 0.6f), far(CRect(30, 25, 80, 75), 0.4f);
  KaRightAngleBendX bend(CRect(60, 5, 110, 55), KaRightAngleBend::TOP_LEFT);
  KaZRotation turned(CRect(20, 40, 70, 95), 65);
  KaTransformList crowd;
  crowd.Add(&near);
  crowd.Add(&turned);
  crowd.Add(&far);
  crowd.Add(&bend);
  ExpectSmoothAgrees(crowd, "buffered crowd", false, false);
  far.MoveBy(7, -4, false);
  turned.MoveBy(-3, 5, false);
  ExpectSmoothAgrees(crowd, "buffered crowd, moved", false, false);
  // Beside a nested list standing alone, which takes no part in the
  // crowd's composition.
  KaBubble small(CRect(114, 62, 134, 82), 0.5f);
  KaRotation tilted(CRect(128, 80, 148, 106), 0);
  tilted.CenterAxis();
  tilted.SetAngle(20);
  KaTransformList aside, scene;
  aside.Add(&small);
  aside.Add(&tilted);
  scene.Add(&near);
  scene.Add(&turned);
  scene.Add(&aside);
  scene.Add(&far);
  scene.Add(&bend);
  ExpectSmoothAgrees(scene, "buffered crowd beside a nested list", false, false);
  // Nested lists whose members stand alone all the way down paint through
  // the members' own routes and crowds, a crowd nested in a list as well.
  KaTransformList crowds;
  crowds.Add(&crowd);
  crowds.Add(&small);
  ExpectSmoothAgrees(crowds, "a crowd nested in a list");
  // Where one member lies inside a nested list's Area (not among its
  // members) the nested list answers, after it, with the pixel itself
  // where the member has no source: the tree's composition decides.
  KaBubble corner(CRect(0, 0, 30, 30), 0.5f), opposite(CRect(100, 80, 140, 108), 0.5f);
  KaRotation inside(CRect(45, 35, 95, 75), 0);
  inside.CenterAxis();
  inside.SetAngle(33);
  KaTransformList spread, gap;
  spread.Add(&corner);
  spread.Add(&opposite);
  gap.Add(&inside);
  gap.Add(&spread);
  ExpectSmoothAgrees(gap, "a member in a nested list's Area", false, false);
  KaSurface source, target;
  ASSERT_TRUE(Make(source, kWidth, kHeight, KaSurface::RGB_32, 7));
  ASSERT_TRUE(Make(target, kWidth, kHeight, KaSurface::RGB_32, 9));
  for (int edges = 0; edges < 2; ++edges) {
    KaTransformPainter painter;
    painter.Sampling = KaTransformPainter::SMOOTH;
    painter.Edges = edges ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(painter.Paint(crowd, source, target));
      EXPECT_EQ(painter.LastPaint().Mapped, 0) << "edges " << edges << ", paint " << round;
      ASSERT_TRUE(painter.Paint(scene, source, target));
      // Only the nested list's pixels go through MapFine.
      EXPECT_LE(painter.LastPaint().Mapped, aside.Area.Width64() * aside.Area.Height64())
          << "edges " << edges << ", paint " << round;
    }
  }
}

// A still crowd is painted again from a kept table of its composition;
// whatever its pixels depend on (a member's place or cells, the source's
// size, the clip) makes another, and the old one is met again only where
// everything is as it was. The same pixels as the reference throughout,
// without MapFine, hard and soft.
TEST(SmoothPaint, CrowdTablesFollowTheirMembers) {
  KaBubble near(CRect(10, 10, 50, 50), 0.6f), far(CRect(30, 25, 80, 75), 0.4f);
  KaZRotation turned(CRect(20, 40, 70, 95), 65);
  KaRightAngleBendX bend(CRect(60, 5, 110, 55), KaRightAngleBend::TOP_LEFT);
  KaTransformList crowd;
  for (KaTransform* member : std::initializer_list<KaTransform*>{&near, &turned, &far, &bend}) crowd.Add(member);
  const CRect clip(15, 12, 90, 80);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool smallSource, clipped;
    std::size_t budget;
    bool tabled;
  } steps[] = {
      {"first sight", [] {}, false, false, SIZE_MAX, false},
      {"made", [] {}, false, false, SIZE_MAX, true},
      {"kept", [] {}, false, false, SIZE_MAX, true},
      {"a member moved", [&] { far.MoveBy(7, -4, false); }, false, false, SIZE_MAX, false},
      {"moved back", [&] { far.MoveBy(-7, 4, false); }, false, false, SIZE_MAX, true},
      {"cells rewritten", [&] { turned.ReCalculate(40); }, false, false, SIZE_MAX, false},
      {"rewritten, kept", [] {}, false, false, SIZE_MAX, true},
      {"a smaller source", [] {}, true, false, SIZE_MAX, false},
      {"clipped", [] {}, false, true, SIZE_MAX, false},
      {"clipped, kept", [] {}, false, true, SIZE_MAX, true},
      {"budget too small", [&] { turned.ReCalculate(65); }, false, false, 1000, false},
      {"again too small", [] {}, false, false, 1000, false},
  };
  for (int edges = 0; edges < 2; ++edges) {
    KeptScene scene;
    ASSERT_TRUE(scene.Make(70, 60));
    auto& [source, small, fast, reference, a, b] = scene;
    a.Edges = b.Edges = edges ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
    for (const Step& step : steps) {
      step.change();
      a.SetKeptBudget(step.budget);
      const KaSurface& from = step.smallSource ? small : source;
      if (step.clipped) {
        ASSERT_TRUE(a.Paint(crowd, from, fast, clip));
        ASSERT_TRUE(b.Paint(crowd, from, reference, clip));
      } else {
        ASSERT_TRUE(a.Paint(crowd, from, fast));
        ASSERT_TRUE(b.Paint(crowd, from, reference));
      }
      EXPECT_TRUE(SameImage(fast, reference)) << step.what << ", edges " << edges;
      // From the composition's table no pixel goes through the chain of
      // the members' cells (Spanned).
      EXPECT_EQ(a.LastPaint().Spanned == 0, step.tabled) << step.what << ", edges " << edges;
      EXPECT_EQ(a.LastPaint().Mapped, 0) << step.what << ", edges " << edges;
      EXPECT_EQ(a.LastPaint().Pixels(), b.LastPaint().Pixels()) << step.what << ", edges " << edges;
    }
  }
}

// A crowd whose members move every frame is never the same list twice:
// each member's pixels come from its own kept table wherever the
// composition ends with it, moved or not, and from the chain through the
// cells elsewhere. Every frame as the reference paints it, on a pool as on
// the caller's thread, clipped or not, hard and soft, on each pixel size.
TEST(SmoothPaint, MovingCrowdsPaintFromTheirMembersTables) {
  KaBubble near(CRect(10, 10, 50, 50), 0.6f), far(CRect(30, 25, 80, 75), 0.4f);
  KaZRotation turned(CRect(20, 40, 70, 95), 65);
  KaRightAngleBendX bend(CRect(60, 5, 110, 55), KaRightAngleBend::TOP_LEFT);
  KaTransformList crowd;
  for (KaTransform* member : std::initializer_list<KaTransform*>{&near, &turned, &far, &bend}) crowd.Add(member);
  const CRect clip(15, 12, 90, 80);
  for (KaSurface::FORMAT format : {KaSurface::RGB_565, KaSurface::RGB_24, KaSurface::RGB_32})
  for (int edges = 0; edges < 2; ++edges)
  for (const CRect* c : {static_cast<const CRect*>(nullptr), &clip}) {
    KaSurface source, fast, pooled, reference;
    ASSERT_TRUE(Make(source, kWidth - 10, kHeight - 6, format, 7));
    ASSERT_TRUE(Make(fast, kWidth, kHeight, format, 9));
    ASSERT_TRUE(Make(pooled, kWidth, kHeight, format, 9));
    ASSERT_TRUE(Make(reference, kWidth, kHeight, format, 9));
    KaTransformPainter a, p, b(KaTransformPainter::PER_PIXEL);
    p.SetExecutor(&paint_test::TwinPool(2));
    for (KaTransformPainter* painter : {&a, &p, &b}) {
      painter->Sampling = KaTransformPainter::SMOOTH;
      painter->Edges = edges ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
    }
    for (int frame = 0; frame < 6; ++frame) {
      near.MoveBy(2, 1, false);
      far.MoveBy(-1, 1, false);
      turned.MoveBy(1, -2, false);
      bend.MoveBy(-2, frame % 2, false);
      for (KaTransformPainter* painter : {&a, &p, &b}) {
        KaSurface& target = painter == &a ? fast : painter == &p ? pooled : reference;
        ASSERT_TRUE(c ? painter->Paint(crowd, source, target, *c) : painter->Paint(crowd, source, target));
      }
      const std::string what = "format " + std::to_string(format) + (edges ? ", soft" : "") +
                               (c ? ", clipped" : "") + ", frame " + std::to_string(frame);
      EXPECT_TRUE(SameImage(fast, reference)) << what;
      EXPECT_TRUE(SameImage(pooled, fast)) << what;
      EXPECT_TRUE(paint_test::SameStats(p.LastPaint(), a.LastPaint())) << what;
      EXPECT_EQ(a.LastPaint().Mapped, 0) << what;
      EXPECT_EQ(a.LastPaint().Pixels(), b.LastPaint().Pixels()) << what;
      // The members' tables are made the second time they are seen.
      if (frame > 0) {
        EXPECT_GT(a.LastPaint().Tabled, 0) << what;
      }
    }
    near.MoveBy(-12, -6, false);
    far.MoveBy(6, -6, false);
    turned.MoveBy(-6, 12, false);
    bend.MoveBy(12, -3, false);
  }
}

// The rule on a 32-bit source of two columns: weights, renormalising at the
// source's edge and at the box's, one rounding.
TEST(SmoothPaint, BlendFollowsTheRule) {
  KaSurface source, target;
  ASSERT_TRUE(source.Allocate(2, 2, KaSurface::RGB_32));
  ASSERT_TRUE(target.Allocate(4, 1, KaSurface::RGB_32));
  source.SetValue(0, 0, 0x00000000);
  source.SetValue(1, 0, 0x000000FF);
  source.SetValue(0, 1, 0x0000FF00);
  source.SetValue(1, 1, 0x00FF0000);
  struct Case {
    std::int64_t fx, fy;
    KaRect box;
    DWORD expected;
    bool soft = false;
  } cases[] = {
      // A quarter along x, half along y: (1, 0) weighs 1/8, (0, 1) 3/8 and
      // (1, 1) 1/8: bytes 31.9, 95.6 and 31.9 round to 32, 96 and 32.
      {64, 128, KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x00206020},
      // Past the source's right edge by a quarter: only column 1 exists, so
      // its two pixels are blended half and half: red 127.5 rounds up.
      {256 + 64, 128, KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x00800080},
      // The box holds row 0 only: (0, 0) and (1, 0), three quarters of (1, 0).
      {192, 128, KaRect(0, 0, 2, 1), 0x000000BF},
      // A whole pixel: that pixel.
      {256, 256, KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x00FF0000},
      // Soft edges: the quarter past the edge shows the target 0x12345678
      // (bytes 0x78, 0x56, 0x34): 3/8 * 255 + 1/4 * 120 = 125.6, 1/4 * 86 =
      // 21.5 (halves up), 3/8 * 255 + 1/4 * 52 = 108.6.
      {256 + 64, 128, KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x006D167E, true},
      // No neighbour counts: the target stays.
      {512 + 64, 128, KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x00345678, true},
  };
  for (const Case& c : cases) {
    Fixed t(CRect(0, 0, 1, 1), c.fx, c.fy, c.box);
    for (auto path : {KaTransformPainter::FAST, KaTransformPainter::PER_PIXEL}) {
      KaTransformPainter painter(path);
      painter.Sampling = KaTransformPainter::SMOOTH;
      painter.Edges = c.soft ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
      target.SetValue(0, 0, 0x12345678);
      ASSERT_TRUE(painter.Paint(t, source, target));
      EXPECT_EQ(target.GetValue(0, 0) & 0xFFFFFF, c.expected) << c.fx << ", " << c.fy;
    }
  }
}

// 16-bit fields are blended in their own widths: 5-6-5 halfway between
// red 31 and red 0 gives 15.5, so 16 (not 8-bit 127.5 narrowed).
TEST(SmoothPaint, SixteenBitFieldsBlendInTheirOwnWidth) {
  KaSurface source, target;
  ASSERT_TRUE(source.Allocate(2, 1, KaSurface::RGB_565));
  ASSERT_TRUE(target.Allocate(1, 1, KaSurface::RGB_565));
  source.SetValue(0, 0, 31u << 11 | 63u << 5);
  source.SetValue(1, 0, 0);
  Fixed t(CRect(0, 0, 1, 1), 128, 0, KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  KaTransformPainter painter;
  painter.Sampling = KaTransformPainter::SMOOTH;
  ASSERT_TRUE(painter.Paint(t, source, target));
  EXPECT_EQ(target.GetValue(0, 0), 16u << 11 | 32u << 5);
}

TEST(SmoothPaint, PalettesAndWholePixelPointsPaintAsNearest) {
  KaBubble bubble(CRect(4, 4, 84, 84), 0.5f);
  KaWater water(CRect(0, 0, 90, 90), 0);
  struct Scene {
    KaTransform* t;
    KaSurface::FORMAT format;
  } scenes[] = {{&bubble, KaSurface::PALETTE_8}, {&water, KaSurface::RGB_32}, {&water, KaSurface::RGB_565}};
  for (const Scene& s : scenes) {
    KaSurface source, a, b;
    ASSERT_TRUE(Make(source, 90, 90, s.format, 3));
    ASSERT_TRUE(Make(a, 90, 90, s.format, 4));
    ASSERT_TRUE(Make(b, 90, 90, s.format, 4));
    KaTransformPainter smooth, nearest;
    smooth.Sampling = KaTransformPainter::SMOOTH;
    ASSERT_TRUE(smooth.Paint(*s.t, source, a));
    ASSERT_TRUE(nearest.Paint(*s.t, source, b));
    EXPECT_TRUE(SameImage(a, b)) << s.format;
  }
}

TEST(SmoothPaint, FineCellsAreTheCellsBeforeRounding) {
  KaBubble bubble(CRect(0, 0, 64, 64), 1.7f);
  KaZRotation card(CRect(0, 0, 61, 20), 33);
  KaRightAngleBendX bend(CRect(0, 0, 50, 40), KaRightAngleBend::TOP_RIGHT);
  for (KaBufferedTransform* t : std::vector<KaBufferedTransform*>{&bubble, &card, &bend}) {
    EXPECT_EQ(t->CurrentFine(), nullptr);  // nothing is made until asked
    ASSERT_TRUE(t->PrepareSmooth());
    const PIXEL_OP_BUFFER<CPoint>* fine = t->CurrentFine();
    ASSERT_NE(fine, nullptr);
    int fractional = 0;
    for (int i = 0; i < fine->cx; ++i) {
      for (int j = 0; j < fine->cy; ++j) {
        const CPoint c = t->Buffer->Columns[i][j], f = fine->Columns[i][j];
        if (c.x == KaZRotation::kNoSource) continue;
        EXPECT_LE(std::abs(std::int64_t(c.x) * 256 - f.x), 128) << i << ", " << j;
        EXPECT_LE(std::abs(std::int64_t(c.y) * 256 - f.y), 128) << i << ", " << j;
        fractional += (f.x & 255) != 0 || (f.y & 255) != 0;
      }
    }
    EXPECT_GT(fractional, 0);
  }
  // New cells leave the old fine cells behind.
  card.ReCalculate(20);
  EXPECT_EQ(card.CurrentFine(), nullptr);
  // The droplet's frame shown, before truncation: within a pixel above.
  KaDroplet drop(CRect(0, 0, 100, 100));
  ASSERT_TRUE(drop.PrepareSmooth());
  ASSERT_NE(drop.FineFrames[0].get(), nullptr);
  EXPECT_EQ(drop.FineFrames[1].get(), nullptr);
  const CPoint f = drop.FineFrames[0]->Columns[50][54];
  EXPECT_EQ(drop.Frames[0]->Object->Buffer->Columns[50][54], CPoint(50, 70));
  EXPECT_EQ(f.x, 50 * 256);
  EXPECT_EQ(f.y, 71 * 256);  // 70.99999999999998, truncated to 70 but blended as 71
}

// A sprite turned by soft edges: its border pixels, and those just outside
// it, show part sprite and part background; the rest is as with hard edges.
TEST(SmoothPaint, SoftEdgesBlendOnlyTheBorder) {
  KaRotation spin(CRect(20, 20, 80, 80), 0);
  spin.CenterAxis();
  spin.SetAngle(33.3);
  KaSurface source, hard, soft;
  ASSERT_TRUE(Make(source, 100, 100, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(hard, 100, 100, KaSurface::RGB_32, 2));
  ASSERT_TRUE(Make(soft, 100, 100, KaSurface::RGB_32, 2));
  KaTransformPainter painter;
  painter.Sampling = KaTransformPainter::SMOOTH;
  ASSERT_TRUE(painter.Paint(spin, source, hard));
  painter.Edges = KaTransformPainter::SOFT;
  ASSERT_TRUE(painter.Paint(spin, source, soft));
  int differing = 0, far = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (hard.GetValue(x, y) == soft.GetValue(x, y)) continue;
      ++differing;
      // Only where the point lies within a pixel of the Area's edge.
      KaFinePoint f;
      if (!spin.MapFine(x, y, f) && !spin.MapEdge(x, y, f)) {
        ++far;
        continue;
      }
      const std::int64_t lo = 20 * 256, hi = 79 * 256;
      if (f.x > lo && f.x < hi && f.y > lo && f.y < hi) ++far;
    }
  }
  // The turned border inside the Area (where the Area itself cuts the
  // sprite off, the edge stays as the Area makes it).
  EXPECT_GT(differing, 60);
  EXPECT_EQ(far, 0);
}

// A placement moves the picture: by half a pixel each pixel blends two
// neighbours equally, by a whole pixel it shows the source one pixel over;
// Map and the nearest paint ignore it.
TEST(SmoothPaint, PlacementMovesThePictureByFractions) {
  KaSurface source, half, whole, moved;
  ASSERT_TRUE(Make(source, 60, 40, KaSurface::RGB_32, 3));
  ASSERT_TRUE(Make(half, 60, 40, KaSurface::RGB_32, 4));
  ASSERT_TRUE(Make(whole, 60, 40, KaSurface::RGB_32, 4));
  ASSERT_TRUE(Make(moved, 60, 40, KaSurface::RGB_32, 4));
  KaRotation spin(CRect(10, 5, 50, 35), 0);
  spin.CenterAxis();
  KaTransformPainter painter;
  painter.Sampling = KaTransformPainter::SMOOTH;
  ASSERT_TRUE(spin.SetPlacement(0.5, 0.0));
  CPoint s;
  ASSERT_TRUE(spin.Map(20, 10, s));
  EXPECT_EQ(s, CPoint(20, 10));
  ASSERT_TRUE(painter.Paint(spin, source, half));
  for (int x = 11; x < 50; ++x) {
    const DWORD a = source.GetValue(x - 1, 12), b = source.GetValue(x, 12);
    for (int shift = 0; shift < 32; shift += 8) {
      const DWORD mean = (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) / 2;  // halves up
      EXPECT_EQ((half.GetValue(x, 12) >> shift) & 0xFF, mean) << x;
    }
  }
  ASSERT_TRUE(spin.SetPlacement(1.0, -1.0));
  ASSERT_TRUE(painter.Paint(spin, source, whole));
  KaTransformPainter nearest;
  ASSERT_TRUE(nearest.Paint(spin, source, moved));
  for (int y = 5; y < 34; ++y) {
    for (int x = 11; x < 50; ++x) {
      EXPECT_EQ(whole.GetValue(x, y), source.GetValue(x - 1, y + 1)) << x << ", " << y;
      EXPECT_EQ(moved.GetValue(x, y), source.GetValue(x, y)) << x << ", " << y;
    }
  }
  EXPECT_FALSE(spin.SetPlacement(1.5, 0.0));
  EXPECT_FALSE(spin.SetPlacement(0.0, std::nan("")));
  EXPECT_EQ(spin.ShiftX, 1.0);
  EXPECT_EQ(spin.ShiftY, -1.0);
}

TEST(SmoothPaint, FractionalAngles) {
  KaRotation spin(CRect(0, 0, 40, 40), 0);
  EXPECT_TRUE(spin.SetAngle(390.75));
  EXPECT_EQ(spin.Angle, 30);
  EXPECT_FLOAT_EQ(spin.CosAngle, float(std::cos(390.75 * M_PI / 180.0)));
  const float cosine = spin.CosAngle;
  EXPECT_FALSE(spin.SetAngle(std::nan("")));
  EXPECT_FALSE(spin.SetAngle(HUGE_VAL));
  EXPECT_EQ(spin.CosAngle, cosine);
}

}  // namespace
