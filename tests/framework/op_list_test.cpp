#include "kafx/framework/op_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kafx/framework/buffers.h"
#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/transforms/identity.h"
#include "kafx/transforms/transform_list.h"
#include "support/print_types.h"

namespace {

using List = PIXEL_OP_LIST<CPoint>;

struct Op : PIXEL_OP<CPoint> {
  explicit Op(const CRect& area) : PIXEL_OP<CPoint>(area) {}
};

// Hears broadcasts; records the code and, through `snapshot`, whatever the test
// wants to see at that moment.
struct Recorder : KaEvent {
  std::vector<KaEvent*> senders;
  std::vector<int> codes;
  std::vector<std::string> seen;
  std::function<std::string()> snapshot;
  std::function<void()> action;
  void OnEvent(KaEvent* sender, int code) override {
    senders.push_back(sender);
    codes.push_back(code);
    if (snapshot) seen.push_back(snapshot());
    if (action) action();
  }
};

std::string Str(const CRect& r) {
  std::ostringstream out;
  out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  return out.str();
}
std::string Str(const LIST<KaRect>& rects) {
  std::string s;
  for (const KaRect& r : rects) s += Str(r);
  return s;
}

std::vector<PIXEL_OP<CPoint>*> MembersOf(const List& list) {
  return std::vector<PIXEL_OP<CPoint>*>(list.Members, list.Members + list.Count);
}

TEST(OpListTest, NewListIsEmpty) {
  List list;
  EXPECT_EQ(list.Count, 0u);
  EXPECT_EQ(list.Capacity, 20);
  EXPECT_FALSE(list.Disjoint);
  EXPECT_FALSE(list.AreaChanged);
  EXPECT_EQ(list.Area, KaRect());
  EXPECT_TRUE(list.Covered.IsEmpty());
  const CPoint marker;
  const CPoint* column = &marker;
  CPoint origin(5, 5);
  EXPECT_FALSE(list.GetColumn(0, 0, 1, column, origin));
  EXPECT_EQ(column, &marker);  // untouched
  EXPECT_EQ(origin, CPoint(5, 5));
}

TEST(OpListTest, AddAppendsListensAndMarksTheAreaChanged) {
  Op a(CRect(0, 0, 1, 1)), b(CRect(1, 0, 2, 1));
  List list;
  EXPECT_TRUE(list.Add(&a));
  EXPECT_TRUE(list.AreaChanged);
  list.UpdateRegions();
  EXPECT_TRUE(list.Add(&b));
  EXPECT_TRUE(list.AreaChanged);
  EXPECT_EQ(MembersOf(list), (std::vector<PIXEL_OP<CPoint>*>{&a, &b}));
  EXPECT_EQ(list.IndexOf(&b), 1);
  EXPECT_TRUE(a.HasListener(&list));
  EXPECT_TRUE(b.HasListener(&list));
}

TEST(OpListTest, AddRefusesNullDuplicatesAndCycles) {
  Op a(CRect(0, 0, 1, 1));
  List outer, middle, inner;
  EXPECT_FALSE(outer.Add(nullptr));
  EXPECT_FALSE(outer.Add(&outer));
  ASSERT_TRUE(outer.Add(&a));
  outer.UpdateRegions();
  EXPECT_FALSE(outer.Add(&a));  // held already: the list keeps one entry
  EXPECT_EQ(outer.Count, 1u);
  EXPECT_FALSE(outer.AreaChanged);

  // outer > middle > inner: neither of the lower lists may take outer or middle.
  ASSERT_TRUE(outer.Add(&middle));
  ASSERT_TRUE(middle.Add(&inner));
  EXPECT_FALSE(inner.Add(&outer));
  EXPECT_FALSE(inner.Add(&middle));
  EXPECT_FALSE(middle.Add(&outer));
  EXPECT_EQ(inner.Count, 0u);
  // A member may sit in several lists (no cycle).
  EXPECT_TRUE(inner.Add(&a));
}

TEST(OpListTest, RemoveKeepsOrderAndStopsListening) {
  Op a(CRect(0, 0, 1, 1)), b(CRect(1, 0, 2, 1)), c(CRect(2, 0, 3, 1));
  List list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  list.UpdateRegions();
  EXPECT_TRUE(list.Remove(&b));
  EXPECT_TRUE(list.AreaChanged);
  EXPECT_EQ(MembersOf(list), (std::vector<PIXEL_OP<CPoint>*>{&a, &c}));
  EXPECT_FALSE(b.HasListener(&list));
  list.UpdateRegions();
  b.MoveBy(1, 0, false);
  EXPECT_FALSE(list.AreaChanged);  // no longer heard
  EXPECT_FALSE(list.Remove(&b));
  EXPECT_FALSE(list.Remove(nullptr));
}

// A change of membership changes what the list shows: its listeners hear it
// (code 0, once), after the list has changed, as they hear a member's move.
TEST(OpListTest, MembershipChangesAreBroadcast) {
  Op a(CRect(0, 0, 1, 1));
  auto b = std::make_unique<Op>(CRect(1, 0, 2, 1));
  List list;
  Recorder app;
  app.snapshot = [&] { return std::to_string(list.Count) + (list.AreaChanged ? " changed" : ""); };
  list.AddListener(&app);
  ASSERT_TRUE(list.Add(&a));
  ASSERT_TRUE(list.Add(b.get()));
  ASSERT_TRUE(list.Remove(&a));
  b.reset();
  EXPECT_EQ(app.codes, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(app.senders, (std::vector<KaEvent*>(4, &list)));
  EXPECT_EQ(app.seen, (std::vector<std::string>{"1 changed", "2 changed", "1 changed", "0 changed"}));
  // Refused changes change nothing and say nothing.
  EXPECT_FALSE(list.Remove(&a));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_EQ(app.codes.size(), 4u);
}

TEST(OpListTest, GrowsBeyondTwentyMembers) {
  std::vector<std::unique_ptr<Op>> ops;
  List list;
  Recorder app;
  list.AddListener(&app);
  for (int i = 0; i < 100; ++i) {
    ops.push_back(std::make_unique<Op>(CRect(i * 2, 0, i * 2 + 1, 1)));
    ASSERT_TRUE(list.Add(ops.back().get())) << i;
  }
  EXPECT_EQ(list.Count, 100u);
  EXPECT_GE(list.Capacity, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(list.Members[i], ops[i].get()) << i;
  list.UpdateRegions();
  EXPECT_EQ(list.Area, KaRect(0, 0, 199, 1));
  EXPECT_TRUE(list.Disjoint);
  EXPECT_EQ(list.Covered.GetCount(), 100);
  app.codes.clear();  // each Add was announced
  ops[73]->MoveBy(0, 1, false);  // a member far beyond the first 20 is heard
  EXPECT_EQ(app.codes.size(), 1u);
}

TEST(OpListTest, UpdateRegionsDoesNothingUnlessChanged) {
  Op a(CRect(0, 0, 10, 10));
  List list;
  list.Add(&a);
  list.UpdateRegions();
  a.MoveBy(5, 0, true);  // quiet: the list is not told
  list.UpdateRegions();
  EXPECT_EQ(list.Area, KaRect(0, 0, 10, 10));
  EXPECT_EQ(Str(list.Covered), "(0,0,10,10)");
  EXPECT_EQ(Str(a.Covered), "(0,0,10,10)");  // members not visited either
}

TEST(OpListTest, EmptyListWithChangeGetsEmptyRegions) {
  Op a(CRect(3, 3, 9, 9));
  List list;
  list.Add(&a);
  list.UpdateRegions();
  list.Remove(&a);
  list.UpdateRegions();
  EXPECT_EQ(list.Area, KaRect());
  EXPECT_TRUE(list.Covered.IsEmpty());
  EXPECT_TRUE(list.Uncovered.IsEmpty());
  EXPECT_FALSE(list.AreaChanged);
}

// Regions of member layouts: bounding Area, Covered in member order, what the
// bounding rectangle holds beyond the members, and whether they overlap.
struct Layout {
  const char* name;
  std::vector<CRect> members;
  CRect area;
  bool disjoint;
};
void PrintTo(const Layout& l, std::ostream* out) { *out << l.name; }

class OpListRegionsTest : public testing::TestWithParam<Layout> {};

TEST_P(OpListRegionsTest, BoundingAreaCoveredUncoveredDisjoint) {
  const Layout& layout = GetParam();
  std::vector<std::unique_ptr<Op>> ops;
  List list;
  std::string covered;
  for (const CRect& r : layout.members) {
    ops.push_back(std::make_unique<Op>(r));
    list.Add(ops.back().get());
    if (!r.IsRectEmpty()) covered += Str(r);
  }
  list.UpdateRegions();
  EXPECT_EQ(list.Area, KaRect(layout.area));
  EXPECT_EQ(list.Disjoint, layout.disjoint);
  EXPECT_EQ(Str(list.Covered), covered);
  EXPECT_FALSE(list.AreaChanged);

  // Uncovered: exactly the pixels of Area no member holds, checked on a
  // grid of sample points (every pixel for small areas).
  const int stepx = list.Area.Width() > 64 ? list.Area.Width() / 64 : 1;
  const int stepy = list.Area.Height() > 64 ? list.Area.Height() / 64 : 1;
  for (int y = list.Area.top - 1; y <= list.Area.bottom; y += stepy) {
    for (int x = list.Area.left - 1; x <= list.Area.right; x += stepx) {
      const CPoint p(x, y);
      const bool inside = list.Area.PtInRect(p) && !list.Covered.Contains(p);
      int hits = 0;
      for (const KaRect& r : list.Uncovered) hits += r.PtInRect(p);
      ASSERT_EQ(hits, inside ? 1 : 0) << "point (" << x << "," << y << ") uncovered " << Str(list.Uncovered);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OpListRegionsTest,
    testing::Values(
        Layout{"Apart", {CRect(0, 0, 10, 10), CRect(20, 0, 30, 10)}, CRect(0, 0, 30, 10), true},
        Layout{"Overlapping", {CRect(0, 0, 10, 10), CRect(5, 5, 15, 15)}, CRect(0, 0, 15, 15), false},
        Layout{"Touching", {CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)}, CRect(0, 0, 20, 10), true},
        Layout{"Nested", {CRect(0, 0, 20, 20), CRect(5, 5, 6, 6)}, CRect(0, 0, 20, 20), false},
        Layout{"LaterOverlapsFirst", {CRect(0, 0, 4, 4), CRect(10, 0, 14, 4), CRect(3, 3, 11, 5)},
               CRect(0, 0, 14, 5), false},
        // An empty member still widens the Area by its rectangle.
        Layout{"EmptyMember", {CRect(5, 5, 10, 10), CRect(0, 0, 0, 0)}, CRect(0, 0, 10, 10), true},
        // The +-10000 start values bound the Area: far members leave a gap.
        Layout{"BeyondTheBound", {CRect(20000, 20000, 20010, 20010)}, CRect(10000, 10000, 20010, 20010), true},
        Layout{"BeyondTheNegativeBound", {CRect(-20010, -20010, -20000, -20000)},
               CRect(-20010, -20010, -10000, -10000), true}));

TEST(OpListTest, BeyondTheBoundTheGapIsUncovered) {
  Op far(CRect(20000, 20000, 20010, 20010));
  List list;
  list.Add(&far);
  list.UpdateRegions();
  EXPECT_EQ(Str(list.Uncovered), "(10000,10000,20010,20000)(10000,20000,20000,20010)");
}

// The regions of outer by their definition: Area minus every member
// rectangle in turn (KaRegion::operator-), each rectangle tested against all
// earlier ones.
struct PlainRegions {
  KaRegion covered, uncovered;
  bool disjoint = true;
  explicit PlainRegions(const List& outer) : uncovered(outer.Area.Subtract(KaRect())) {
    for (PIXEL_OP<CPoint>* member : MembersOf(outer)) {
      for (const KaRect& r : member->Covered) {
        uncovered = uncovered - r;
        if (covered.Intersects(r)) disjoint = false;
        covered.AddTail(r);
      }
    }
  }
};

// UpdateRegions against the plain assembly it replaced. Random scenes of
// overlapping, disjoint, empty and far members, in nested lists, moved
// between updates: the same Covered, the same Uncovered rectangles in the
// same order, the same Disjoint.
TEST(OpListTest, RegionsAsThePlainAssemblyGivesThem) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const bool spread = seed % 4 == 3;  // members far beyond the list's +-10000 bound
    std::vector<std::unique_ptr<Op>> ops;
    std::vector<std::unique_ptr<List>> inner(std::size_t(uniform(0, 3)));
    List outer;
    for (auto& list : inner) list = std::make_unique<List>();
    for (int i = uniform(1, 150); i > 0; --i) {
      const int x = spread ? uniform(-30000, 30000) : uniform(0, 640);
      const int y = spread ? uniform(-30000, 30000) : uniform(0, 480);
      const int side = uniform(0, 9) == 0 ? 0 : uniform(1, seed % 2 ? 200 : 24);
      ops.push_back(std::make_unique<Op>(CRect(x, y, x + side, y + uniform(1, 40))));
      const int where = uniform(0, int(inner.size()));
      (where == int(inner.size()) ? outer : *inner[std::size_t(where)]).Add(ops.back().get());
    }
    for (auto& list : inner) outer.Add(list.get());
    for (int round = 0; round < 3; ++round) {
      outer.UpdateRegions();
      const PlainRegions plain(outer);
      ASSERT_EQ(Str(outer.Covered), Str(plain.covered)) << "seed " << seed << ", round " << round;
      ASSERT_EQ(Str(outer.Uncovered), Str(plain.uncovered)) << "seed " << seed << ", round " << round;
      ASSERT_EQ(outer.Disjoint, plain.disjoint) << "seed " << seed << ", round " << round;
      EXPECT_TRUE(outer.IsComplete());
      for (auto& op : ops) {
        if (uniform(0, 2) == 0) op->MoveBy(uniform(-20, 20), uniform(-20, 20), false);
      }
      if (!inner.empty()) inner[0]->MoveBy(uniform(-50, 50), 7, false);
    }
  }
}

// Crowds whose members all move every frame, as a game's particles do:
// scattered (overlapping) or on a grid (disjoint until one strays), 25 to
// 400 members. Uncovered is assembled when first read, so it is read on some
// frames only, through a copy on others, and must always be that of the
// latest update.
TEST(OpListTest, MovingCrowdsKeepTheirDefinedRegions) {
  for (const int n : {25, 100, 400}) {
    for (const bool grid : {false, true}) {
      std::mt19937 rng(unsigned(n) * 2 + grid);
      const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      std::vector<std::unique_ptr<Op>> ops;
      List list;
      for (int i = 0; i < n; ++i) {
        const int x = grid ? i % 40 * 32 : uniform(0, 1248), y = grid ? i / 40 * 32 : uniform(0, 688);
        ops.push_back(std::make_unique<Op>(CRect(x, y, x + 32, y + 32)));
        list.Add(ops.back().get());
      }
      for (int frame = 0; frame < 12; ++frame) {
        const int dx = grid ? (frame % 2 ? -1 : 1) * (frame % 4 == 3) : uniform(-3, 3);
        for (auto& op : ops) op->MoveBy(grid ? dx : uniform(-3, 3), grid ? 0 : uniform(-3, 3), false);
        if (grid && frame == 7) ops[std::size_t(n / 2)]->MoveBy(5, 3, false);
        list.UpdateRegions();
        const PlainRegions plain(list);
        const std::string where = "N=" + std::to_string(n) + (grid ? " grid" : " scatter") + ", frame " +
                                  std::to_string(frame);
        ASSERT_EQ(Str(list.Covered), Str(plain.covered)) << where;
        ASSERT_EQ(list.Disjoint, plain.disjoint) << where;
        if (frame % 3 == 1) {
          ASSERT_EQ(Str(KaRegion(list.Uncovered)), Str(plain.uncovered)) << where;
        } else if (frame % 3 == 2) {
          ASSERT_EQ(Str(list.Uncovered), Str(plain.uncovered)) << where;
        }
      }
    }
  }
}

TEST(OpListTest, NestedListIsBroughtUpToDateFirst) {
  Op a(CRect(0, 0, 5, 5)), b(CRect(40, 40, 50, 50));
  List inner, outer;
  inner.Add(&a);
  inner.Add(&b);
  outer.Add(&inner);
  outer.UpdateRegions();
  EXPECT_EQ(inner.Area, KaRect(0, 0, 50, 50));
  EXPECT_EQ(outer.Area, KaRect(0, 0, 50, 50));
  EXPECT_EQ(Str(outer.Covered), "(0,0,5,5)(40,40,50,50)");  // the inner members' rectangles
  EXPECT_TRUE(outer.Disjoint);
  EXPECT_FALSE(inner.AreaChanged);
}

TEST(OpListTest, MemberChangeIsForwardedThroughNestedLists) {
  Op a(CRect(0, 0, 5, 5));
  List inner, outer;
  inner.Add(&a);
  outer.Add(&inner);
  outer.UpdateRegions();
  Recorder app;
  outer.AddListener(&app);
  app.snapshot = [&] { return std::string(inner.AreaChanged ? "inner " : "") + (outer.AreaChanged ? "outer" : ""); };

  a.MoveBy(1, 0, false);
  ASSERT_EQ(app.codes, std::vector<int>{0});
  EXPECT_EQ(app.senders[0], static_cast<KaEvent*>(&outer));
  EXPECT_EQ(app.seen[0], "inner outer");  // both marked before the application hears it

  a.Broadcast(7);  // any code passes through unchanged
  EXPECT_EQ(app.codes, (std::vector<int>{0, 7}));
}

TEST(OpListTest, MoveMovesEveryMemberQuietlyThenBroadcastsOnce) {
  Op a(CRect(0, 0, 10, 10)), b(CRect(20, 0, 30, 10));
  List list;
  list.Add(&a);
  list.Add(&b);
  list.UpdateRegions();
  Recorder app, member_watch;
  a.AddListener(&member_watch);
  b.AddListener(&member_watch);
  list.AddListener(&app);
  app.snapshot = [&] { return Str(a.Area) + Str(b.Area); };

  list.MoveBy(3, 4, false);
  EXPECT_EQ(list.Area, KaRect(3, 4, 33, 14));
  EXPECT_EQ(a.Area, KaRect(3, 4, 13, 14));
  EXPECT_EQ(b.Area, KaRect(23, 4, 33, 14));
  EXPECT_TRUE(member_watch.codes.empty());
  EXPECT_EQ(app.codes, std::vector<int>{0});
  EXPECT_EQ(app.seen, std::vector<std::string>{"(3,4,13,14)(23,4,33,14)"});  // after the members moved
  EXPECT_TRUE(list.AreaChanged);

  list.MoveBy(1, 1, true);
  EXPECT_EQ(app.codes.size(), 1u);
  EXPECT_EQ(a.Area, KaRect(4, 5, 14, 15));
}

TEST(OpListTest, MoveToMovesTheBoundingAreaAndEveryMember) {
  Op a(CRect(0, 0, 10, 10)), b(CRect(20, 5, 30, 15));
  List list;
  list.Add(&a);
  list.Add(&b);
  list.UpdateRegions();
  Recorder app;
  list.AddListener(&app);
  list.MoveTo(100, 50, false);
  EXPECT_EQ(list.Area, KaRect(100, 50, 130, 65));
  EXPECT_EQ(a.Area, KaRect(100, 50, 110, 60));
  EXPECT_EQ(b.Area, KaRect(120, 55, 130, 65));
  EXPECT_EQ(app.codes, std::vector<int>{0});
  // Where it is already: a list's zero move, which still broadcasts.
  list.MoveTo(100, 50, false);
  EXPECT_EQ(app.codes.size(), 2u);
}

TEST(OpListTest, ZeroMoveStillBroadcastsAndMarks) {
  Op a(CRect(0, 0, 10, 10));
  List list;
  list.Add(&a);
  list.UpdateRegions();
  Recorder app;
  list.AddListener(&app);
  list.MoveBy(0, 0, false);
  EXPECT_TRUE(list.AreaChanged);
  EXPECT_EQ(app.codes.size(), 1u);
  EXPECT_FALSE(a.AreaChanged);
}

TEST(OpListTest, MoveOfAnEmptyListOnlyMarks) {
  List list;
  Recorder app;
  list.AddListener(&app);
  list.MoveBy(3, 3, false);
  EXPECT_TRUE(list.AreaChanged);
  EXPECT_EQ(list.Area, KaRect());
  EXPECT_FALSE(list.Moved);
  EXPECT_TRUE(app.codes.empty());
}

TEST(OpListTest, MoveOnceArmsTheListAndEveryMember) {
  Op a(CRect(0, 0, 10, 10));
  List inner, list;
  Op b(CRect(20, 0, 30, 10));
  inner.Add(&b);
  list.Add(&a);
  list.Add(&inner);
  list.UpdateRegions();
  Recorder app;
  list.AddListener(&app);

  list.SetMoveOnce(true);
  EXPECT_TRUE(a.MoveOnce && inner.MoveOnce && b.MoveOnce);
  list.MoveBy(2, 0, false);
  list.UpdateRegions();
  list.MoveBy(2, 0, false);  // all latches closed: nothing moves
  EXPECT_EQ(a.Area, KaRect(2, 0, 12, 10));
  EXPECT_EQ(b.Area, KaRect(22, 0, 32, 10));
  EXPECT_EQ(list.Area, KaRect(2, 0, 32, 10));
  EXPECT_EQ(app.codes.size(), 2u);  // but it still told the application
  EXPECT_TRUE(list.AreaChanged);

  list.SetMoveOnce(false);
  list.MoveBy(1, 0, true);
  list.MoveBy(1, 0, true);
  EXPECT_EQ(b.Area.left, 24);
}

// A buffered member whose buffer holds its column index in every cell.
struct Numbered : BUFFERED_PIXEL_OP<int> {
  explicit Numbered(const CRect& area) : PIXEL_OP<int>(area) {
    CreateBuffer();
    for (int i = 0; i < Buffer->cx; ++i) {
      for (int j = 0; j < Buffer->cy; ++j) Buffer->Columns[i][j] = 100 * (area.left + i) + j;
    }
  }
};

TEST(OpListTest, GetColumnThroughADisjointListOnly) {
  Numbered a(CRect(0, 0, 4, 4)), b(CRect(10, 0, 14, 4));
  PIXEL_OP_LIST<int> list;
  list.Add(&a);
  list.Add(&b);
  const int* column = nullptr;
  CPoint origin;
  EXPECT_FALSE(list.GetColumn(11, 0, 4, column, origin));  // stale regions
  list.UpdateRegions();
  ASSERT_TRUE(list.Disjoint);
  ASSERT_TRUE(list.GetColumn(11, 1, 4, column, origin));
  EXPECT_EQ(column[0], 1101);
  EXPECT_EQ(origin, CPoint(10, 0));
  ASSERT_TRUE(list.GetColumn(3, 0, 2, column, origin));
  EXPECT_EQ(column[1], 301);
  EXPECT_FALSE(list.GetColumn(7, 0, 4, column, origin));  // in the gap
  EXPECT_FALSE(list.GetColumn(11, 0, 5, column, origin));  // leaves the member

  Numbered c(CRect(2, 2, 12, 3));  // overlaps both
  list.Add(&c);
  list.UpdateRegions();
  EXPECT_FALSE(list.Disjoint);
  const int* untouched = &a.Buffer->Columns[0][0];
  column = untouched;
  EXPECT_FALSE(list.GetColumn(11, 1, 4, column, origin));
  EXPECT_EQ(column, untouched);
}

// Lifetimes of the generic list beside those of every kind (ListKinds).
TEST(OpListLifetimeTest, NestedListDestroyedBeforeTheOuterList) {
  Op a(CRect(0, 0, 5, 5));
  List outer;
  {
    List inner;
    inner.Add(&a);
    outer.Add(&inner);
    outer.UpdateRegions();
  }
  EXPECT_EQ(outer.Count, 0u);
  a.MoveBy(1, 0, false);  // reaches neither list
  outer.MoveBy(1, 0, false);
  outer.UpdateRegions();
  EXPECT_EQ(outer.Area, KaRect());
}

TEST(OpListLifetimeTest, ApplicationDestroysTheMovingMemberWhenItHears) {
  auto a = std::make_unique<Op>(CRect(0, 0, 5, 5));
  Op b(CRect(10, 0, 15, 5));
  List list;
  list.Add(a.get());
  list.Add(&b);
  Recorder app;
  app.action = [&] { a.reset(); };  // the change is a's; a dies under its own broadcast
  list.AddListener(&app);
  Op* raw = a.get();
  raw->MoveBy(1, 0, false);
  EXPECT_EQ(list.Count, 1u);
  EXPECT_EQ(list.Members[0], &b);
  app.action = nullptr;
  b.MoveBy(1, 0, false);
  EXPECT_EQ(app.codes.size(), 3u);  // a's move, a leaving, b's move
}

// A member in two lists dies; the first list announces its loss, and the
// application, hearing it, destroys the second list, which has not yet been
// told. The dying member must not then tell the destroyed list.
TEST(OpListLifetimeTest, ApplicationDestroysAnotherListWhenAMemberDies) {
  auto member = std::make_unique<Op>(CRect(0, 0, 5, 5));
  auto first = std::make_unique<List>();
  auto second = std::make_unique<List>();
  ASSERT_TRUE(second->Add(member.get()));
  ASSERT_TRUE(first->Add(member.get()));
  Recorder app;
  bool destroyed = false;
  app.action = [&] {
    if (!destroyed) second.reset(), first.reset(), destroyed = true;
  };
  first->AddListener(&app);
  second->AddListener(&app);
  member.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(app.codes.size(), 1u);
}

TEST(OpListLifetimeTest, ApplicationDestroysTheListWhenItHears) {
  Op a(CRect(0, 0, 5, 5));
  auto list = std::make_unique<List>();
  list->Add(&a);
  Recorder app;
  app.action = [&] { list.reset(); };
  list->AddListener(&app);
  a.MoveBy(1, 0, false);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(a.ListenerCount(), 0);
  a.MoveBy(1, 0, false);
  EXPECT_EQ(app.codes.size(), 1u);
}

}  // namespace

// The lists' side of the paint bracket and their lifetimes, written once
// for every kind of list (the generic list, the transform list, the
// lighting list), as the code they test is.
namespace {

struct CountingTransform : KaIdentity {
  explicit CountingTransform(const CRect& area) : PIXEL_OP<CPoint>(area), KaIdentity(area) {}
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  int begins = 0, ends = 0;
};

struct CountingLight : KaBufferedLightingEffect {
  explicit CountingLight(const CRect& area) : PIXEL_OP<int>(area) {}
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  int begins = 0, ends = 0;
};

struct GenericList {
  using List = PIXEL_OP_LIST<CPoint>;
  using Member = Op;
  static constexpr bool kBracket = false;
};
struct TransformList {
  using List = KaTransformList;
  using Member = CountingTransform;
  static constexpr bool kBracket = true;
  static void MapAt(const List& list, int x, int y) {
    CPoint s;
    list.Map(x, y, s);
  }
};
struct LightingList {
  using List = KaLightingEffectList;
  using Member = CountingLight;
  static constexpr bool kBracket = true;
  static void MapAt(const List& list, int x, int y) {
    DWORD c = 0x00404040;
    list.Map(x, y, c);
  }
};

template <class Kind>
class ListKinds : public testing::Test {};
using AllLists = testing::Types<GenericList, TransformList, LightingList>;
TYPED_TEST_SUITE(ListKinds, AllLists);

template <class Kind>
class ListBrackets : public testing::Test {};
using InterfaceLists = testing::Types<TransformList, LightingList>;
TYPED_TEST_SUITE(ListBrackets, InterfaceLists);

// Lifetimes: the list and its members may die in any order, also in
// mid-paint, and nothing a later broadcast or move reaches may be gone. Run
// under AddressSanitizer.
TYPED_TEST(ListKinds, ListDestroyedBeforeItsMembers) {
  using List = typename TypeParam::List;
  typename TypeParam::Member a(CRect(0, 0, 5, 5)), b(CRect(5, 0, 10, 5));
  Recorder app;
  {
    List inner, list;
    inner.Add(&b);
    list.Add(&a);
    list.Add(&inner);
    list.AddListener(&app);
    list.UpdateRegions();
    if constexpr (TypeParam::kBracket) list.BeginPaint();  // destroyed in mid-paint, even
  }
  EXPECT_EQ(a.ListenerCount() + b.ListenerCount(), 0);
  a.MoveBy(1, 1, false);
  b.MoveBy(1, 1, false);
  a.Broadcast(0);
  EXPECT_TRUE(app.codes.empty());
}

TYPED_TEST(ListKinds, MemberDestroyedBeforeItsList) {
  using Member = typename TypeParam::Member;
  Member a(CRect(0, 0, 5, 5)), c(CRect(20, 0, 25, 5));
  auto b = std::make_unique<Member>(CRect(10, 0, 15, 5));
  typename TypeParam::List list;
  list.Add(&a);
  list.Add(b.get());
  list.Add(&c);
  list.UpdateRegions();
  Recorder app;
  list.AddListener(&app);

  b.reset();
  EXPECT_EQ(list.Count, 2u);
  EXPECT_TRUE(list.Members[0] == &a && list.Members[1] == &c);
  EXPECT_TRUE(list.AreaChanged);
  list.MoveBy(1, 0, false);
  list.SetMoveOnce(false);
  list.UpdateRegions();
  EXPECT_EQ(list.Area, KaRect(1, 0, 26, 5));
  c.MoveBy(1, 0, false);
  EXPECT_EQ(app.codes.size(), 3u);  // b leaving, the list's move, c's move
}

// A pass brackets each member once, however often BeginPaint and EndPaint
// are called; EndPaint without a pass calls nothing; the next pass brackets
// them again.
TYPED_TEST(ListBrackets, OncePerPass) {
  typename TypeParam::Member a(CRect(0, 0, 10, 10)), b(CRect(5, 5, 15, 15));
  typename TypeParam::List list;
  list.Add(&a);
  list.Add(&b);
  list.UpdateRegions();
  ASSERT_FALSE(list.Disjoint);
  list.EndPaint();
  EXPECT_EQ(a.ends + b.ends, 0);
  list.BeginPaint();
  list.BeginPaint();
  EXPECT_TRUE(list.Painting);
  list.EndPaint();
  list.EndPaint();
  EXPECT_FALSE(list.Painting);
  EXPECT_EQ(a.begins + b.begins, 2);
  EXPECT_EQ(a.ends + b.ends, 2);
  list.BeginPaint();
  list.EndPaint();
  EXPECT_EQ(a.begins, 2);
  EXPECT_EQ(b.ends, 2);
}

// A disjoint list is painted through its members' own routes: it passes no
// bracket on.
TYPED_TEST(ListBrackets, DisjointListIgnoresTheBracket) {
  typename TypeParam::Member a(CRect(0, 0, 10, 10)), b(CRect(20, 0, 30, 10));
  typename TypeParam::List list;
  list.Add(&a);
  list.Add(&b);
  list.UpdateRegions();
  ASSERT_TRUE(list.Disjoint);
  list.BeginPaint();
  EXPECT_FALSE(list.Painting);
  TypeParam::MapAt(list, 1, 1);
  list.EndPaint();
  EXPECT_EQ(a.begins + a.ends + b.begins + b.ends, 0);
}

// A pass begun while the members overlapped is ended on exactly those it
// began, after an UpdateRegions found them apart.
TYPED_TEST(ListBrackets, PassEndedAfterTheListBecameDisjoint) {
  typename TypeParam::Member a(CRect(0, 0, 10, 10)), b(CRect(5, 5, 15, 15));
  typename TypeParam::List list;
  list.Add(&a);
  list.Add(&b);
  list.UpdateRegions();
  list.BeginPaint();
  ASSERT_TRUE(list.Painting);
  b.MoveBy(100, 0, false);
  list.UpdateRegions();
  ASSERT_TRUE(list.Disjoint);
  list.EndPaint();
  EXPECT_FALSE(list.Painting);
  EXPECT_EQ(a.ends, 1);
  EXPECT_EQ(b.ends, 1);
}

// An outer pass reaches the members of an overlapping inner list, not those
// of a disjoint one.
TYPED_TEST(ListBrackets, NestedListsOnlyWhereTheyOverlap) {
  using Member = typename TypeParam::Member;
  Member a(CRect(0, 0, 10, 10)), b(CRect(5, 5, 15, 15)), c(CRect(0, 0, 40, 20));
  Member d(CRect(50, 0, 60, 10)), e(CRect(70, 0, 80, 10)), f(CRect(40, 0, 90, 20));
  typename TypeParam::List overlapping, disjoint, outer;
  overlapping.Add(&a);
  overlapping.Add(&b);
  disjoint.Add(&d);
  disjoint.Add(&e);
  outer.Add(&overlapping);
  outer.Add(&c);
  outer.Add(&disjoint);
  outer.Add(&f);
  outer.UpdateRegions();
  ASSERT_FALSE(overlapping.Disjoint);
  ASSERT_TRUE(disjoint.Disjoint);
  ASSERT_FALSE(outer.Disjoint);
  outer.BeginPaint();
  EXPECT_TRUE(overlapping.Painting);
  EXPECT_FALSE(disjoint.Painting);
  outer.EndPaint();
  EXPECT_FALSE(overlapping.Painting);
  EXPECT_EQ(a.begins + a.ends + b.begins + b.ends + c.begins + c.ends + f.begins + f.ends, 8);
  EXPECT_EQ(d.begins + d.ends + e.begins + e.ends, 0);
}

// A member destroyed in mid-pass takes its kept interface with it: Map and
// the pass's end reach only the others.
TYPED_TEST(ListBrackets, MemberDestroyedDuringAPass) {
  using Member = typename TypeParam::Member;
  Member a(CRect(0, 0, 10, 10)), c(CRect(0, 0, 10, 10));
  auto b = std::make_unique<Member>(CRect(0, 0, 10, 10));
  typename TypeParam::List list;
  list.Add(&a);
  list.Add(b.get());
  list.Add(&c);
  list.UpdateRegions();
  list.BeginPaint();
  ASSERT_TRUE(list.Painting);
  b.reset();
  EXPECT_EQ(list.Count, 2u);
  TypeParam::MapAt(list, 1, 1);
  list.EndPaint();
  EXPECT_EQ(a.ends, 1);
  EXPECT_EQ(c.ends, 1);
}

}  // namespace
