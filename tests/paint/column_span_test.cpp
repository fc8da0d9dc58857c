// GetColumnSpan answers exactly as GetColumn does and adds the size of the
// buffer the span comes from, which is what a painter needs to tell a stored
// source from a marker.

#include <gtest/gtest.h>

#include "kafx/framework/buffers.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/identity.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/transform_list.h"

namespace {

// yEnd is exclusive: {10, 20, 22} asks for rows 20 and 21 of column 10.
struct Span {
  int x, yBegin, yEnd;
};

// Both queries agree on the answer, the column and the origin.
template <class T>
void ExpectSameAnswers(const PIXEL_OP<T>& op, const Span* spans, int count, CSize expectedExtent) {
  for (int k = 0; k < count; ++k) {
    const Span& s = spans[k];
    const T* column = nullptr;
    const T* spanColumn = nullptr;
    CPoint origin(-7, -7), spanOrigin(-7, -7);
    // An extent no buffer can have, so a refused query that still writes a size shows up below.
    CSize extent(-1, -1);
    const bool plain = op.GetColumn(s.x, s.yBegin, s.yEnd, column, origin);
    const bool spanned = op.GetColumnSpan(s.x, s.yBegin, s.yEnd, spanColumn, spanOrigin, extent);
    SCOPED_TRACE(testing::Message() << "span x " << s.x << " rows " << s.yBegin << ".." << s.yEnd);
    // Column and origin are compared only when both queries answer. After a refusal just the
    // extent is checked, which must be untouched.
    ASSERT_EQ(plain, spanned);
    if (!plain) {
      EXPECT_EQ(extent, CSize(-1, -1));
      continue;
    }
    EXPECT_EQ(column, spanColumn);
    EXPECT_EQ(origin, spanOrigin);
    EXPECT_EQ(extent, expectedExtent);
  }
}

// For the rectangle (10, 20, 13, 22): the first and last columns in full, one column past the
// right edge, a row too high, a row too low, an empty run, and one column too far left.
const Span kSpans[] = {{10, 20, 22}, {12, 20, 22}, {13, 20, 22}, {12, 19, 22}, {12, 20, 23}, {11, 21, 21}, {9, 20, 21}};

TEST(ColumnSpan, BufferedOperationGivesItsBufferSize) {
  const BUFFERED_PIXEL_OP<CPoint> op(CRect(10, 20, 13, 22));
  ExpectSameAnswers<CPoint>(op, kSpans, 7, CSize(3, 2));
  const PIXEL_OP<CPoint> plain(CRect(10, 20, 13, 22));
  // Starts non-null so that the check below proves a refusal clears the column, while the extent
  // keeps its 5 by 5.
  const CPoint* column = &op.Buffer->Columns[0][0];
  CPoint origin;
  CSize extent(5, 5);
  EXPECT_FALSE(plain.GetColumnSpan(10, 20, 22, column, origin, extent));
  EXPECT_EQ(column, nullptr);
  EXPECT_EQ(extent, CSize(5, 5));
}

TEST(ColumnSpan, SharedBufferKeepsItsSizeAtAnotherRectangle) {
  const KaRightAngleBendX source(CRect(0, 0, 20, 20), KaRightAngleBend::TOP_LEFT);
  const KaRightAngleBendX smaller(CRect(100, 100, 110, 110), source);
  const KaRightAngleBendX larger(CRect(0, 0, 30, 30), source);
  const Span smallSpans[] = {{100, 100, 110}, {109, 105, 110}, {110, 100, 101}};
  ExpectSameAnswers<CPoint>(smaller, smallSpans, 3, CSize(20, 20));
  // The rectangle is 30 by 30 but the shared buffer only 20 by 20, so the last two spans lie
  // inside the area yet run past the stored rows or columns. Both queries must treat them alike.
  const Span largeSpans[] = {{5, 0, 20}, {5, 0, 30}, {25, 0, 10}};
  ExpectSameAnswers<CPoint>(larger, largeSpans, 3, CSize(20, 20));
}

TEST(ColumnSpan, LightBulbCells) {
  const KaLightBulb bulb(CPoint(50, 50), 8, 100, 0x00FFFFFF);
  // Radius 8 around (50, 50) gives the square 42 to 58, hence 16 by 16 cells. Column 58 and row 41
  // are just outside.
  const Span spans[] = {{42, 42, 58}, {57, 50, 58}, {58, 42, 43}, {45, 41, 50}};
  ExpectSameAnswers<int>(bulb, spans, 4, CSize(16, 16));
}

TEST(ColumnSpan, DropletFollowsItsAreaAndPhase) {
  KaDroplet droplet(CRect(0, 0, 40, 30));
  droplet.MoveBy(100, 50, true);
  droplet.IncrementPhase();
  // The area is now (100, 50, 140, 80). The last span lies where the droplet was before the move.
  const Span spans[] = {{100, 50, 80}, {139, 60, 80}, {140, 50, 51}, {120, 49, 60}, {20, 0, 10}};
  ExpectSameAnswers<CPoint>(droplet, spans, 5, CSize(40, 30));
}

TEST(ColumnSpan, ListsAnswerThroughTheirMembersOnlyWhenDisjointAndUpToDate) {
  const KaRightAngleBendY first(CRect(0, 0, 10, 10), KaRightAngleBend::BOTTOM_RIGHT);
  const KaRightAngleBendY second(CRect(20, 0, 26, 7), KaRightAngleBend::TOP_LEFT);
  KaIdentity third(CRect(30, 0, 40, 10));
  KaTransformList list;
  list.Add(const_cast<KaRightAngleBendY*>(&first));
  list.Add(const_cast<KaRightAngleBendY*>(&second));
  list.Add(&third);

  // Stale regions: refused.
  const CPoint* column = nullptr;
  CPoint origin;
  CSize extent;
  EXPECT_FALSE(list.GetColumnSpan(5, 0, 10, column, origin, extent));

  list.UpdateRegions();
  ASSERT_TRUE(list.Disjoint);
  // The helper takes one extent for all spans, so these use the two 10 by 10 members and the gap
  // at x = 15. The 6 by 7 member is checked separately below.
  const Span spans[] = {{5, 0, 10}, {35, 0, 10}, {15, 0, 5}};
  ExpectSameAnswers<CPoint>(list, spans, 3, CSize(10, 10));
  ASSERT_TRUE(list.GetColumnSpan(22, 1, 7, column, origin, extent));
  EXPECT_EQ(extent, CSize(6, 7));
  EXPECT_EQ(origin, CPoint(20, 0));

  // Overlapping members: refused, though a member would answer.
  third.MoveBy(-25, 0, false);
  list.UpdateRegions();
  ASSERT_FALSE(list.Disjoint);
  EXPECT_FALSE(list.GetColumnSpan(5, 0, 10, column, origin, extent));
}

}  // namespace
