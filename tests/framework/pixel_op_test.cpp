#include "kafx/framework/pixel_op.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/print_types.h"

namespace {

struct Op : PIXEL_OP<CPoint> {
  explicit Op(const CRect& area) : PIXEL_OP<CPoint>(area) {}
};

// Hears broadcasts and records the sender's Area at that moment.
struct Recorder : KaEvent {
  std::vector<int> codes;
  std::vector<KaRect> areas;
  void OnEvent(KaEvent* sender, int code) override {
    codes.push_back(code);
    // The cast holds only because the recorder is attached to nothing but PIXEL_OP<CPoint>
    // objects; a sender of another type would make it undefined behaviour.
    areas.push_back(static_cast<PIXEL_OP<CPoint>*>(sender)->Area);
  }
};

std::string Str(const LIST<KaRect>& rects) {
  std::ostringstream out;
  for (const KaRect& r : rects) out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  return out.str();
}

std::string Flags(const PIXEL_OP<CPoint>& op) {
  return std::string(op.AreaChanged ? "changed " : "- ") + (op.MoveOnce ? "once " : "- ") + (op.Moved ? "moved" : "-");
}

class PixelOpTest : public testing::Test {
 protected:
  // Both members exist by the time the constructor body runs. On teardown app, declared last, is
  // destroyed first, so the operation outlives its listener in each of these tests.
  PixelOpTest() { op.AddListener(&app); }
  Op op{CRect(10, 20, 110, 70)};
  Recorder app;
};

TEST_F(PixelOpTest, NewOperationCoversItsArea) {
  EXPECT_EQ(op.Area, KaRect(10, 20, 110, 70));
  EXPECT_EQ(Str(op.Covered), "(10,20,110,70)");
  EXPECT_TRUE(op.Uncovered.IsEmpty());
  EXPECT_EQ(Flags(op), "- - -");
}

TEST(PixelOpDefaultTest, DefaultOperationIsEmpty) {
  struct Plain : PIXEL_OP<int> {} plain;
  EXPECT_EQ(plain.Area, KaRect());
  EXPECT_TRUE(plain.Covered.IsEmpty());
  EXPECT_TRUE(plain.Uncovered.IsEmpty());
  EXPECT_FALSE(plain.AreaChanged || plain.MoveOnce || plain.Moved);
}

TEST_F(PixelOpTest, ZeroMoveChangesNothing) {
  op.SetMoveOnce(true);
  op.MoveBy(0, 0, false);
  EXPECT_EQ(op.Area, KaRect(10, 20, 110, 70));
  // A zero move does not use up the latch: "moved" stays off, so the one permitted move is still
  // available.
  EXPECT_EQ(Flags(op), "- once -");
  EXPECT_TRUE(app.codes.empty());
}

TEST_F(PixelOpTest, MoveBroadcastsCodeZeroWithTheNewArea) {
  op.MoveBy(-2, 4, false);
  EXPECT_EQ(op.Area, KaRect(8, 24, 108, 74));
  EXPECT_EQ(Flags(op), "changed - moved");
  EXPECT_EQ(app.codes, std::vector<int>{0});
  EXPECT_EQ(app.areas, std::vector<KaRect>{KaRect(8, 24, 108, 74)});
}

TEST_F(PixelOpTest, QuietMoveDoesNotBroadcast) {
  op.MoveBy(-2, 4, true);
  EXPECT_EQ(op.Area, KaRect(8, 24, 108, 74));
  EXPECT_EQ(Flags(op), "changed - moved");
  EXPECT_TRUE(app.codes.empty());
}

TEST_F(PixelOpTest, MoveLatch) {
  // Open: every move applies.
  op.MoveBy(1, 0, false);
  op.MoveBy(1, 0, false);
  EXPECT_EQ(op.Area.left, 12);
  // Armed: the first move applies and closes the latch.
  op.SetMoveOnce(true);
  // Arming clears the "moved" flag left by the two open moves; otherwise the latch would count as
  // closed already.
  EXPECT_EQ(Flags(op), "changed once -");
  op.MoveBy(3, 0, false);
  EXPECT_EQ(op.Area.left, 15);
  EXPECT_EQ(Flags(op), "changed once moved");
  // Closed: ignored, silently.
  op.MoveBy(5, 5, false);
  EXPECT_EQ(op.Area, KaRect(15, 20, 115, 70));
  // Two open moves and the first armed one make three broadcasts; the ignored move adds none.
  EXPECT_EQ(app.codes.size(), 3u);
  // Re-armed: one more move applies.
  op.SetMoveOnce(true);
  op.MoveBy(5, 5, false);
  op.MoveBy(5, 5, false);
  EXPECT_EQ(op.Area, KaRect(20, 25, 120, 75));
  // Opened again.
  op.SetMoveOnce(false);
  op.MoveBy(1, 1, true);
  op.MoveBy(1, 1, true);
  EXPECT_EQ(op.Area, KaRect(22, 27, 122, 77));
  // Only the re-armed move added a broadcast, as the last two were quiet.
  EXPECT_EQ(app.codes.size(), 4u);
}

TEST_F(PixelOpTest, MoveToIsAMoveByTheDifference) {
  op.MoveTo(40, 5, false);
  EXPECT_EQ(op.Area, KaRect(40, 5, 140, 55));
  EXPECT_EQ(Flags(op), "changed - moved");
  EXPECT_EQ(app.areas, std::vector<KaRect>{KaRect(40, 5, 140, 55)});
  // Where it already is: a zero move, no broadcast; quiet: none either.
  op.MoveTo(40, 5, false);
  op.MoveTo(-7, 0, true);
  EXPECT_EQ(op.Area, KaRect(-7, 0, 93, 50));
  EXPECT_EQ(app.codes.size(), 1u);
  // The latch holds for MoveTo as for MoveBy.
  op.SetMoveOnce(true);
  op.MoveTo(1, 1, false);
  op.MoveTo(2, 2, false);
  EXPECT_EQ(op.Area.TopLeft(), CPoint(1, 1));
  // Farther than an int's range of differences: the corner still lands.
  op.SetMoveOnce(false);
  op.MoveTo(2147483600, -2147483600, true);
  EXPECT_EQ(op.Area.TopLeft(), CPoint(2147483600, -2147483600));
}

TEST_F(PixelOpTest, RegionsFollowOnlyThroughUpdateRegions) {
  op.MoveBy(5, 0, false);
  EXPECT_EQ(Str(op.Covered), "(10,20,110,70)");  // still the old rectangle
  op.UpdateRegions();
  EXPECT_EQ(Str(op.Covered), "(15,20,115,70)");
  EXPECT_FALSE(op.AreaChanged);
  // Rebuilt even when nothing was flagged; Uncovered is left alone.
  op.Covered.RemoveAll();
  op.Uncovered.AddTail(KaRect(1, 1, 2, 2));
  op.UpdateRegions();
  EXPECT_EQ(Str(op.Covered), "(15,20,115,70)");
  EXPECT_EQ(Str(op.Uncovered), "(1,1,2,2)");
}

TEST_F(PixelOpTest, GetColumnWithoutBufferFails) {
  int dummy = 0;
  // Starts out non-null so that the check below proves the failing call itself writes null, while
  // origin keeps its value.
  const CPoint* column = reinterpret_cast<const CPoint*>(&dummy);
  CPoint origin(-7, -7);
  EXPECT_FALSE(op.GetColumn(20, 20, 30, column, origin));
  EXPECT_EQ(column, nullptr);
  EXPECT_EQ(origin, CPoint(-7, -7));
}

TEST(PixelOpLifetimeTest, ListenerThatDiesBeforeTheOperation) {
  Op op(CRect(0, 0, 4, 4));
  {
    Recorder app;
    op.AddListener(&app);
  }
  op.MoveBy(1, 1, false);  // no dead listener is called
  EXPECT_EQ(op.ListenerCount(), 0);
}

}  // namespace
