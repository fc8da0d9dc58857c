#include "kafx/transforms/droplet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int) override { ++heard; }
};

const PIXEL_OP_BUFFER<CPoint>& FrameBuffer(const KaDroplet& droplet, int f) {
  return *droplet.Frames[f]->Object->Buffer;
}

CPoint Cell(const KaDroplet& droplet, int f, int i, int j) { return FrameBuffer(droplet, f).Columns[i][j]; }

struct Row {
  int width, height, frame, i, j;
  CPoint source;
};

const Row kCells[] = {
    // Frame 0 over 100 x 100 (rings of 50 / 23 pixels).
    {100, 100, 0, 50, 50, {50, 50}},  // the centre, ring 0
    {100, 100, 0, 52, 50, {52, 50}},  // ring 0
    {100, 100, 0, 54, 50, {71, 50}},  // ring 1, m = -21
    {100, 100, 0, 55, 50, {85, 50}},  // ring 2, m = -35
    {100, 100, 0, 50, 45, {50, 15}},
    {100, 100, 0, 53, 53, {63, 63}},
    {100, 100, 0, 60, 50, {60, 50}},  // ring 5 has strength 0
    // The sine takes pi/2 rounded to a float, slightly below 1, and the sum
    // 70.99999999999998 is truncated.
    {100, 100, 0, 50, 54, {50, 70}},
    // Rows where a float rounding shows: m rounded to float (and the cosine
    // of the double angle) keeps 43, the sine of the float angle gives 44,
    // the float distance inside m gives 28.
    {100, 100, 0, 43, 49, {43, 49}},
    {100, 100, 0, 45, 45, {45, 44}},
    {100, 100, 0, 46, 46, {28, 28}},
    {100, 100, 2, 54, 50, {79, 50}},  // strength -1, m = 29
    {100, 100, 2, 55, 50, {95, 50}},
    {100, 100, 2, 62, 50, {53, 50}},  // ring 5, strength 1
    // Non-square areas: the centre takes the width for x and the height for
    // y, the rings' radius the width alone.
    {64, 40, 4, 24, 12, {16, 3}},
    {31, 57, 0, 15, 26, {15, 0}},
    {31, 57, 0, 16, 27, {15, 26}},
};

TEST(Droplet, WorkedCells) {
  for (const Row& row : kCells) {
    const KaDroplet droplet(CRect(0, 0, row.width, row.height));
    EXPECT_EQ(Cell(droplet, row.frame, row.i, row.j), row.source)
        << row.width << "x" << row.height << " frame " << row.frame << " cell " << row.i << "," << row.j;
  }
}

TEST(Droplet, CalmOutsideTheDiscAndInTheLastFrame) {
  const KaDroplet droplet(CRect(0, 0, 100, 100));
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    for (const CPoint far : {CPoint(0, 50), CPoint(50, 0), CPoint(99, 99), CPoint(0, 0), CPoint(86, 86)}) {
      EXPECT_EQ(Cell(droplet, f, far.x, far.y), far) << "frame " << f;
    }
  }
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100; ++j) ASSERT_EQ(Cell(droplet, 12, i, j), CPoint(i, j));
  }
}

TEST(Droplet, IncrementPhasePlaysOnceAndBroadcastsEachStep) {
  KaDroplet droplet(CRect(0, 0, 100, 100));
  Counter counter;
  droplet.AddListener(&counter);
  CPoint p;
  ASSERT_TRUE(droplet.Map(54, 50, p));
  EXPECT_EQ(p, CPoint(71, 50));
  droplet.IncrementPhase();
  droplet.IncrementPhase();
  ASSERT_TRUE(droplet.Map(54, 50, p));
  EXPECT_EQ(p, CPoint(79, 50));
  for (int k = 2; k < 13; ++k) droplet.IncrementPhase();
  EXPECT_EQ(droplet.Phase, 12);
  EXPECT_EQ(counter.heard, 12);
  ASSERT_TRUE(droplet.Map(54, 50, p));
  EXPECT_EQ(p, CPoint(54, 50));
}

// A new drop on the same frames: Phase back to 0, one broadcast when that
// changes it, the same 13 frames (nothing rebuilt), and a copy replays on
// its own.
TEST(Droplet, RestartPlaysTheSameFramesAgain) {
  KaDroplet droplet(CRect(0, 0, 100, 100));
  const AUTO_PTR<BUFFERED_PIXEL_OP<CPoint>>* frames[KaDroplet::kFrameCount];
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) frames[f] = droplet.Frames[f].get();
  Counter counter;
  droplet.AddListener(&counter);

  droplet.Restart();  // already at 0: nothing changes, nothing is said
  EXPECT_EQ(counter.heard, 0);
  for (int k = 0; k < 20; ++k) droplet.IncrementPhase();
  ASSERT_EQ(droplet.Phase, 12);
  counter.heard = 0;
  droplet.MoveBy(7, 3, true);
  droplet.Restart();
  EXPECT_EQ(droplet.Phase, 0);
  EXPECT_EQ(counter.heard, 1);
  CPoint p;
  ASSERT_TRUE(droplet.Map(61, 53, p));  // frame 0's (54, 50) at the new place
  EXPECT_EQ(p, CPoint(78, 53));
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    EXPECT_EQ(droplet.Frames[f].get(), frames[f]) << "frame " << f << " rebuilt";
  }
  // It plays all twelve steps again.
  for (int k = 0; k < 20; ++k) droplet.IncrementPhase();
  EXPECT_EQ(counter.heard, 13);

  // A Phase set out of range comes back to 0 as well.
  for (const int phase : {-1, 13, 1000}) {
    droplet.Phase = phase;
    droplet.Restart();
    EXPECT_EQ(droplet.Phase, 0);
  }

  // A copy is a second drop: restarting one leaves the other's Phase.
  droplet.IncrementPhase();
  KaDroplet second(droplet);
  second.IncrementPhase();
  droplet.Restart();
  EXPECT_EQ(droplet.Phase, 0);
  EXPECT_EQ(second.Phase, 2);
  EXPECT_EQ(second.Frames[0].get(), frames[0]);
}

