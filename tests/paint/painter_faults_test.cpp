// Faults an outside attack found in the painters, each as the small case
// that showed it: fast and per-pixel paints must agree.

#include <gtest/gtest.h>

#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/buffered_transform.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/transform_list.h"
#include "paint/surfaces.h"

namespace {

using paint_test::Make;
using paint_test::SameImage;

testing::AssertionResult FastAsPerPixel(KaTransformPainter& fast, KaTransform& t, KaSurface::FORMAT format) {
  KaSurface source, a, b;
  Make(source, 420, 420, format, 41);
  Make(a, 420, 420, format, 42);
  Make(b, 420, 420, format, 42);
  KaTransformPainter perPixel(KaTransformPainter::PER_PIXEL);
  if (!fast.Paint(t, source, a) || !perPixel.Paint(t, source, b)) return testing::AssertionFailure() << "refused";
  return SameImage(b, a);
}

testing::AssertionResult FastAsPerPixel(KaLightingPainter& fast, KaLightingEffect& e, KaSurface::FORMAT format) {
  KaSurface a, b;
  Make(a, 420, 420, format, 43);
  Make(b, 420, 420, format, 43);
  KaLightingPainter perPixel(KaLightingPainter::PER_PIXEL);
  if (!fast.Paint(e, a) || !perPixel.Paint(e, b)) return testing::AssertionFailure() << "refused";
  return SameImage(b, a);
}

// A buffered light sharing another's buffer over a larger Area: the columns
// beyond the buffer answer no cells, and the strip's dimmer flags must still
// be set for them (under the sanitizers an unset flag is a load of an
// invalid bool).
struct WideLight : KaBufferedLightingEffect {
  WideLight(const CRect& area, const KaLightBulb& other) : PIXEL_OP<int>(area) { Buffer = other.Buffer; }
};

// Fills the stack below the caller with bytes that are no bool, so that a
// flag read before it was set shows.
[[gnu::noinline]] void SpoilTheStack() {
  volatile unsigned char junk[64 * 1024];
  for (unsigned char& c : const_cast<unsigned char(&)[64 * 1024]>(junk)) c = 0xB2;
}

TEST(PainterFaults, LightNarrowerThanItsArea) {
  // As high as the buffer and wider, so that the first strip of columns
  // already holds columns without cells.
  KaLightBulb bulb(CPoint(20, 20), 10, 100, 0x00FFFFFF);
  WideLight wide(CRect(5, 5, 65, 25), bulb);
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565}) {
    for (bool dimmed : {false, true}) {
      wide.DimmerOn = dimmed;
      wide.DimmerLevel = 40;
      KaSurface fast, reference;
      Make(fast, 90, 60, format, 44);
      Make(reference, 90, 60, format, 44);
      KaLightingPainter painter;
      KaLightingPainter perPixel(KaLightingPainter::PER_PIXEL);
      SpoilTheStack();
      ASSERT_TRUE(painter.Paint(wide, fast));
      ASSERT_TRUE(perPixel.Paint(wide, reference));
      EXPECT_TRUE(SameImage(reference, fast));
    }
  }
}

