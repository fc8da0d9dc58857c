#include "kafx/transforms/water.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fake_clock.h"

namespace {

struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int) override { ++heard; }
};

CPoint Cell(const KaWater& water, int i, int j) { return water.Buffer->Columns[i][j]; }

std::vector<CPoint> Snapshot(const KaWater& water) {
  const PIXEL_OP_BUFFER<CPoint>& b = *water.Buffer;
  return std::vector<CPoint>(b.Cells(), b.Cells() + std::size_t(b.cx) * b.cy);
}

TEST(Water, PhaseZeroCells) {
  FakeClock clock;
  const KaWater water(CRect(0, 0, 10, 40), 100);
  struct Row {
    int i, j;
    CPoint source;
  };
  const Row rows[] = {
      {0, 0, {3, 0}},   {6, 0, {9, 0}},   {7, 0, {9, 0}},   {8, 0, {9, 0}},   {9, 0, {9, 0}},
      {5, 13, {5, 13}}, {5, 9, {6, 9}},   {0, 4, {2, 4}},   {0, 19, {0, 19}}, {0, 20, {1, 20}},
      {0, 27, {2, 27}}, {0, 28, {3, 28}}, {0, 35, {3, 35}}, {0, 36, {2, 36}},
  };
  for (const Row& row : rows) EXPECT_EQ(Cell(water, row.i, row.j), row.source) << row.i << "," << row.j;
  CPoint p;
  ASSERT_TRUE(water.Map(0, 0, p));
  EXPECT_EQ(p, CPoint(3, 0));
}

TEST(Water, EachAdvanceScrollsTheWaveUpOneRow) {
  FakeClock clock;
  KaWater water(CRect(0, 0, 10, 70), 0);
  const std::vector<CPoint> phase0 = Snapshot(water);
  water.ShiftPhase();
  EXPECT_EQ(water.Phase, 1);
  // Row 3 moves into band 1 (shift 2).
  EXPECT_EQ(Cell(water, 0, 3), CPoint(2, 3));
  for (int p = 1; p < 32; ++p) {
    for (int j = 0; j + p < 70; ++j) {
      for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(Cell(water, i, j).x, phase0[std::size_t(i) * 70 + j + p].x) << "phase " << p << " " << i << "," << j;
      }
    }
    water.ShiftPhase();
  }
  // The period is 32: Phase comes back to 0 with the first buffer.
  EXPECT_EQ(water.Phase, 0);
  EXPECT_EQ(Snapshot(water), phase0);
  for (int k = 0; k < 1000; ++k) water.ShiftPhase();
  EXPECT_EQ(water.Phase, 1000 % 32);
}

TEST(Water, OnePixelWideShowsItself) {
  FakeClock clock;
  KaWater water(CRect(5, 5, 6, 45), 0);
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 40; ++j) ASSERT_EQ(Cell(water, 0, j), CPoint(0, j));
    water.ShiftPhase();
  }
}

TEST(Water, IntervalZeroAdvancesOnEveryCall) {
  FakeClock clock;
  KaWater water(CRect(0, 0, 8, 8), 0);
  Counter counter;
  water.AddListener(&counter);
  for (int k = 1; k <= 5; ++k) {
    water.ShiftPhase();  // same millisecond every time
    EXPECT_EQ(water.Phase, k);
    EXPECT_EQ(counter.heard, k);
  }
}

// Calls 30 ms apart against 100 ms: the advance comes with the fourth call
// (120 ms), and the next interval counts from that call.
TEST(Water, AdvancesWhenTheIntervalHasRunOut) {
  FakeClock clock(5000);
  KaWater water(CRect(0, 0, 8, 8), 100);
  Counter counter;
  water.AddListener(&counter);
  const int expectedPhase[] = {0, 0, 0, 1, 1, 1, 1, 2, 2};  // after calls at 30, 60, ... 270 ms
  for (int call = 0; call < 9; ++call) {
    clock.Advance(30);
    const std::vector<CPoint> before = Snapshot(water);
    const int phase = water.Phase;
    water.ShiftPhase();
    EXPECT_EQ(water.Phase, expectedPhase[call]) << "call at " << 30 * (call + 1) << " ms";
    EXPECT_EQ(counter.heard, expectedPhase[call]);
    if (water.Phase == phase) {
      EXPECT_EQ(Snapshot(water), before);
    }
  }
  EXPECT_EQ(water.Clock.Stamp, 5000u + 240u);
}

