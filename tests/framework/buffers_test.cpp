/*
 * Checks reference counting, cell buffers and buffered operations, each built on the one before.
 * An object derived from REFS starts at count 0 and is deleted when its last REF_PTR lets go.
 * PIXEL_OP_BUFFER is counted this way, and BUFFERED_PIXEL_OP holds one through its Buffer handle,
 * so several operations can share the same cells. GetColumn turns an absolute x and a span of y
 * into a pointer into that buffer, and refuses what lies outside the area or the buffer.
 */
#include "kafx/framework/buffers.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "support/print_types.h"

namespace {

// A counted object that tells when it dies.
struct Counted : REFS {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int value = 7;

 private:
  // Borrowed from the test. The destructor writes through it, so the int must be declared before
  // the handles and thus outlive them.
  int* deaths_;
};

TEST(RefPtrTest, CountsHandlesAndDeletesWithTheLast) {
  int deaths = 0;
  // The raw pointer adds no count. It may be followed only while a handle keeps the object alive,
  // so after the inner block the test reads nothing but deaths.
  auto* object = new Counted(&deaths);
  EXPECT_EQ(object->RefCount(), 0);
  {
    REF_PTR<Counted> a(object);
    EXPECT_EQ(object->RefCount(), 1);
    REF_PTR<Counted> b(a);
    EXPECT_EQ(object->RefCount(), 2);
    REF_PTR<Counted> c;
    EXPECT_FALSE(c);
    EXPECT_TRUE(!c);
    c = b;
    EXPECT_EQ(object->RefCount(), 3);
    EXPECT_TRUE(c);
    EXPECT_EQ(c.get(), object);
    EXPECT_EQ(c->value, 7);
    EXPECT_EQ((*c).value, 7);
    EXPECT_TRUE(a == c);
    c = REF_PTR<Counted>();  // dropping one handle
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(RefPtrTest, SelfAssignmentKeepsTheObjectAlive) {
  int deaths = 0;
  REF_PTR<Counted> a(new Counted(&deaths));
  REF_PTR<Counted>& alias = a;
  // The count is 1 here, so an assignment that released the old object before taking the new one
  // would delete the very object it is about to keep.
  a = alias;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(a->value, 7);

  // Another handle of the same object, when it is the last other reference.
  REF_PTR<Counted> b(a);
  a = b;
  b = a;
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(deaths, 0);
}

TEST(RefPtrTest, ReassignmentReleasesTheOldObject) {
  int deaths_a = 0, deaths_b = 0;
  REF_PTR<Counted> a(new Counted(&deaths_a));
  REF_PTR<Counted> b(new Counted(&deaths_b));
  a = b;
  EXPECT_EQ(deaths_a, 1);
  EXPECT_EQ(deaths_b, 0);
  EXPECT_EQ(b->RefCount(), 2);
}

// An uncounted object deleted through its base.
struct Base {
  // AUTO_PTR<Base> deletes through a Base pointer, which is undefined for a Derived object unless
  // this destructor is virtual.
  virtual ~Base() = default;
};
struct Derived : Base {
  explicit Derived(int* deaths) : deaths_(deaths) {}
  ~Derived() override { ++*deaths_; }
  int* deaths_;
};

TEST(AutoPtrTest, BoxDeletesItsObjectWithTheLastHandle) {
  int deaths = 0;
  // Two layers: REF_PTR counts the box, and the box owns the plain object, which has no count of
  // its own.
  REF_PTR<AUTO_PTR<Base>> first(new AUTO_PTR<Base>(new Derived(&deaths)));
  {
    REF_PTR<AUTO_PTR<Base>> second = first;
    first = REF_PTR<AUTO_PTR<Base>>();
    EXPECT_EQ(deaths, 0);
    EXPECT_NE(second->Object, nullptr);
  }
  EXPECT_EQ(deaths, 1);
  // An empty box is fine too.
  REF_PTR<AUTO_PTR<Base>> empty(new AUTO_PTR<Base>(nullptr));
}

// Buffer sizes: a negative size counts as 0, zero sizes allocate no cells,
// and sizes beyond the cell limit are refused without allocating.
struct SizeCase {
  int width, height;
  // True means the request was not refused, not that there are cells: 0 x 5 counts as allocated.
  bool allocated;
  // A width of 0 or less clears both sizes, while a height of 0 or less keeps the width: 0 x 5
  // gives 0 and 0, but 5 x 0 gives 5 and 0.
  int cx, cy;
};
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class BufferSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(BufferSizeTest, SizeAndAllocation) {
  const SizeCase& c = GetParam();
  PIXEL_OP_BUFFER<CPoint> buffer(c.width, c.height);
  EXPECT_EQ(buffer.IsAllocated(), c.allocated);
  EXPECT_EQ(buffer.cx, c.cx);
  EXPECT_EQ(buffer.cy, c.cy);
  if (c.cx == 0) {
    EXPECT_EQ(buffer.Columns, nullptr);
  } else {
    ASSERT_NE(buffer.Columns, nullptr);
  }
  if (c.cx * c.cy == 0) {
    EXPECT_EQ(buffer.Cells(), nullptr);
  }
}

// 20000 x 20000 is 400000000 and still fits an int, so it is the cell limit that refuses it;
// INT_MAX squared does not fit, so the size check itself must not overflow.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BufferSizeTest,
    testing::Values(SizeCase{3, 2, true, 3, 2}, SizeCase{1, 1, true, 1, 1}, SizeCase{0, 5, true, 0, 0},
                    SizeCase{5, 0, true, 5, 0}, SizeCase{-4, 3, true, 0, 0}, SizeCase{3, -4, true, 3, 0},
                    SizeCase{-1, -1, true, 0, 0}, SizeCase{20000, 20000, false, 0, 0},
                    SizeCase{INT_MAX, INT_MAX, false, 0, 0},
                    // Zero height must not ask for 2^31 column pointers either.
                    SizeCase{INT_MAX, 0, false, 0, 0}, SizeCase{1 << 14, (1 << 14) + 1, false, 0, 0}));

TEST(BufferTest, ZeroFilledColumnMajorAndContiguous) {
  PIXEL_OP_BUFFER<CPoint> points(4, 3);
  PIXEL_OP_BUFFER<int> values(4, 3);
  ASSERT_NE(points.Cells(), nullptr);
  for (int i = 0; i < 4; ++i) {
    // Columns lie end to end with the height as stride, so in this 4 x 3 buffer Columns[2][1] is
    // cell 2 * 3 + 1 = 7.
    EXPECT_EQ(points.Columns[i], points.Cells() + i * 3);
    EXPECT_EQ(values.Columns[i], values.Cells() + i * 3);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(points.Columns[i][j], CPoint(0, 0));
      EXPECT_EQ(values.Columns[i][j], 0);
    }
  }
}

// The edge cases of a buffered operation over (10, 20, 13, 22): 3 columns of 2.
class BufferedOpTest : public testing::Test {
 protected:
  BUFFERED_PIXEL_OP<CPoint> op{CRect(10, 20, 13, 22)};
  const CPoint* column = nullptr;
  // A marker outside the area, which shows whether a refused lookup left the origin alone.
  CPoint origin{-1, -1};

