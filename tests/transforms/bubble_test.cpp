#include "kafx/transforms/bubble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

CPoint Cell(const KaBufferedTransform& t, int i, int j) { return t.Buffer->Columns[i][j]; }

// Every cell of the buffer holds its own position.
void ExpectIdentity(const KaBubble& bubble, const char* what) {
  const PIXEL_OP_BUFFER<CPoint>& buffer = *bubble.Buffer;
  for (int i = 0; i < buffer.cx; ++i) {
    for (int j = 0; j < buffer.cy; ++j) {
      ASSERT_EQ(buffer.Columns[i][j], CPoint(i, j)) << what << " W " << buffer.cx << " H " << buffer.cy
                                                    << " cell " << i << "," << j;
    }
  }
}

TEST(Bubble, WorkedCellsOfASquareLens) {
  const KaBubble bubble(CRect(0, 0, 100, 100), 0.5f);
  struct Row {
    int i, j;
    CPoint source;
  };
  const Row rows[] = {
      {75, 50, {61, 50}}, {90, 50, {73, 50}}, {60, 50, {56, 50}}, {50, 25, {50, 39}},
      // Centre and its neighbour (closer than 2 pixels), and the rim.
      {50, 50, {50, 50}}, {51, 50, {51, 50}}, {0, 50, {0, 50}},
      // Outside the disc.
      {0, 0, {0, 0}},     {99, 99, {99, 99}},
  };
  for (const Row& row : rows) EXPECT_EQ(Cell(bubble, row.i, row.j), row.source) << row.i << "," << row.j;
  // Just inside the rim the content is already pulled in.
  EXPECT_NE(Cell(bubble, 1, 50), CPoint(1, 50));
}

TEST(Bubble, PullsSymmetricallyTowardsTheCentre) {
  const KaBubble bubble(CRect(0, 0, 100, 100), 0.5f);
  // Left of the centre mirrors the right, above mirrors below (the angle
  // branches for dx < 0 and dx = 0 meet the one for dx > 0).
  EXPECT_EQ(Cell(bubble, 25, 50), CPoint(39, 50));
  EXPECT_EQ(Cell(bubble, 50, 75), CPoint(50, 61));
  const CPoint diagonal = Cell(bubble, 70, 70);
  EXPECT_EQ(diagonal.x, diagonal.y);
  EXPECT_LT(diagonal.x, 70);
  EXPECT_GT(diagonal.x, 50);
}

TEST(Bubble, MapShowsThePulledContent) {
  const KaBubble bubble(CRect(200, 300, 300, 400), 0.5f);
  CPoint p;
  ASSERT_TRUE(bubble.Map(275, 350, p));
  EXPECT_EQ(p, CPoint(261, 350));
  EXPECT_FALSE(bubble.Map(199, 350, p));
  EXPECT_FALSE(bubble.Map(300, 350, p));
}

// Lens factor 1 is identity for every width, odd ones included: there the
// cells between the squared radius (h * W) / 2 and the rim (W / 2)^2 lie
// beyond the lens sphere, and would otherwise take square roots of
// negative numbers.
TEST(Bubble, LensFactorOneIsIdentity) {
  for (const int width : {0, 1, 2, 3, 4, 5, 6, 9, 10, 33, 100, 101}) {
    for (const int height : {0, 1, 7, width, 2 * width + 3}) {
      const KaBubble bubble(CRect(-4, 9, -4 + width, 9 + height), 1.0f);
      ExpectIdentity(bubble, "m = 1");
    }
  }
}