TEST(Droplet, MapAndGetColumnFollowTheAreaAndThePhase) {
  KaDroplet droplet(CRect(0, 0, 100, 100));
  droplet.MoveBy(300, 200, true);
  CPoint p;
  ASSERT_TRUE(droplet.Map(354, 250, p));
  EXPECT_EQ(p, CPoint(371, 250));
  EXPECT_FALSE(droplet.Map(54, 50, p));
  const CPoint* column = nullptr;
  CPoint origin;
  ASSERT_TRUE(droplet.GetColumn(354, 240, 260, column, origin));
  EXPECT_EQ(origin, CPoint(300, 200));
  EXPECT_EQ(column[10] + origin, CPoint(371, 250));
  EXPECT_FALSE(droplet.GetColumn(54, 40, 60, column, origin));
  EXPECT_EQ(column, nullptr);
  EXPECT_FALSE(droplet.GetColumn(354, 240, 301, column, origin));
  // Every stored element that is a source agrees with Map.
  droplet.IncrementPhase();
  droplet.IncrementPhase();
  for (int x = 300; x < 400; ++x) {
    ASSERT_TRUE(droplet.GetColumn(x, 200, 300, column, origin));
    for (int k = 0; k < 100; ++k) {
      const CPoint stored = column[k];
      const bool valid = stored.x >= 0 && stored.x < 100 && stored.y >= 0 && stored.y < 100;
      ASSERT_EQ(droplet.Map(x, 200 + k, p), valid) << x << "," << 200 + k;
      if (valid) {
        ASSERT_EQ(p, stored + origin);
      }
    }
  }
  EXPECT_EQ(column, &FrameBuffer(droplet, 2).Columns[99][0]);
}

TEST(Droplet, FramesAreSharedByCopiesAndOutliveTheOriginal) {
  auto original = std::make_unique<KaDroplet>(CRect(0, 0, 40, 40));
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    ASSERT_TRUE(original->Frames[f]);
    EXPECT_EQ(original->Frames[f]->RefCount(), 1);
    const BUFFERED_PIXEL_OP<CPoint>& op = *original->Frames[f]->Object;
    EXPECT_EQ(op.Area, CRect(0, 0, 40, 40));
    EXPECT_EQ(op.Buffer->cx, 40);
    EXPECT_EQ(op.Buffer->cy, 40);
    for (int g = 0; g < f; ++g) EXPECT_NE(original->Frames[f], original->Frames[g]);
  }
  original->IncrementPhase();
  KaDroplet copy(*original);
  EXPECT_EQ(copy.Phase, 1);
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) EXPECT_EQ(copy.Frames[f]->RefCount(), 2);
  CPoint expected;
  ASSERT_TRUE(original->Map(22, 20, expected));
  original.reset();
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) EXPECT_EQ(copy.Frames[f]->RefCount(), 1);
  CPoint p;
  ASSERT_TRUE(copy.Map(22, 20, p));
  EXPECT_EQ(p, expected);
}

TEST(Droplet, DegenerateSizes) {
  // One pixel: the centre, identity in every frame.
  KaDroplet one(CRect(7, 7, 8, 8));
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    CPoint p;
    ASSERT_TRUE(one.Map(7, 7, p));
    EXPECT_EQ(p, CPoint(7, 7));
    one.IncrementPhase();
  }
  for (const CRect area : {CRect(0, 0, 0, 0), CRect(0, 0, 0, 6), CRect(0, 0, 6, 0), CRect(5, 5, 2, 2)}) {
    KaDroplet droplet(area);
    CPoint p;
    EXPECT_FALSE(droplet.Map(area.left, area.top, p));
  }
}

TEST(Droplet, APhaseOutsideTheFramesAnswersFalse) {
  KaDroplet droplet(CRect(0, 0, 10, 10));
  CPoint p;
  const CPoint* column = nullptr;
  CPoint origin;
  for (const int phase : {-1, 13, 1000}) {
    droplet.Phase = phase;
    EXPECT_FALSE(droplet.Map(5, 5, p));
    EXPECT_FALSE(droplet.GetColumn(5, 0, 10, column, origin));
  }
}

}  // namespace