// A member moved quietly sets its own AreaChanged, not its list's; a member
// of two lists moved by one of them: the other list's regions are stale, and
// still say Disjoint where the members now overlap.
TEST(PainterFaults, ListMembersMovedWithoutTheListHearing) {
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565}) {
    KaBubble a(CRect(0, 0, 60, 60), 0.5f), b(CRect(100, 0, 160, 60), 0.8f);
    KaTransformList list, other;
    list.Add(&a);
    list.Add(&b);
    other.Add(&b);
    KaTransformPainter painter;
    ASSERT_TRUE(FastAsPerPixel(painter, list, format));
    a.MoveBy(70, 10, true);
    EXPECT_TRUE(FastAsPerPixel(painter, list, format)) << "quiet move";
    a.MoveBy(-70, -10, false);
    ASSERT_TRUE(FastAsPerPixel(painter, list, format));
    other.MoveBy(-70, 20, false);
    EXPECT_TRUE(FastAsPerPixel(painter, list, format)) << "moved through the other list";

    KaLightBulb x(CPoint(40, 40), 30, 100, 0x00FFFFFF), y(CPoint(140, 40), 30, 100, 0x0000FFFF);
    KaLightingEffectList lights, others;
    lights.Add(&x);
    lights.Add(&y);
    others.Add(&y);
    KaLightingPainter lighter;
    ASSERT_TRUE(FastAsPerPixel(lighter, lights, format));
    x.MoveBy(70, 5, true);
    EXPECT_TRUE(FastAsPerPixel(lighter, lights, format)) << "quiet move";
    x.MoveBy(-70, -5, false);
    ASSERT_TRUE(FastAsPerPixel(lighter, lights, format));
    others.MoveBy(-70, 10, false);
    EXPECT_TRUE(FastAsPerPixel(lighter, lights, format)) << "moved through the other list";
  }
}

// A list added to another before it is painted, over a member that moved
// quietly and is also the outer list's own (so the outer list's update brings
// it up to date): the inner list was not told, and must still be found stale
// when the outer list's update passes over it. Its Areas kept for the walk
// were once re-read by that update without its regions being remade, which
// hid the move: its Map still stopped at its old Area while the walk lit the
// member where it is now.
TEST(PainterFaults, NestedListOverAMemberMovedQuietly) {
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565}) {
    // Two members, so that the inner list covers two rectangles.
    KaLightBulb moved(CPoint(40, 40), 30, 100, 0x00FFFFFF), still(CPoint(140, 40), 30, 100, 0x0000FFFF);
    KaLightingEffectList inner, outer;
    ASSERT_TRUE(inner.Add(&moved) && inner.Add(&still));
    KaLightingPainter lighter;
    ASSERT_TRUE(FastAsPerPixel(lighter, inner, format));
    moved.MoveBy(0, 50, true);
    ASSERT_TRUE(outer.Add(&inner) && outer.Add(&moved));
    EXPECT_TRUE(FastAsPerPixel(lighter, outer, format));

    KaBubble lens(CRect(0, 0, 60, 60), 0.5f), other(CRect(100, 0, 160, 60), 0.8f);
    KaTransformList lenses, around;
    ASSERT_TRUE(lenses.Add(&lens) && lenses.Add(&other));
    KaTransformPainter painter;
    ASSERT_TRUE(FastAsPerPixel(painter, lenses, format));
    lens.MoveBy(0, 50, true);
    ASSERT_TRUE(around.Add(&lenses) && around.Add(&lens));
    EXPECT_TRUE(FastAsPerPixel(painter, around, format));
  }
}

// A buffer freed and another of the same size allocated at its address:
// what the painter kept of the old one must not be taken for the new one.
TEST(PainterFaults, NewBufferAtAFreedBuffersAddress) {
  KaBubble first(CRect(0, 0, 400, 400), 0.5f);
  KaTransformPainter painter;
  ASSERT_TRUE(FastAsPerPixel(painter, first, KaSurface::RGB_32));
  ASSERT_TRUE(FastAsPerPixel(painter, first, KaSurface::RGB_32));
  first.Buffer = REF_PTR<PIXEL_OP_BUFFER<CPoint>>();
  KaBubble second(CRect(0, 0, 400, 400), 1.7f);
  first.Buffer = second.Buffer;
  EXPECT_TRUE(FastAsPerPixel(painter, first, KaSurface::RGB_32));

  KaLightBulb bulb(CPoint(200, 200), 200, 100, 0x00FFFFFF);
  KaLightingPainter lighter;
  ASSERT_TRUE(FastAsPerPixel(lighter, bulb, KaSurface::RGB_32));
  ASSERT_TRUE(FastAsPerPixel(lighter, bulb, KaSurface::RGB_32));
  bulb.Buffer = REF_PTR<PIXEL_OP_BUFFER<int>>();
  KaLightBulb dim(CPoint(200, 200), 200, 20, 0x000000FF);
  bulb.Buffer = dim.Buffer;
  EXPECT_TRUE(FastAsPerPixel(lighter, bulb, KaSurface::RGB_32));
}

