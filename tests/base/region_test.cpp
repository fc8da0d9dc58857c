/*
 * Pins down rectangle subtraction and the region operations built on it. Results are checked twice
 * over: as text, which fixes the number and order of the pieces, and pixel by pixel, which shows
 * that they cover the right points. Rectangles include their left and top edges but not their
 * right and bottom ones, so those that only touch share nothing.
 */
#include "kafx/base/region.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string Str(const LIST<KaRect>& rects) {
  std::ostringstream out;
  for (const KaRect& r : rects) out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  return out.str();
}

// Checks, point by point over a window around both rectangles, that the
// pieces cover exactly a minus b and never overlap each other.
void ExpectExactDifference(const KaRect& a, const KaRect& b, const LIST<KaRect>& pieces) {
  for (int y = -12; y < 24; ++y) {
    for (int x = -12; x < 24; ++x) {
      const CPoint p(x, y);
      int hits = 0;
      // Counts the pieces that hold the point: 0 where 1 is wanted is a gap, 2 is an overlap
      // between pieces.
      for (const KaRect& r : pieces) hits += r.PtInRect(p);
      const bool wanted = a.PtInRect(p) && !b.PtInRect(p);
      ASSERT_EQ(hits, wanted ? 1 : 0) << "point (" << x << "," << y << ") pieces " << Str(pieces);
    }
  }
  // An empty piece holds no point, so the loop above cannot notice it.
  for (const KaRect& r : pieces) EXPECT_FALSE(r.IsRectEmpty()) << Str(pieces);
}

struct SubtractCase {
  const char* name;
  KaRect other;
  const char* pieces;  // in the documented order: top, bottom, left, right
};

void PrintTo(const SubtractCase& c, std::ostream* out) {
  *out << "minus (" << c.other.left << "," << c.other.top << "," << c.other.right << "," << c.other.bottom << ")";
}

class SubtractTest : public testing::TestWithParam<SubtractCase> {};

TEST_P(SubtractTest, GivesExactlyTheDifference) {
  const KaRect a(0, 0, 10, 10);
  const SubtractCase& c = GetParam();
  const LIST<KaRect> pieces = a.Subtract(c.other);
  // For "Centre", top and bottom take the full width and left and right only rows 3 to 7, so the
  // corners are not counted twice: 30 + 30 + 12 + 12 = 84 = 100 - 16.
  EXPECT_EQ(Str(pieces), c.pieces);
  ExpectExactDifference(a, c.other, pieces);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtractTest,
    testing::Values(
        SubtractCase{"Empty", KaRect(0, 0, 0, 0), "(0,0,10,10)"},
        SubtractCase{"Disjoint", KaRect(20, 20, 30, 30), "(0,0,10,10)"},
        SubtractCase{"TouchingEdge", KaRect(10, 0, 20, 10), "(0,0,10,10)"},
        SubtractCase{"Centre", KaRect(3, 3, 7, 7), "(0,0,10,3)(0,7,10,10)(0,3,3,7)(7,3,10,7)"},
        SubtractCase{"Whole", KaRect(-5, -5, 15, 15), ""},
        SubtractCase{"Itself", KaRect(0, 0, 10, 10), ""},
        SubtractCase{"LeftHalf", KaRect(-5, 0, 5, 10), "(5,0,10,10)"},
        SubtractCase{"TopRightCorner", KaRect(6, -2, 12, 4), "(0,4,10,10)(0,0,6,4)"},
        SubtractCase{"HorizontalBar", KaRect(-1, 4, 11, 6), "(0,0,10,4)(0,6,10,10)"},
        SubtractCase{"Inverted", KaRect(7, 7, 3, 3), "(0,0,10,10)"}),
    [](const testing::TestParamInfo<SubtractCase>& info) { return info.param.name; });

TEST(KaRectTest, EmptyRectangleMinusAnythingIsEmpty) {
  // One rectangle has no width, the other has left beyond right. Both give an empty list, not a
  // list holding an empty rectangle.
  EXPECT_TRUE(KaRect(5, 5, 5, 9).Subtract(KaRect()).IsEmpty());
  EXPECT_TRUE(KaRect(9, 0, 2, 4).Subtract(KaRect(0, 0, 1, 1)).IsEmpty());
}

TEST(KaRectTest, IntersectsOnlyWhenPixelsAreShared) {
  const KaRect a(0, 0, 10, 10);
  // Shares the single pixel (9,9).
  EXPECT_TRUE(a.Intersects(KaRect(9, 9, 20, 20)));
  EXPECT_FALSE(a.Intersects(KaRect(10, 0, 20, 10)));  // shares an edge only
  EXPECT_FALSE(a.Intersects(KaRect(0, 10, 10, 20)));
  EXPECT_FALSE(a.Intersects(KaRect(5, 5, 5, 5)));     // empty
}

TEST(KaRegionTest, MinusSubtractsFromEveryRectangle) {
  KaRegion region;
  region.AddTail(KaRect(0, 0, 10, 10));
  region.AddTail(KaRect(20, 0, 30, 10));
  // The cut spans the full height of both rectangles, so there are no top or bottom pieces: the
  // first keeps its left part and the second its right, in the region's order.
  const KaRegion rest = region - KaRect(5, -1, 25, 11);
  EXPECT_EQ(Str(rest), "(0,0,5,10)(25,0,30,10)");
  // The input region is untouched.
  EXPECT_EQ(region.GetCount(), 2);
}

TEST(KaRegionTest, MinusOfOverlappingRectanglesLeavesNothingOfR) {
  // Regions assembled by lists may overlap; the difference must still avoid r.
  KaRegion region;
  region.AddTail(KaRect(0, 0, 10, 10));
  region.AddTail(KaRect(5, 5, 15, 15));
  const KaRect r(4, 4, 8, 8);
  const KaRegion rest = region - r;
  for (const KaRect& piece : rest) EXPECT_FALSE(piece.Intersects(r)) << Str(rest);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const CPoint p(x, y);
      // Asks whether a point is covered, not how often: (8,8) lies in both rectangles and outside
      // r, so pieces of the result may overlap just as the input did.
      const bool wanted = (region.Contains(p)) && !r.PtInRect(p);
      EXPECT_EQ(rest.Contains(p), wanted) << x << "," << y;
    }
  }
}

TEST(KaRegionTest, IntersectsAndContains) {
  KaRegion region;
  // A region without rectangles intersects nothing, however large the rectangle asked about.
  EXPECT_FALSE(region.Intersects(KaRect(0, 0, 100, 100)));
  region.AddTail(KaRect(0, 0, 10, 10));
  region.AddTail(KaRect(20, 0, 30, 10));
  EXPECT_TRUE(region.Intersects(KaRect(25, 5, 26, 6)));
  EXPECT_FALSE(region.Intersects(KaRect(10, 0, 20, 10)));
  EXPECT_TRUE(region.Contains(CPoint(29, 9)));
  // Column 30 is the right edge and so outside; the next point lies in the gap between the two
  // rectangles, which a test against a bounding box would accept.
  EXPECT_FALSE(region.Contains(CPoint(30, 9)));
  EXPECT_FALSE(region.Contains(CPoint(15, 5)));
}

}  // namespace
