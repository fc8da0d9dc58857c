#include "kafx/transforms/transform_list.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kafx/transforms/buffered_transform.h"
#include "kafx/transforms/identity.h"
#include "support/print_types.h"

namespace {

// A transform answering from a table (false for points not in it), counting
// its calls.
struct Scripted : KaTransform {
  // PIXEL_OP<CPoint> is a virtual base of KaTransform, so the most derived class has to initialise
  // it here; an area given to an intermediate base would be ignored.
  explicit Scripted(const CRect& area) : PIXEL_OP<CPoint>(area) {}
  // Keys are absolute coordinates and do not follow the area when it moves. A second answer for
  // the same point replaces the first.
  Scripted& Answer(CPoint from, CPoint to) {
    answers[{from.x, from.y}] = to;
    return *this;
  }
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  bool Map(int x, int y, CPoint& source) const override {
    // Counted before the lookup, so a call that answers false shows up too.
    ++maps;
    auto it = answers.find({x, y});
    if (it == answers.end()) {
      source = CPoint(-999, -999);  // a false answer may scribble
      return false;
    }
    source = it->second;
    return true;
  }
  std::map<std::pair<int, int>, CPoint> answers;
  int begins = 0, ends = 0;
  // Mutable because Map is const and still has to count.
  mutable int maps = 0;
};

// A member that is a pixel operation but no transform.
struct NotATransform : PIXEL_OP<CPoint> {
  explicit NotATransform(const CRect& area) : PIXEL_OP<CPoint>(area) {}
};

struct MapResult {
  bool ok;
  CPoint p;
};
// The point starts at (-1, -1), which the tests never expect, so a Map that answered true without
// writing its result would be noticed.
MapResult MapOf(const KaTransform& t, int x, int y) {
  MapResult r{false, CPoint(-1, -1)};
  r.ok = t.Map(x, y, r.p);
  return r;
}

TEST(KaTransformListTest, NewListIsAnEmptyTransform) {
  KaTransformList list;
  EXPECT_FALSE(list.Painting);
  EXPECT_EQ(list.Area, KaRect());
  EXPECT_EQ(list.Capacity, 20);
  // A failed Probe must leave the caller's value alone; 5 is there to be found again.
  int value = 5;
  EXPECT_FALSE(list.Probe(0, 0, value));
  EXPECT_EQ(value, 5);
  const MapResult r = MapOf(list, 7, 8);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(7, 8));
}

TEST(KaTransformListTest, PointNoMemberContainsMapsOntoItself) {
  Scripted a(CRect(0, 0, 10, 10));
  KaTransformList list;
  list.Add(&a);
  const MapResult r = MapOf(list, 20, 20);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(20, 20));
  // The list checks the area itself: a member that does not contain the point is not asked at all.
  EXPECT_EQ(a.maps, 0);
}

TEST(KaTransformListTest, MembersComposeInListOrder) {
  // A maps (5, 5) to (8, 5), which lies in B; B maps (8, 5) to (12, 6).
  Scripted a(CRect(0, 0, 10, 10)), b(CRect(6, 0, 16, 10));
  a.Answer(CPoint(5, 5), CPoint(8, 5));
  b.Answer(CPoint(8, 5), CPoint(12, 6));

  KaTransformList ab;
  ab.Add(&a);
  ab.Add(&b);
  MapResult r = MapOf(ab, 5, 5);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(12, 6));

  // B first does not contain (5, 5); A, applied last, gives (8, 5).
  KaTransformList ba;
  ba.Add(&b);
  ba.Add(&a);
  // The first list has already called b once, so the check compares against the count so far
  // instead of zero.
  const int b_calls = b.maps;
  r = MapOf(ba, 5, 5);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(8, 5));
  EXPECT_EQ(b.maps, b_calls);
}

