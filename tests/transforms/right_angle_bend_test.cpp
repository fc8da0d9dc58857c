/*
 * Checks the two bends, which wrap the picture around one corner of the area. Each constructor
 * fills a buffer with source cells: in the X variant the column comes from the angle around the
 * corner and the row from the distance to it, and in the Y variant the two are exchanged. Map then
 * only looks cells up, rejecting those whose source falls outside. A bend can also be built on
 * another's buffer, which it shares by reference count without computing anything again.
 */
#include "kafx/transforms/right_angle_bend.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Axis = KaRightAngleBend::ROTATION_AXIS;

// Reads the stored element directly, without Map's validity rule, so that cells pointing outside
// the area, such as (49, 140), can be compared too.
CPoint Cell(const KaBufferedTransform& t, int i, int j) { return t.Buffer->Columns[i][j]; }

struct Row {
  bool x;  // X variant, else Y
  Axis axis;
  int i, j;
  CPoint source;
};

// Worked cells of a 100 x 100 area. The BOTTOM_LEFT X cell (0, 0) is 0.6366
// before rounding: no -1 there, unlike TOP_LEFT. (99, 99) of TOP_LEFT and
// (99, 0) of BOTTOM_LEFT lie outside the area.
const Row kCells[] = {
    {true, KaRightAngleBend::TOP_LEFT, 0, 0, {49, 0}},
    {true, KaRightAngleBend::TOP_LEFT, 9, 0, {93, 9}},
    {true, KaRightAngleBend::TOP_LEFT, 0, 9, {5, 9}},
    {true, KaRightAngleBend::TOP_LEFT, 0, 99, {0, 99}},
    {true, KaRightAngleBend::TOP_LEFT, 20, 60, {20, 64}},
    {true, KaRightAngleBend::TOP_LEFT, 50, 50, {49, 71}},
    {true, KaRightAngleBend::TOP_LEFT, 99, 99, {49, 140}},
    {true, KaRightAngleBend::BOTTOM_LEFT, 0, 99, {50, 99}},
    {true, KaRightAngleBend::BOTTOM_LEFT, 0, 0, {1, 0}},
    {true, KaRightAngleBend::BOTTOM_LEFT, 99, 0, {50, -41}},
    {true, KaRightAngleBend::TOP_RIGHT, 0, 0, {1, 99}},
    {true, KaRightAngleBend::TOP_RIGHT, 99, 0, {50, 0}},
    {false, KaRightAngleBend::TOP_LEFT, 0, 0, {0, 49}},
    {false, KaRightAngleBend::TOP_LEFT, 0, 9, {9, 93}},
    {false, KaRightAngleBend::TOP_LEFT, 9, 0, {9, 5}},
    {false, KaRightAngleBend::TOP_LEFT, 50, 50, {71, 49}},
    {false, KaRightAngleBend::BOTTOM_RIGHT, 99, 99, {99, 50}},
    {false, KaRightAngleBend::BOTTOM_RIGHT, 99, 0, {0, 1}},
};

// The cells fit offsets counted from 1 at the corner. For X at TOP_LEFT, (9, 0) has offsets 10 and
// 1: the angle is atan(10 / 1) = 84.29 degrees, and 84.29 / 90 * 100 - 1 = 92.66 rounds to column
// 93; the distance sqrt(101) - 1 = 9.05 gives row 9. At BOTTOM_LEFT the distance is taken from the
// height instead: (99, 0) gives 100 - 141.42, hence row -41.
TEST(RightAngleBend, WorkedCells) {
  for (const Row& row : kCells) {
    const CRect area(0, 0, 100, 100);
    std::unique_ptr<KaRightAngleBend> bend;
    if (row.x) bend = std::make_unique<KaRightAngleBendX>(area, row.axis);
    else bend = std::make_unique<KaRightAngleBendY>(area, row.axis);
    EXPECT_EQ(bend->Axis, row.axis);
    EXPECT_EQ(Cell(*bend, row.i, row.j), row.source)
        << (row.x ? "X" : "Y") << " axis " << row.axis << " cell " << row.i << "," << row.j;
  }
}

