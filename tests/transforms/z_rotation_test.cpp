#include "kafx/transforms/z_rotation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kNone = KaZRotation::kNoSource;

struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int) override { ++heard; }
};

// The stored source column of destination column i; every row of a column
// holds the same column and its own row.
int SourceColumn(const KaZRotation& z, int i) {
  const PIXEL_OP_BUFFER<CPoint>& buffer = *z.Buffer;
  const int column = buffer.Columns[i][0].x;
  for (int j = 0; j < buffer.cy; ++j) {
    EXPECT_EQ(buffer.Columns[i][j], CPoint(column, j)) << "column " << i << " row " << j;
  }
  return column;
}

struct Row {
  int width, angle, column, source;
};

// Worked columns. W = 5 at 60 degrees shows how round breaks halves (away
// from zero): column 1 computes -0.5, that is -1 (no source), column 3
// computes 3.5, that is 4; a round-half-up would give column 1 a source.
const Row kColumns[] = {
    {100, 60, 50, 50}, {100, 60, 60, 70}, {100, 60, 25, 0},    {100, 60, 74, 98},
    {100, 60, 24, -2}, {100, 60, 75, 100}, {100, 60, 0, -50},  {100, 60, 99, 148},
    {100, -60, 60, 70}, {100, -420, 60, 70}, {100, 300, 60, 70},
    {100, 180, 0, 100}, {100, 180, 1, 99},  {100, 180, 50, 50}, {100, -180, 99, 1},
    {100, 120, 60, 30}, {100, 120, 40, 70},
    {100, 10, 0, -1},   {100, 10, 99, 100}, {100, 89, 51, 109},
    {5, 60, 0, -3}, {5, 60, 1, -1}, {5, 60, 2, 2}, {5, 60, 3, 4}, {5, 60, 4, 6},
    {101, 60, 50, 50}, {101, 60, 51, 52}, {101, 60, 49, 48},
    {1, 0, 0, 0}, {1, 60, 0, -1}, {2, 60, 0, -1}, {2, 60, 1, 1},
};

TEST(ZRotation, WorkedColumns) {
  for (const Row& row : kColumns) {
    const KaZRotation z(CRect(0, 0, row.width, 3), row.angle);
    EXPECT_EQ(SourceColumn(z, row.column), row.source)
        << "W " << row.width << " angle " << row.angle << " column " << row.column;
  }
}

TEST(ZRotation, MapAnswersOnlyForSourcesInsideTheArea) {
  const KaZRotation z(CRect(1000, -20, 1100, 30), 60);
  CPoint p;
  ASSERT_TRUE(z.Map(1060, 7, p));
  EXPECT_EQ(p, CPoint(1070, 7));
  ASSERT_TRUE(z.Map(1025, -20, p));
  EXPECT_EQ(p, CPoint(1000, -20));
  EXPECT_FALSE(z.Map(1024, 0, p));
  EXPECT_FALSE(z.Map(1075, 0, p));
  EXPECT_FALSE(z.Map(1050, 30, p));
}

TEST(ZRotation, FullTurnsAreIdentity) {
  for (const int angle : {0, 360, -360, 720, 3600}) {
    for (const int width : {1, 2, 5, 100}) {
      const KaZRotation z(CRect(0, 0, width, 2), angle);
      for (int i = 0; i < width; ++i) ASSERT_EQ(SourceColumn(z, i), i) << angle << " " << width;
    }
  }
}

TEST(ZRotation, EdgeOnLeavesNoSource) {
  for (const int angle : {90, 270, -90, -270, 450, -450, 630, 360 * 5965232 + 90}) {
    const KaZRotation z(CRect(10, 10, 17, 14), angle);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(SourceColumn(z, i), kNone) << angle;
    CPoint p;
    for (int x = 10; x < 17; ++x) {
      for (int y = 10; y < 14; ++y) ASSERT_FALSE(z.Map(x, y, p)) << angle;
    }
  }
}

TEST(ZRotation, ExtremeAnglesReduce) {
  // INT_MAX is 127 modulo 360, INT_MIN is -128.
  const KaZRotation a(CRect(0, 0, 100, 1), INT_MAX);
  const KaZRotation b(CRect(0, 0, 100, 1), 127);
  const KaZRotation c(CRect(0, 0, 100, 1), INT_MIN);
  const KaZRotation d(CRect(0, 0, 100, 1), -128);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(SourceColumn(a, i), SourceColumn(b, i));
    EXPECT_EQ(SourceColumn(c, i), SourceColumn(d, i));
  }
}