TEST(KaTransformListTest, LastContainingMemberDecides) {
  Scripted a(CRect(0, 0, 10, 10)), b(CRect(0, 0, 10, 10)), c(CRect(0, 0, 10, 10));
  a.Answer(CPoint(1, 1), CPoint(2, 2));  // true, then b fails at (2, 2)
  c.Answer(CPoint(2, 2), CPoint(3, 3));

  KaTransformList fails;  // a true, b false, nothing after
  fails.Add(&a);
  fails.Add(&b);
  EXPECT_FALSE(MapOf(fails, 1, 1).ok);

  // b fails and leaves the point as a left it; c then maps it.
  KaTransformList recovers;
  recovers.Add(&a);
  recovers.Add(&b);
  recovers.Add(&c);
  // a turns (1, 1) into (2, 2). b fails there and writes (-999, -999), which the list must discard
  // so that c still receives (2, 2) and gives (3, 3).
  const MapResult r = MapOf(recovers, 1, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(3, 3));
}

TEST(KaTransformListTest, FailingMemberLeavesThePointForTheNext) {
  // a has no answers, so it fails on the very first step and b must be asked about the original
  // (4, 4).
  Scripted a(CRect(0, 0, 10, 10)), b(CRect(0, 0, 10, 10));
  b.Answer(CPoint(4, 4), CPoint(0, 9));
  KaTransformList list;
  list.Add(&a);
  list.Add(&b);
  const MapResult r = MapOf(list, 4, 4);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(0, 9));
}

TEST(KaTransformListTest, MemberThatIsNotATransform) {
  Scripted a(CRect(0, 0, 10, 10));
  a.Answer(CPoint(1, 1), CPoint(2, 2));
  // Far from a, so the three probes cover a point held by a, one held by this member and one held
  // by neither.
  NotATransform plain(CRect(50, 50, 60, 60));
  KaTransformList list;
  list.Add(&a);
  list.Add(&plain);
  // Map answers false when it reaches the member, whether or not it holds the point.
  EXPECT_FALSE(MapOf(list, 1, 1).ok);
  EXPECT_FALSE(MapOf(list, 55, 55).ok);
  EXPECT_FALSE(MapOf(list, 100, 100).ok);
  // BeginPaint and EndPaint skip it.
  list.BeginPaint();
  EXPECT_FALSE(MapOf(list, 1, 1).ok);
  list.EndPaint();
  EXPECT_EQ(a.begins, 1);
  EXPECT_EQ(a.ends, 1);

  // Before it, members are applied as usual until the loop reaches it.
  // Placed first, it ends Map before any member is asked.
  KaTransformList first;
  first.Add(&plain);
  first.Add(&a);
  const int calls = a.maps;
  EXPECT_FALSE(MapOf(first, 1, 1).ok);
  EXPECT_EQ(a.maps, calls);
}

TEST(KaTransformListTest, MapAnswersAlikeInsideAndOutsideThePaintBracket) {
  Scripted a(CRect(0, 0, 10, 10)), b(CRect(6, 0, 16, 10));
  a.Answer(CPoint(5, 5), CPoint(8, 5));
  b.Answer(CPoint(8, 5), CPoint(12, 6));
  KaTransformList list;
  list.Add(&a);
  list.Add(&b);
  // In order: mapped by both members, failed by a but mapped by b, failed by a alone, and
  // contained in neither, which maps onto itself.
  const CPoint probes[] = {CPoint(5, 5), CPoint(8, 5), CPoint(1, 1), CPoint(30, 30)};
  std::vector<std::pair<bool, CPoint>> outside, inside;
  for (const CPoint& q : probes) {
    const MapResult r = MapOf(list, q.x, q.y);
    // After a false answer the point has no agreed value, so a default one stands in and only the
    // flag is compared.
    outside.emplace_back(r.ok, r.ok ? r.p : CPoint());
  }
  list.BeginPaint();
  for (const CPoint& q : probes) {
    const MapResult r = MapOf(list, q.x, q.y);
    inside.emplace_back(r.ok, r.ok ? r.p : CPoint());
  }
  list.EndPaint();
  EXPECT_EQ(inside, outside);
}