// The variants mirror each other across the diagonal of a square: X at
// (i, j) is Y at (j, i) with the coordinates swapped.
TEST(RightAngleBend, VariantsMirrorAcrossTheDiagonal) {
  // The area must be square, as the angle is scaled to the width in X and to the height in Y. In
  // the table above, X (0, 9) is (5, 9) and Y (9, 0) is (9, 5).
  const KaRightAngleBendX x(CRect(0, 0, 60, 60), KaRightAngleBend::TOP_LEFT);
  const KaRightAngleBendY y(CRect(0, 0, 60, 60), KaRightAngleBend::TOP_LEFT);
  for (int i = 0; i < 60; ++i) {
    for (int j = 0; j < 60; ++j) {
      const CPoint b = Cell(y, j, i);
      ASSERT_EQ(Cell(x, i, j), CPoint(b.y, b.x)) << i << "," << j;
    }
  }
}

// Except where the float rounding of the angle-side coordinate shows: with
// W = 37 the diagonal's angle coordinate is 17.4999993. X keeps it in double
// (17); Y rounds it to the float 17.5 first (18).
TEST(RightAngleBend, OnlyTheYValueIsRoundedToFloat) {
  // On the diagonal the angle is half of the quarter turn, so its coordinate is 37 / 2 - 1 = 17.5,
  // exactly where rounding tips over, and the tiniest error decides between 17 and 18. The other
  // coordinate is clear of that: for (4, 4) it is sqrt(50) - 1 = 6.07.
  const KaRightAngleBendX x(CRect(0, 0, 37, 37), KaRightAngleBend::TOP_LEFT);
  const KaRightAngleBendY y(CRect(0, 0, 37, 37), KaRightAngleBend::TOP_LEFT);
  EXPECT_EQ(Cell(x, 0, 0), CPoint(17, 0));
  EXPECT_EQ(Cell(y, 0, 0), CPoint(0, 18));
  EXPECT_EQ(Cell(x, 4, 4), CPoint(17, 6));
  EXPECT_EQ(Cell(y, 4, 4), CPoint(6, 18));
}

TEST(RightAngleBend, MapRejectsTheFarSide) {
  const KaRightAngleBendX bend(CRect(10, 10, 110, 110), KaRightAngleBend::TOP_LEFT);
  CPoint p;
  // This is cell (20, 60), which holds (20, 64); adding the corner (10, 10) gives (30, 74). The
  // point (109, 109) is inside the Area, but its cell holds row 140 of only 100.
  ASSERT_TRUE(bend.Map(30, 70, p));
  EXPECT_EQ(p, CPoint(30, 74));
  EXPECT_FALSE(bend.Map(109, 109, p));
  EXPECT_FALSE(bend.Map(9, 10, p));
}

TEST(RightAngleBend, UnknownAxisShowsTheTopLeftPixel) {
  // With an axis that matches no case the cells keep their initial (0, 0), a valid element, so
  // each pixel shows the corner (5, 5) instead of having no source.
  const KaRightAngleBendX x(CRect(5, 5, 15, 12), static_cast<Axis>(7));
  const KaRightAngleBendY y(CRect(5, 5, 15, 12), static_cast<Axis>(-1));
  CPoint p;
  for (int px = 5; px < 15; ++px) {
    for (int py = 5; py < 12; ++py) {
      ASSERT_TRUE(x.Map(px, py, p));
      ASSERT_EQ(p, CPoint(5, 5));
      ASSERT_TRUE(y.Map(px, py, p));
      ASSERT_EQ(p, CPoint(5, 5));
    }
  }
}

TEST(RightAngleBend, SharingCopiesShowTheSameMapElsewhere) {
  auto original = std::make_unique<KaRightAngleBendX>(CRect(0, 0, 50, 40), KaRightAngleBend::BOTTOM_RIGHT);
  // The copy takes over the axis and the buffer. Elements are relative to the corner, so only the
  // corner differs, and each answer shifts by (200, 100).
  KaRightAngleBendX copy(CRect(200, 100, 250, 140), *original);
  EXPECT_EQ(copy.Axis, KaRightAngleBend::BOTTOM_RIGHT);
  EXPECT_EQ(copy.Buffer, original->Buffer);
  EXPECT_EQ(copy.Buffer->RefCount(), 2);
  for (int x = 0; x < 50; ++x) {
    for (int y = 0; y < 40; ++y) {
      CPoint a, b;
      const bool hasA = original->Map(x, y, a);
      ASSERT_EQ(copy.Map(x + 200, y + 100, b), hasA);
      if (hasA) {
        ASSERT_EQ(b, a + CPoint(200, 100));
      }
    }
  }
  // Taken before the original goes away, to show that the copy's reference alone keeps the cells
  // alive and unchanged.
  const CPoint before = Cell(copy, 30, 20);
  original.reset();
  EXPECT_EQ(copy.Buffer->RefCount(), 1);
  EXPECT_EQ(Cell(copy, 30, 20), before);

  auto y = std::make_unique<KaRightAngleBendY>(CRect(0, 0, 30, 30), KaRightAngleBend::TOP_RIGHT);
  const KaRightAngleBendY yCopy(CRect(-30, -30, 0, 0), *y);
  EXPECT_EQ(yCopy.Buffer->RefCount(), 2);
  CPoint expected;
  ASSERT_TRUE(y->Map(12, 20, expected));
  y.reset();
  CPoint p;
  // (-18, -10) less the corner (-30, -30) is cell (12, 20), the one asked of the original above.
  ASSERT_TRUE(yCopy.Map(-18, -10, p));
  EXPECT_EQ(p, expected - CPoint(30, 30));
}