TEST(ZRotation, ReCalculateRefillsInPlaceAndBroadcasts) {
  KaZRotation z(CRect(0, 0, 100, 4), 0);
  const PIXEL_OP_BUFFER<CPoint>* buffer = z.Buffer.get();
  Counter counter;
  z.AddListener(&counter);
  z.ReCalculate(60);
  EXPECT_EQ(z.Buffer.get(), buffer);
  EXPECT_EQ(counter.heard, 1);
  EXPECT_EQ(SourceColumn(z, 60), 70);
  z.ReCalculate(90);
  EXPECT_EQ(counter.heard, 2);
  EXPECT_EQ(SourceColumn(z, 60), kNone);
  z.ReCalculate(0);
  EXPECT_EQ(SourceColumn(z, 60), 60);
  EXPECT_EQ(counter.heard, 3);
  // Moving keeps the buffer: cells are relative to the area.
  z.MoveBy(5, 5, true);
  EXPECT_EQ(counter.heard, 3);
  EXPECT_EQ(z.Buffer.get(), buffer);
}

// Buffers of more than 16 MiB are refilled with cache-bypassing stores; odd
// heights leave every other column unaligned. The columns must be those of
// a one-row card of the same width, filled the plain way.
TEST(ZRotation, LargeBuffersHoldTheSameCells) {
  const int width = 2100, height = 1101;
  KaZRotation large(CRect(0, 0, width, height), 60);
  KaZRotation row(CRect(0, 0, width, 1), 60);
  for (int angle : {60, 37, 90}) {
    large.ReCalculate(angle);
    row.ReCalculate(angle);
    for (int i = 0; i < width; ++i) {
      ASSERT_EQ(SourceColumn(large, i), row.Buffer->Columns[i][0].x) << "angle " << angle << " column " << i;
    }
  }
}

// The fine cells of a smooth paint belong to the angle the cells were made
// for: each rounds to its cell (within half a pixel, 128 of 256), after every
// ReCalculate. Cells rewritten by someone else get none, and are painted
// from themselves.
TEST(ZRotation, FineCellsFollowTheCells) {
  KaZRotation z(CRect(0, 0, 37, 3), 0);
  for (int angle : {0, 60, -135, 89, 90, 200}) {
    z.ReCalculate(angle);
    EXPECT_EQ(z.Angle(), angle);
    ASSERT_TRUE(z.PrepareSmooth());
    const PIXEL_OP_BUFFER<CPoint>* fine = z.CurrentFine();
    ASSERT_NE(fine, nullptr) << "angle " << angle;
    for (int i = 0; i < 37; ++i) {
      for (int j = 0; j < 3; ++j) {
        const CPoint cell = z.Buffer->Columns[i][j], f = fine->Columns[i][j];
        EXPECT_EQ(f.y, j * 256);
        if (cell.x == kNone) {
          EXPECT_EQ(f.x, kNone) << "angle " << angle << " column " << i;
        } else {
          EXPECT_LE(std::llabs(std::int64_t(f.x) - std::int64_t(cell.x) * 256), 128)
              << "angle " << angle << " column " << i;
        }
      }
    }
  }
  z.Buffer->Columns[3][0] = CPoint(0, 0);
  z.Buffer->Rewritten();
  EXPECT_TRUE(z.PrepareSmooth());
  EXPECT_EQ(z.CurrentFine(), nullptr);
}

TEST(ZRotation, DegenerateSizes) {
  for (const CRect area : {CRect(0, 0, 0, 0), CRect(0, 0, 0, 5), CRect(0, 0, 5, 0), CRect(4, 4, 1, 1)}) {
    KaZRotation z(area, 60);
    ASSERT_TRUE(z.Buffer);
    const int columns = z.Buffer->cx;
    const int rows = z.Buffer->cy;
    EXPECT_TRUE(columns == 0 || rows == 0);
    z.ReCalculate(90);
    CPoint p;
    EXPECT_FALSE(z.Map(area.left, area.top, p));
  }
}

}  // namespace