  bool Get(int x, int yBegin, int yEnd) {
    // Any non-null address will do, since it is only there to be replaced: by a cell on success,
    // by null on refusal.
    column = reinterpret_cast<const CPoint*>(this);  // must be overwritten
    return op.GetColumn(x, yBegin, yEnd, column, origin);
  }
};

TEST_F(BufferedOpTest, FreshBufferOfTheArea) {
  ASSERT_TRUE(op.Buffer);
  EXPECT_EQ(op.Buffer->cx, 3);
  EXPECT_EQ(op.Buffer->cy, 2);
  EXPECT_EQ(op.Buffer->RefCount(), 1);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) EXPECT_EQ(op.Buffer->Columns[i][j], CPoint());
  }
}

TEST_F(BufferedOpTest, GetColumnInsideTheArea) {
  ASSERT_TRUE(Get(12, 20, 22));
  // The indices are relative to the area: x 12 - 10 = 2 and y 20 - 20 = 0. The pointer goes to the
  // cell of yBegin, while origin is the corner of the area whatever the span.
  EXPECT_EQ(column, &op.Buffer->Columns[2][0]);
  EXPECT_EQ(origin, CPoint(10, 20));
  ASSERT_TRUE(Get(10, 21, 22));
  EXPECT_EQ(column, &op.Buffer->Columns[0][1]);
}