TEST(RightAngleBend, SharedBufferKeepsItsSize) {
  const KaRightAngleBendY small(CRect(0, 0, 20, 20), KaRightAngleBend::TOP_LEFT);
  const KaRightAngleBendY larger(CRect(0, 0, 30, 30), small);
  CPoint p;
  EXPECT_TRUE(larger.Map(19, 0, p));
  EXPECT_FALSE(larger.Map(20, 0, p));
  EXPECT_FALSE(larger.Map(0, 25, p));
  const CPoint* column = nullptr;
  CPoint origin;
  EXPECT_FALSE(larger.GetColumn(25, 0, 10, column, origin));
  // A span is refused whole rather than clipped: rows 0 to 30 do not fit the 20 rows of the shared
  // buffer, whereas 0 to 20 do.
  EXPECT_FALSE(larger.GetColumn(5, 0, 30, column, origin));
  EXPECT_TRUE(larger.GetColumn(5, 0, 20, column, origin));
  const KaRightAngleBendY smaller(CRect(0, 0, 10, 10), small);
  // Right of and below its own area, as far as the shared buffer reaches.
  ASSERT_TRUE(smaller.Map(12, 13, p));
  CPoint same;
  ASSERT_TRUE(small.Map(12, 13, same));
  EXPECT_EQ(p, same);
}

TEST(RightAngleBend, EverySizeGivesDefinedCells) {
  for (const int width : {0, 1, 2, 5}) {
    for (const int height : {0, 1, 4, 7}) {
      for (const int axis : {0, 1, 2, 3}) {
        const CRect area(3, 3, 3 + width, 3 + height);
        const KaRightAngleBendX x(area, static_cast<Axis>(axis));
        const KaRightAngleBendY y(area, static_cast<Axis>(axis));
        // An empty area still gets a buffer object, just one without cells; comparing products
        // leaves open which of its sides is 0.
        ASSERT_EQ(x.Buffer->cx * x.Buffer->cy, width * height);
        ASSERT_EQ(y.Buffer->cx * y.Buffer->cy, width * height);
        CPoint p;
        // Starts one pixel before the corner at 3 and ends on the exclusive edge, so points just
        // outside are asked as well.
        for (int px = 2; px <= 3 + width; ++px) {
          for (int py = 2; py <= 3 + height; ++py) {
            if (x.Map(px, py, p)) {
              ASSERT_TRUE(area.PtInRect(p));
            }
            if (y.Map(px, py, p)) {
              ASSERT_TRUE(area.PtInRect(p));
            }
          }
        }
      }
    }
  }
  // A one-pixel area at TOP_LEFT: the angle of the diagonal is half a pixel
  // (just under), so the column is -0.5000 and there is no source.
  const KaRightAngleBendX one(CRect(0, 0, 1, 1), KaRightAngleBend::TOP_LEFT);
  CPoint p;
  EXPECT_FALSE(one.Map(0, 0, p));
}

TEST(RightAngleBend, BroadcastsNothing) {
  struct Counter : KaEvent {
    int heard = 0;
    void OnEvent(KaEvent*, int) override { ++heard; }
  } counter;
  KaRightAngleBendX bend(CRect(0, 0, 10, 10), KaRightAngleBend::TOP_LEFT);
  // Listening starts after construction, so what must stay silent here is making a sharing copy
  // and calling Map.
  bend.AddListener(&counter);
  KaRightAngleBendX copy(CRect(0, 0, 10, 10), bend);
  CPoint p;
  bend.Map(3, 3, p);
  EXPECT_EQ(counter.heard, 0);
}

}  // namespace