TEST(Bubble, OddWidthCellsBeyondTheSphereAreIdentity) {
  // W = 9: h = 4, squared radius 18, rim 4.5. The cell (8, 6) has d2 = 16 + 4
  // = 20, inside the rim (20.25) but beyond the sphere.
  const KaBubble nine(CRect(0, 0, 9, 9), 0.5f);
  EXPECT_EQ(Cell(nine, 8, 6), CPoint(8, 6));
  EXPECT_EQ(Cell(nine, 0, 2), CPoint(0, 2));
  // W = 101: d2 from 2526 to 2550 (here 50^2 + 1^2 = 2501 is still inside).
  const KaBubble wide(CRect(0, 0, 101, 101), 0.5f);
  EXPECT_EQ(Cell(wide, 0, 43), CPoint(0, 43));  // d2 = 2500 + 49 = 2549: beyond
  EXPECT_EQ(Cell(wide, 0, 45), CPoint(0, 45));  // d2 = 2500 + 25 = 2525: on the sphere
  EXPECT_NE(Cell(wide, 1, 57), CPoint(1, 57));  // d2 = 2401 + 49 = 2450: inside, displaced
  CPoint p;
  for (int x = 0; x < 101; ++x) {
    for (int y = 0; y < 101; ++y) ASSERT_TRUE(wide.Map(x, y, p)) << x << "," << y;
  }
}

TEST(Bubble, NarrowWidthsAreIdentityWhateverTheFactor) {
  for (const int width : {1, 2, 3, 4}) {
    for (const float m : {0.5f, -3.0f, 2.0f}) {
      const KaBubble bubble(CRect(0, 0, width, 6), m);
      ExpectIdentity(bubble, "narrow");
    }
  }
}

TEST(Bubble, TheDiscComesFromTheWidth) {
  const KaBubble square(CRect(0, 0, 100, 100), 0.5f);
  // 40 rows: the upper part of the disc centred at row 50.
  const KaBubble low(CRect(0, 0, 100, 40), 0.5f);
  CPoint p;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 40; ++j) {
      ASSERT_EQ(Cell(low, i, j), Cell(square, i, j)) << i << "," << j;
      ASSERT_EQ(low.Map(i, j, p), Cell(square, i, j).y < 40) << i << "," << j;
    }
  }
  // 100 rows over a width of 40: the disc is centred at (20, 20).
  const KaBubble tall(CRect(0, 0, 40, 100), 0.5f);
  const KaBubble small(CRect(0, 0, 40, 40), 0.5f);
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 100; ++j) {
      ASSERT_EQ(Cell(tall, i, j), j < 40 ? Cell(small, i, j) : CPoint(i, j)) << i << "," << j;
    }
  }
}

TEST(Bubble, FarFactorsGiveDefinedAnswers) {
  // Far from 1 the source crosses the centre; a NaN factor leaves no source.
  // Whatever the factor, a true answer lies inside the area.
  for (const float m : {-40.0f, 40.0f, 1e30f, -1e30f, INFINITY, NAN}) {
    const KaBubble bubble(CRect(0, 0, 20, 20), m);
    CPoint p;
    for (int x = 0; x < 20; ++x) {
      for (int y = 0; y < 20; ++y) {
        if (bubble.Map(x, y, p)) {
          ASSERT_TRUE(bubble.Area.PtInRect(p)) << m << " " << x << "," << y;
        }
      }
    }
  }
  const KaBubble nan(CRect(0, 0, 20, 20), NAN);
  CPoint p;
  EXPECT_FALSE(nan.Map(13, 10, p));
  EXPECT_TRUE(nan.Map(0, 0, p));  // outside the disc stays
}

TEST(Bubble, CopiesShareTheBufferAndOutliveTheOriginal) {
  auto original = std::make_unique<KaBubble>(CRect(0, 0, 100, 100), 0.5f);
  KaBubble copy(*original);
  EXPECT_EQ(copy.Buffer, original->Buffer);
  EXPECT_EQ(copy.Buffer->RefCount(), 2);
  original.reset();
  EXPECT_EQ(copy.Buffer->RefCount(), 1);
  CPoint p;
  ASSERT_TRUE(copy.Map(75, 50, p));
  EXPECT_EQ(p, CPoint(61, 50));
}

}  // namespace