TEST_F(BufferedOpTest, GetColumnOutsideFails) {
  // The first four rows step just past each edge; right and bottom are exclusive, so x 13 is
  // already outside. In the INT_MIN rows, subtracting the corner would overflow an int.
  const struct {
    int x, yBegin, yEnd;
  } outside[] = {{13, 20, 22}, {9, 20, 22}, {12, 19, 22}, {12, 20, 23}, {INT_MIN, 20, 21}, {12, INT_MIN, 21}};
  for (const auto& c : outside) {
    EXPECT_FALSE(Get(c.x, c.yBegin, c.yEnd)) << c.x << " " << c.yBegin << ".." << c.yEnd;
    EXPECT_EQ(column, nullptr);
    EXPECT_EQ(origin, CPoint(-1, -1));
  }
}

TEST_F(BufferedOpTest, EmptySpanSucceedsInsideTheColumn) {
  ASSERT_TRUE(Get(11, 21, 21));
  EXPECT_EQ(column, &op.Buffer->Columns[1][1]);
  ASSERT_TRUE(Get(11, 22, 22));  // at the bottom edge
  ASSERT_TRUE(Get(11, 40, 22));  // yBegin beyond: still nothing to read
  // Being empty does not excuse a span that begins above the top edge at 20.
  EXPECT_FALSE(Get(11, 19, 19));
}

TEST_F(BufferedOpTest, BufferFollowsAMove) {
  op.Buffer->Columns[2][0] = CPoint(1, 1);
  op.MoveBy(5, 0, false);
  // Only the rectangle moved, not the cells: the area now starts at 15, so x 17 finds column 2,
  // where x 12 did before.
  ASSERT_TRUE(Get(17, 20, 22));
  EXPECT_EQ(*column, CPoint(1, 1));
  EXPECT_EQ(origin, CPoint(15, 20));
  EXPECT_FALSE(Get(12, 20, 22));
}

// An effect constructed as a copy at another rectangle shares the buffer.
struct Sharer : BUFFERED_PIXEL_OP<CPoint> {
  // PIXEL_OP<CPoint> is a virtual base, so the most derived class must construct it; that is how
  // the copy gets its own rectangle.
  Sharer(const CRect& area, const BUFFERED_PIXEL_OP<CPoint>& source) : PIXEL_OP<CPoint>(area) {
    Buffer = source.Buffer;
  }
};

TEST_F(BufferedOpTest, SharedBufferOutlivesEitherOwner) {
  op.Buffer->Columns[1][1] = CPoint(2, 1);
  // Created with new so that the copy can outlive the owner in the block below and be deleted at a
  // chosen point.
  auto* copy = new Sharer(CRect(50, 50, 53, 52), op);
  EXPECT_EQ(copy->Buffer.get(), op.Buffer.get());
  EXPECT_EQ(op.Buffer->RefCount(), 2);

  // CreateBuffer again gives the owner a fresh zero-filled buffer; the sharer
  // keeps the old one.
  ASSERT_TRUE(op.CreateBuffer());
  EXPECT_NE(copy->Buffer.get(), op.Buffer.get());
  EXPECT_EQ(op.Buffer->Columns[1][1], CPoint());
  EXPECT_EQ(copy->Buffer->Columns[1][1], CPoint(2, 1));
  EXPECT_EQ(copy->Buffer->RefCount(), 1);

  // Sharing again, then the owner goes first: the copy's lookups stay intact.
  REF_PTR<PIXEL_OP_BUFFER<CPoint>> watch;
  {
    BUFFERED_PIXEL_OP<CPoint> owner(CRect(0, 0, 3, 2));
    owner.Buffer->Columns[0][0] = CPoint(9, 9);
    copy->Buffer = owner.Buffer;
    watch = owner.Buffer;
    // The three handles are those of owner, copy and watch; the end of the block takes away the
    // owner's.
    EXPECT_EQ(watch->RefCount(), 3);
  }
  EXPECT_EQ(watch->RefCount(), 2);
  const CPoint* col = nullptr;
  CPoint org;
  ASSERT_TRUE(copy->GetColumn(50, 50, 52, col, org));
  EXPECT_EQ(col[0], CPoint(9, 9));
  delete copy;
  EXPECT_EQ(watch->RefCount(), 1);  // the test's own handle is the last
}