TEST(KaTransformListTest, NestedListsPaintAndMapThrough) {
  Scripted a(CRect(0, 0, 10, 10)), b(CRect(5, 5, 15, 15)), c(CRect(0, 0, 20, 20));
  a.Answer(CPoint(6, 6), CPoint(7, 7));
  b.Answer(CPoint(7, 7), CPoint(14, 14));
  c.Answer(CPoint(14, 14), CPoint(0, 19));
  KaTransformList inner, outer;
  inner.Add(&a);
  inner.Add(&b);
  outer.Add(&inner);
  outer.Add(&c);
  // Updating the outer list also updates the inner one, whose own Disjoint flag decides whether it
  // forwards the bracket.
  outer.UpdateRegions();
  ASSERT_FALSE(inner.Disjoint);
  ASSERT_FALSE(outer.Disjoint);

  outer.BeginPaint();
  EXPECT_TRUE(inner.Painting);
  // The inner list counts as one member: it takes (6, 6) through (7, 7) to (14, 14), and c then
  // maps that to (0, 19).
  const MapResult r = MapOf(outer, 6, 6);
  outer.EndPaint();
  EXPECT_FALSE(inner.Painting);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(0, 19));
  EXPECT_EQ(a.begins, 1);
  EXPECT_EQ(b.ends, 1);
  EXPECT_EQ(c.begins, 1);
}

TEST(KaTransformListTest, IsOnePixelOperationThroughEveryBase) {
  // The list's pixel-operation side is that of the operation list, whichever
  // base it is reached through.
  KaIdentity a(CRect(0, 0, 10, 10)), b(CRect(20, 0, 30, 10));
  KaTransformList list;
  list.Add(&a);
  list.Add(&b);
  KaTransform& as_transform = list;
  PIXEL_OP<CPoint>& as_op = list;
  as_transform.UpdateRegions();
  // The area is the bounding rectangle of both members, including the gap from x = 10 to 20.
  EXPECT_EQ(list.Area, KaRect(0, 0, 30, 10));
  as_op.MoveBy(1, 2, true);
  EXPECT_EQ(a.Area, KaRect(1, 2, 11, 12));
  EXPECT_EQ(b.Area, KaRect(21, 2, 31, 12));
  as_op.SetMoveOnce(true);
  EXPECT_TRUE(a.MoveOnce && b.MoveOnce);
}

// Buffered members, read through the list's GetColumn once it is disjoint.
struct Filled : KaBufferedTransform {
  explicit Filled(const CRect& area) : PIXEL_OP<CPoint>(area) {
    // The buffer has to exist before a cell is written. Cells are indexed by column, then row, and
    // hold points relative to the area's corner.
    CreateBuffer();
    Buffer->Columns[1][0] = CPoint(0, 1);
  }
};

TEST(KaTransformListTest, GetColumnThroughDisjointBufferedMembers) {
  Filled a(CRect(0, 0, 2, 2)), b(CRect(10, 0, 12, 2));
  KaTransformList list;
  list.Add(&a);
  list.Add(&b);
  list.UpdateRegions();
  const CPoint* column = nullptr;
  CPoint origin;
  ASSERT_TRUE(list.GetColumn(11, 0, 2, column, origin));
  // x = 11 is column 1 of b, whose row 0 holds (0, 1); the origin (10, 0) brings it back to
  // absolute coordinates.
  EXPECT_EQ(column[0] + origin, CPoint(10, 1));
  const MapResult r = MapOf(list, 11, 0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.p, CPoint(10, 1));
}

// The paint bracket and the lifetimes of lists, also in mid-paint, are
// tested for every kind of list at once: tests/framework/op_list_test.cpp.

}  // namespace
