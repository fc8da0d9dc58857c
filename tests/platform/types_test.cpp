/*
 * Checks the arithmetic of rectangles and points on local values, so the tests can run in any
 * order. A rectangle holds its left and top edges but not its right and bottom ones, and is empty
 * once either extent is zero or negative. Intersection and union overwrite the rectangle they are
 * called on and return whether the result has any area.
 */
#include "kafx/platform/types.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CRectTest, SizesAndEmptiness) {
  const CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.Size(), CSize(100, 50));
  EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
  EXPECT_EQ(r.BottomRight(), CPoint(110, 70));
  EXPECT_FALSE(r.IsRectEmpty());
  EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
  EXPECT_TRUE(CRect(9, 0, 2, 4).IsRectEmpty());  // right < left
  EXPECT_EQ(CRect(9, 0, 2, 4).Width(), -7);
  // 2147483647 + 2147483648 needs more than 32 signed bits, hence the 64-bit width.
  EXPECT_EQ(CRect(INT_MIN, 0, INT_MAX, 1).Width64(), 4294967295LL);
  EXPECT_EQ(CRect(CPoint(3, 4), CSize(5, 6)), CRect(3, 4, 8, 10));
}

TEST(CRectTest, PointInsideExcludesRightAndBottom) {
  const CRect r(0, 0, 10, 5);
  EXPECT_TRUE(r.PtInRect(CPoint(0, 0)));
  EXPECT_TRUE(r.PtInRect(CPoint(9, 4)));
  EXPECT_FALSE(r.PtInRect(CPoint(10, 4)));
  EXPECT_FALSE(r.PtInRect(CPoint(9, 5)));
  EXPECT_FALSE(r.PtInRect(CPoint(-1, 0)));
  EXPECT_TRUE(PtInRect(&r, CPoint(5, 2)));
}

TEST(CRectTest, OffsetKeepsTheSizeAndWrapsInsteadOfOverflowing) {
  CRect r(0, 0, 10, 5);
  r.OffsetRect(-3, 4);
  EXPECT_EQ(r, CRect(-3, 4, 7, 9));
  CRect far(INT_MAX - 5, 0, INT_MAX, 1);
  far.OffsetRect(10, 0);  // defined: coordinates wrap modulo 2^32
  // INT_MAX - 5 + 10 passes INT_MAX by 5, landing on INT_MIN + 4; right lands on INT_MIN + 9, so
  // the difference stays 5.
  EXPECT_EQ(far.left, INT_MIN + 4);
  EXPECT_EQ(far.Width(), 5);
}

TEST(CRectTest, IntersectAndUnion) {
  CRect r;
  EXPECT_TRUE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 15, 15)));
  EXPECT_EQ(r, CRect(5, 5, 10, 10));
  // Touching at x = 10 is no overlap; the failed call must also clear the earlier result.
  EXPECT_FALSE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
  EXPECT_EQ(r, CRect());
  EXPECT_TRUE(r.UnionRect(CRect(0, 0, 10, 10), CRect(20, 5, 30, 15)));
  EXPECT_EQ(r, CRect(0, 0, 30, 15));
  EXPECT_TRUE(r.UnionRect(CRect(), CRect(1, 2, 3, 4)));  // empty ones are ignored
  EXPECT_EQ(r, CRect(1, 2, 3, 4));
  EXPECT_FALSE(r.UnionRect(CRect(), CRect(4, 4, 2, 2)));
  EXPECT_EQ(r, CRect());
}

TEST(CPointTest, Arithmetic) {
  CPoint p(3, -4);
  EXPECT_EQ(p + CPoint(1, 1), CPoint(4, -3));
  EXPECT_EQ(p - CPoint(1, 1), CPoint(2, -5));
  p += CPoint(10, 10);
  EXPECT_EQ(p, CPoint(13, 6));
  EXPECT_NE(p, CPoint(13, 7));
  static_assert(sizeof(DWORD) == 4 && sizeof(WORD) == 2 && sizeof(BYTE) == 1 && sizeof(LONG) == 4);
}

}  // namespace