// A buffered effect whose every cell names one point (relative to its
// Area), covering only `cover` of its Area when that is given (as placed
// before any move).
struct OnePoint : KaBufferedTransform {
  OnePoint(const CRect& area, CPoint point, const CRect& cover = CRect())
      : PIXEL_OP<CPoint>(area), cover_(cover), from_(area.TopLeft()) {
    CreateBuffer();
    for (int i = 0; i < Buffer->cx; ++i) {
      for (int j = 0; j < Buffer->cy; ++j) Buffer->Columns[i][j] = point;
    }
    UpdateRegions();
  }
  void UpdateRegions() override {
    KaBufferedTransform::UpdateRegions();
    if (!cover_.IsRectEmpty()) {
      CRect cover = cover_;
      cover.OffsetRect(Area.left - from_.x, Area.top - from_.y);
      Covered.RemoveAll();
      Covered.AddTail(cover);
    }
  }
  CRect cover_;
  CPoint from_;
};

// A moving crowd member whose earlier neighbour covers less than its Area:
// the composition through its cells once went on to that earlier neighbour,
// as if it came after (first sends every pixel into then, then into middle,
// which must not apply again).
TEST(PainterFaults, CrowdOverAnEarlierMemberCoveringPartOfItsArea) {
  for (int dx : {0, 7}) {
    OnePoint first(CRect(0, 0, 40, 40), CPoint(35, 20));
    OnePoint middle(CRect(45, 25, 80, 60), CPoint(30, 30), CRect(60, 45, 80, 60));
    OnePoint then(CRect(30, 0, 70, 40), CPoint(20, 30));
    KaTransformList list;
    ASSERT_TRUE(list.Add(&first) && list.Add(&middle) && list.Add(&then));
    list.MoveBy(dx, dx, false);
    for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565}) {
      KaTransformPainter painter;
      EXPECT_TRUE(FastAsPerPixel(painter, list, format)) << dx;
    }
  }
}

// Members of a Disjoint list whose Areas still meet: the covers do not
// overlap, but the list's composition takes a point on through every Area
// holding it (later holds first's answer, first holds the pixels of later).
TEST(PainterFaults, DisjointCoversOverMeetingAreas) {
  for (int dx : {0, 7}) {
    OnePoint first(CRect(0, 0, 40, 40), CPoint(35, 20));
    OnePoint later(CRect(30, 0, 70, 40), CPoint(30, 30), CRect(40, 0, 70, 40));
    OnePoint wide(CRect(0, 45, 70, 60), CPoint(5, 5), CRect(0, 45, 20, 60));
    OnePoint under(CRect(30, 45, 70, 60), CPoint(30, 10));
    KaTransformList list;
    ASSERT_TRUE(list.Add(&first) && list.Add(&later) && list.Add(&wide) && list.Add(&under));
    list.MoveBy(dx, dx, false);
    for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565}) {
      for (auto sampling : {KaTransformPainter::NEAREST, KaTransformPainter::SMOOTH}) {
        for (auto edges : {KaTransformPainter::HARD, KaTransformPainter::SOFT}) {
          KaTransformPainter painter, perPixel(KaTransformPainter::PER_PIXEL);
          painter.Sampling = perPixel.Sampling = sampling;
          painter.Edges = perPixel.Edges = edges;
          KaSurface source, a, b;
          ASSERT_TRUE(Make(source, 100, 100, format, 41) && Make(a, 100, 100, format, 42) &&
                      Make(b, 100, 100, format, 42));
          ASSERT_TRUE(painter.Paint(list, source, a) && perPixel.Paint(list, source, b));
          ASSERT_TRUE(list.Disjoint);
          EXPECT_TRUE(SameImage(b, a)) << dx << " " << sampling << " " << edges;
        }
      }
    }
  }
}

}  // namespace
