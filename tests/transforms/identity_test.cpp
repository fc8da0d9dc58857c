/*
 * Checks the transform that shows each point as itself. Map neither consults the Area nor fails,
 * while the Area, Covered and the change flags behave as in any pixel operation and stay untouched
 * by Probe, Map and the paint bracket.
 */
#include "kafx/transforms/identity.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/print_types.h"

namespace {

TEST(KaIdentityTest, MapsEveryPointOntoItself) {
  const KaIdentity identity(CRect(0, 0, 10, 10));
  // (-5, 7), (10, 10) and the extreme point lie outside the 10 x 10 Area, whose right and bottom
  // edges are exclusive, and still have a source.
  const CPoint points[] = {CPoint(-5, 7), CPoint(0, 0), CPoint(9, 9), CPoint(10, 10),
                           CPoint(INT_MIN, INT_MAX)};
  for (const CPoint& p : points) {
    // Preset to a value not among the points, so a Map that returned true without writing would be
    // noticed.
    CPoint source(1234, 5678);
    EXPECT_TRUE(identity.Map(p.x, p.y, source));
    EXPECT_EQ(source, p);
  }
}

TEST(KaIdentityTest, IsAPixelOperationOverItsRectangle) {
  KaIdentity identity(CRect(10, 20, 110, 70));
  EXPECT_EQ(identity.Area, KaRect(10, 20, 110, 70));
  ASSERT_EQ(identity.Covered.GetCount(), 1);
  EXPECT_EQ(identity.Covered.GetHead(), KaRect(10, 20, 110, 70));
  EXPECT_FALSE(identity.AreaChanged);

  const KaIdentity empty;
  EXPECT_EQ(empty.Area, KaRect());
  EXPECT_TRUE(empty.Covered.IsEmpty());
}

TEST(KaIdentityTest, ProbeAndThePaintBracketChangeNothing) {
  KaIdentity identity(CRect(0, 0, 4, 4));
  KaTransform& transform = identity;
  int value = 99;
  EXPECT_FALSE(transform.Probe(1, 1, value));
  EXPECT_EQ(value, 99);
  transform.BeginPaint();
  CPoint source;
  EXPECT_TRUE(transform.Map(2, 3, source));
  transform.EndPaint();
  EXPECT_EQ(source, CPoint(2, 3));
  EXPECT_EQ(identity.Area, KaRect(0, 0, 4, 4));
  EXPECT_FALSE(identity.AreaChanged || identity.Moved);
}

TEST(KaIdentityTest, CopyIsAnIndependentOperation) {
  KaIdentity original(CRect(0, 0, 4, 4));
  KaIdentity copy(original);
  copy.MoveBy(10, 0, true);
  EXPECT_EQ(original.Area, KaRect(0, 0, 4, 4));
  EXPECT_EQ(copy.Area, KaRect(10, 0, 14, 4));
}

}  // namespace