TEST(BufferedOpSizeTest, CopyAtALargerRectangleStopsAtTheBuffer) {
  BUFFERED_PIXEL_OP<CPoint> source(CRect(0, 0, 3, 2));
  Sharer copy(CRect(100, 100, 106, 104), source);
  const CPoint* column = nullptr;
  CPoint origin;
  EXPECT_TRUE(copy.GetColumn(102, 100, 102, column, origin));
  // x 103 is inside the copy's rectangle, which is 6 wide, but 103 - 100 = 3 is past the last of
  // the 3 shared columns.
  EXPECT_FALSE(copy.GetColumn(103, 100, 102, column, origin));  // beyond cx
  EXPECT_FALSE(copy.GetColumn(102, 100, 103, column, origin));  // beyond cy
  EXPECT_EQ(column, nullptr);
}

TEST(BufferedOpSizeTest, InvertedRectangleIsEmpty) {
  // Inverted in width, in height and in both; a negative extent counts as 0, so a buffer exists
  // but has no cells.
  const CRect inverted[] = {CRect(10, 0, 5, 4), CRect(0, 10, 4, 5), CRect(10, 10, 5, 5)};
  for (const CRect& area : inverted) {
    BUFFERED_PIXEL_OP<int> op(area);
    ASSERT_TRUE(op.Buffer) << testing::PrintToString(area);
    EXPECT_EQ(op.Buffer->cx * op.Buffer->cy, 0);
    const int* column = nullptr;
    CPoint origin;
    EXPECT_FALSE(op.GetColumn(area.left, area.top, area.top + 1, column, origin));
  }
}

TEST(BufferedOpSizeTest, TooLargeAnAreaLeavesNoBuffer) {
  // 20000 x 20000 cells exceed the limit; the widest rectangle does not fit
  // an int width at all.
  const CRect huge[] = {CRect(0, 0, 20000, 20000), CRect(INT_MIN, 0, INT_MAX, 1), CRect(0, INT_MIN, 1, INT_MAX)};
  for (const CRect& area : huge) {
    BUFFERED_PIXEL_OP<CPoint> op(area);
    // The constructor cannot return a failure, so an empty Buffer is the sign of it.
    EXPECT_FALSE(op.Buffer) << testing::PrintToString(area);
    EXPECT_FALSE(op.CreateBuffer());
    const CPoint* column = reinterpret_cast<const CPoint*>(&op);
    CPoint origin(3, 3);
    EXPECT_FALSE(op.GetColumn(area.left, area.top, area.top + 1, column, origin));
    EXPECT_EQ(column, nullptr);
    EXPECT_EQ(origin, CPoint(3, 3));
  }
}

TEST(BufferedOpSizeTest, FailedCreateBufferReleasesTheOldOne) {
  BUFFERED_PIXEL_OP<CPoint> op(CRect(0, 0, 2, 2));
  REF_PTR<PIXEL_OP_BUFFER<CPoint>> old = op.Buffer;
  // Setting Area leaves the buffer as it was; CreateBuffer reads the new size, here 900000000
  // cells, and refuses it.
  op.Area = KaRect(0, 0, 30000, 30000);
  EXPECT_FALSE(op.CreateBuffer());
  EXPECT_FALSE(op.Buffer);
  // Only the test's own handle is left, so the operation did not hold on to cells that no longer
  // match its Area.
  EXPECT_EQ(old->RefCount(), 1);
}

}  // namespace
