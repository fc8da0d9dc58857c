/*
 * Pins down how a buffered transform turns a stored element into a source point. Map takes the
 * Area's top-left corner off the asked point, reads Columns[i][j] there and, if the element lies
 * inside the buffer, adds the corner back. Both range checks go by the buffer's size, not the
 * Area's, which matters once copies of another size share one buffer. Without a buffer the answer
 * is false.
 */
#include "kafx/transforms/buffered_transform.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/print_types.h"

namespace {

// A buffered transform filled by the test, as an effect's constructor would.
struct Filled : KaBufferedTransform {
  // The base is virtual, so this most derived class sets the Area itself; CreateBuffer has to
  // follow in the body, since the buffer takes its size from the Area.
  explicit Filled(const CRect& area) : PIXEL_OP<CPoint>(area) { CreateBuffer(); }
  // The copy at another rectangle shares the source's buffer.
  Filled(const CRect& area, const Filled& source) : PIXEL_OP<CPoint>(area) { Buffer = source.Buffer; }
  void Set(int i, int j, CPoint p) { Buffer->Columns[i][j] = p; }
};

class BufferedTransformTest : public testing::Test {
 protected:
  // A fresh 4 x 3 buffer holds (0, 0) throughout, so only cell (1, 2) differs: Map(101, 52) reads
  // it and gives (3, 0) + (100, 50).
  BufferedTransformTest() { t.Set(1, 2, CPoint(3, 0)); }
  Filled t{CRect(100, 50, 104, 53)};
  CPoint p;
};

TEST_F(BufferedTransformTest, LooksUpTheElementRelativeToTheArea) {
  ASSERT_TRUE(t.Map(101, 52, p));
  EXPECT_EQ(p, CPoint(103, 50));
}

TEST_F(BufferedTransformTest, PointsOutsideTheBufferHaveNoSource) {
  const CPoint outside[] = {CPoint(99, 52), CPoint(104, 52), CPoint(101, 53), CPoint(101, 49),
                            CPoint(INT_MIN, INT_MIN), CPoint(INT_MAX, INT_MAX), CPoint(INT_MAX, 52)};
  for (const CPoint& q : outside) EXPECT_FALSE(t.Map(q.x, q.y, p)) << testing::PrintToString(q);
}

TEST_F(BufferedTransformTest, ElementsOutsideTheBufferMeanNoSource) {
  // An element is judged before the corner is added: (-1, 0) would otherwise become (99, 50).
  // Column 4 and row 3 are one past the end.
  const CPoint invalid[] = {CPoint(-1, 0), CPoint(4, 0), CPoint(0, 3), CPoint(0, -1), CPoint(INT_MIN, INT_MAX)};
  for (const CPoint& e : invalid) {
    t.Set(1, 2, e);
    EXPECT_FALSE(t.Map(101, 52, p)) << testing::PrintToString(e);
  }
  t.Set(1, 2, CPoint(3, 2));  // the far corner is still valid
  ASSERT_TRUE(t.Map(101, 52, p));
  EXPECT_EQ(p, CPoint(103, 52));
}

TEST_F(BufferedTransformTest, AnswersFollowAMove) {
  t.MoveBy(10, 10, false);
  ASSERT_TRUE(t.Map(111, 62, p));
  EXPECT_EQ(p, CPoint(113, 60));
  EXPECT_FALSE(t.Map(101, 52, p));
}

TEST(BufferedTransformFreshTest, FreshBufferPointsAtTheTopLeftPixel) {
  Filled t(CRect(-3, 7, 2, 10));
  for (int y = 7; y < 10; ++y) {
    for (int x = -3; x < 2; ++x) {
      CPoint p;
      ASSERT_TRUE(t.Map(x, y, p));
      EXPECT_EQ(p, CPoint(-3, 7));
    }
  }
}

TEST_F(BufferedTransformTest, CopiesAnswerAsFarAsTheSharedBufferReaches) {
  // Here (201, 202) is cell (1, 2), giving (3, 0) + (200, 200), while x = 204 asks for column 4 of
  // 4.
  const Filled smaller(CRect(200, 200, 202, 202), t);
  ASSERT_TRUE(smaller.Map(201, 202, p));  // below its own Area, inside the buffer
  EXPECT_EQ(p, CPoint(203, 200));
  EXPECT_TRUE(smaller.Map(203, 202, p));
  EXPECT_FALSE(smaller.Map(204, 202, p));

  const Filled larger(CRect(0, 0, 10, 10), t);
  EXPECT_TRUE(larger.Map(3, 2, p));
  EXPECT_FALSE(larger.Map(4, 2, p));  // inside its Area, beyond the buffer
  EXPECT_FALSE(larger.Map(0, 3, p));
  EXPECT_EQ(t.Buffer->RefCount(), 3);
}

TEST(BufferedTransformEmptyTest, WithoutABufferEveryMapFails) {
  // The default one has none; a too-large area could not get one.
  const KaBufferedTransform bare;
  EXPECT_FALSE(bare.Buffer);
  const Filled huge(CRect(0, 0, 30000, 30000));
  EXPECT_FALSE(huge.Buffer);
  CPoint p;
  EXPECT_FALSE(bare.Map(0, 0, p));
  EXPECT_FALSE(huge.Map(0, 0, p));
  EXPECT_FALSE(huge.Map(29999, 29999, p));
  const CPoint* column = nullptr;
  CPoint origin;
  EXPECT_FALSE(huge.GetColumn(0, 0, 1, column, origin));
}

TEST_F(BufferedTransformTest, GetColumnAndMapAgree) {
  // The painter's fast path: read a span, apply the validity rule, add origin.
  t.Set(2, 0, CPoint(-1, 0));
  for (int x = 100; x < 104; ++x) {
    const CPoint* column = nullptr;
    CPoint origin;
    const PIXEL_OP<CPoint>& op = t;
    ASSERT_TRUE(op.GetColumn(x, 50, 53, column, origin));
    for (int j = 0; j < 3; ++j) {
      const CPoint e = column[j];
      // The (-1, 0) stored in cell (2, 0) makes (102, 50) the one invalid pixel, so both outcomes
      // get compared.
      const bool valid = e.x >= 0 && e.x < t.Buffer->cx && e.y >= 0 && e.y < t.Buffer->cy;
      CPoint mapped;
      ASSERT_EQ(t.Map(x, 50 + j, mapped), valid) << x << "," << 50 + j;
      if (valid) {
        EXPECT_EQ(mapped, e + origin);
      }
    }
  }
}

}  // namespace