TEST(Water, TheIntervalHoldsAcrossTheTickWrap) {
  FakeClock clock(4294967290u);
  KaWater water(CRect(0, 0, 8, 8), 100);
  clock.Set(93);  // 99 ms later, past the wrap
  water.ShiftPhase();
  EXPECT_EQ(water.Phase, 0);
  clock.Set(94);  // 100 ms
  water.ShiftPhase();
  EXPECT_EQ(water.Phase, 1);
  EXPECT_EQ(water.Clock.Stamp, 94u);
}

TEST(Water, DegenerateSizes) {
  FakeClock clock;
  for (const CRect area : {CRect(0, 0, 0, 0), CRect(0, 0, 0, 9), CRect(0, 0, 9, 0), CRect(3, 3, 1, 1)}) {
    KaWater water(area, 0);
    water.ShiftPhase();
    EXPECT_EQ(water.Phase, 1);
    CPoint p;
    EXPECT_FALSE(water.Map(area.left, area.top, p));
  }
}

TEST(Water, AStoredPhaseOutsideThePeriodIsReduced) {
  FakeClock clock;
  KaWater water(CRect(0, 0, 10, 8), 0);
  water.Phase = 2147483647;  // 31 modulo 32
  water.ShiftPhase();
  EXPECT_EQ(water.Phase, 0);
  water.Phase = -1;          // 31 as well
  water.ShiftPhase();
  EXPECT_EQ(water.Phase, 0);
  EXPECT_EQ(Cell(water, 0, 0), CPoint(3, 0));
}

// The cells for a phase, by the definition: (min(i + shift, W - 1), j).
std::vector<CPoint> Expected(int width, int height, std::int64_t phase) {
  static const int kWave[8] = {3, 2, 1, 0, 0, 1, 2, 3};
  const int p = int(((phase % 32) + 32) % 32);
  std::vector<CPoint> cells;
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < height; ++j) {
      const int shift = kWave[((p + j) % 32) / 4];
      cells.push_back(CPoint(i + shift < width ? i + shift : width - 1, j));
    }
  }
  return cells;
}

// ShiftPhase rewrites only the rows that change: after every advance, and
// after a caller stores any Phase (so any jump between two phases), the
// cells are those a full fill gives, whatever the size.
TEST(Water, ShiftedCellsAreTheFilledOnes) {
  FakeClock clock;
  const CSize sizes[] = {{1, 1}, {1, 70}, {2, 33}, {3, 31}, {4, 32}, {5, 97}, {37, 64}, {64, 1}, {7, 3}};
  const int stored[] = {-1, -33, 5, 31, 32, 1000003, -1000001, 2147483647, -2147483647 - 1};
  for (const CSize& size : sizes) {
    KaWater water(CRect(-3, 11, -3 + size.cx, 11 + size.cy), 0);
    std::int64_t phase = 0;
    for (int step = 0; step < 70; ++step) {
      if (step % 10 == 9) {
        water.Phase = stored[(step / 10) % 9];
        phase = water.Phase;
      }
      water.ShiftPhase();
      ++phase;
      ASSERT_EQ(Snapshot(water), Expected(size.cx, size.cy, phase))
          << size.cx << " x " << size.cy << ", step " << step << ", phase " << water.Phase;
    }
  }
}

// A buffer the effect did not fill itself (a CreateBuffer since) is filled
// whole at the next advance.
TEST(Water, ANewBufferIsFilledWhole) {
  FakeClock clock;
  KaWater water(CRect(0, 0, 9, 40), 0);
  water.ShiftPhase();
  ASSERT_TRUE(water.CreateBuffer());
  water.ShiftPhase();
  EXPECT_EQ(Snapshot(water), Expected(9, 40, 2));
  // A new zero-filled buffer, made after the old one is freed (often at its
  // address), has a serial number of its own.
  water.Buffer.Reset();
  ASSERT_TRUE(water.CreateBuffer());
  water.ShiftPhase();
  EXPECT_EQ(Snapshot(water), Expected(9, 40, 3));
}

}  // namespace
