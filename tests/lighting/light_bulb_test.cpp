#include "kafx/lighting/light_bulb.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

int Cell(const KaLightBulb& bulb, int i, int j) { return bulb.Buffer->Columns[i][j]; }

struct CellCase {
  int i, j;
  int expected;
};

// Checks the listed cells, naming the first one that differs.
void ExpectCells(const KaLightBulb& bulb, std::initializer_list<CellCase> cells) {
  ASSERT_TRUE(bulb.Buffer);
  for (const CellCase& c : cells) {
    EXPECT_EQ(Cell(bulb, c.i, c.j), c.expected) << "cell (" << c.i << ", " << c.j << ")";
  }
}

TEST(LightBulb, WhiteBulbCentreRimAndOutside) {
  const KaLightBulb bulb(CPoint(100, 100), 4, 100, 0x00FFFFFF);
  EXPECT_EQ(bulb.Area, CRect(96, 96, 104, 104));
  ASSERT_TRUE(bulb.Buffer);
  EXPECT_EQ(bulb.Buffer->cx, 8);
  EXPECT_EQ(bulb.Buffer->cy, 8);
  ExpectCells(bulb, {
      {4, 4, 0x00FFFFFF},  // centre: 25500 * 0.01f = 254.99999 gives 255
      {3, 4, 0x00EFEFEF},  // t = 15/16: 239.06
      {7, 4, 0x00707070},  // t = 7/16: 111.56
      {0, 4, 0}, {4, 0, 0},  // rim: t = 0
      {0, 0, -1}, {7, 0, -1}, {0, 7, -1}, {1, 1, -1},  // outside the disc
      // t = 0.5: 12750 * 0.01 is exactly 127.5 in doubles and rounds up;
      // with 0.01f it would be 127.4999971 and give 127.
      {2, 2, 0x00808080},
  });
}

TEST(LightBulb, RoundingsOfTheCentreAndOfT) {
  // Centre: red 12750 * 0.01f = 127.4999971 gives 127, not 128.
  const KaLightBulb half(CPoint(0, 0), 4, 50, 0x000080FF);
  ExpectCells(half, {{4, 4, 0x0000407F}, {3, 4, 0x00003C78}});

  // Radius 5, d2 = 4: t = 0.84 held in a float is 0.83999997, so
  // 1250 * t * 0.01 = 10.4999996 gives 10 (11 with t in double); the same
  // for green 31 (not 32) and blue 52 (not 53).
  const KaLightBulb five(CPoint(0, 0), 5, 50, 0x007D4B19);
  ExpectCells(five, {{3, 5, 0x00341F0A}, {5, 3, 0x00341F0A}, {7, 5, 0x00341F0A}});
}

TEST(LightBulb, RadiusThreeMiddleRow) {
  const KaLightBulb bulb(CPoint(10, 10), 3, 100, 0x00FFFFFF);
  EXPECT_EQ(bulb.Area, CRect(7, 7, 13, 13));
  const int row[6] = {0x00, 0x8E, 0xE3, 0xFF, 0xE3, 0x8E};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Cell(bulb, i, 3), row[i] * 0x010101) << "column " << i;
  }
}

TEST(LightBulb, IntensityOutsideRangeKeepsLowBytes) {
  // 51000 * 0.01f gives 510, stored as 0xFE; -255 is stored as 0x01.
  // Neither spills into the next channel.
  ExpectCells(KaLightBulb(CPoint(0, 0), 4, 200, 0x00FFFFFF), {{4, 4, 0x00FEFEFE}});
  ExpectCells(KaLightBulb(CPoint(0, 0), 4, -100, 0x00FFFFFF), {{4, 4, 0x00010101}});
  // Extreme intensities saturate instead of overflowing.
  for (int intensity : {INT_MAX, INT_MIN}) {
    const KaLightBulb bulb(CPoint(0, 0), 2, intensity, 0x00FFFFFF);
    ASSERT_TRUE(bulb.Buffer);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const int cell = Cell(bulb, i, j);
        EXPECT_TRUE(cell == -1 || (cell >= 0 && cell <= 0x00FFFFFF)) << i << ", " << j;
      }
    }
  }
}

TEST(LightBulb, MapLightsThroughTheBuffer) {
  const KaLightBulb bulb(CPoint(100, 100), 4, 100, 0x00FFFFFF);
  DWORD color = 0x00404040;
  EXPECT_TRUE(bulb.Map(100, 100, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
  // On the rim but just outside Area; and inside Area but outside the disc.
  for (const CPoint& p : {CPoint(104, 100), CPoint(96, 96)}) {
    color = 0x00404040;
    EXPECT_FALSE(bulb.Map(p.x, p.y, color)) << p.x << ", " << p.y;
    EXPECT_EQ(color, 0x00404040u);
  }
  // The left rim is inside Area and lit with nothing.
  color = 0x00404040;
  EXPECT_TRUE(bulb.Map(96, 100, color));
  EXPECT_EQ(color, 0x00404040u);
}

TEST(LightBulb, NoRadiusGivesNoLight) {
  for (int radius : {0, -3, INT_MIN}) {
    const KaLightBulb bulb(CPoint(50, 60), radius, 100, 0x00FFFFFF);
    EXPECT_EQ(bulb.Area, CRect(50, 60, 50, 60)) << radius;
    EXPECT_EQ(bulb.Radius, radius);
    for (const CPoint& p : {CPoint(50, 60), CPoint(49, 59), CPoint(52, 62)}) {
      DWORD color = 0x00404040;
      EXPECT_FALSE(bulb.Map(p.x, p.y, color)) << radius;
      EXPECT_EQ(color, 0x00404040u);
    }
  }
}

TEST(LightBulb, HugeOrFarBulbsLightNothingSafely) {
  // Too many cells to allocate: no buffer, no light.
  const KaLightBulb huge(CPoint(0, 0), 20000, 100, 0x00FFFFFF);
  EXPECT_EQ(huge.Area, CRect(-20000, -20000, 20000, 20000));
  EXPECT_FALSE(huge.Buffer);
  DWORD color = 0x00404040;
  EXPECT_FALSE(huge.Map(0, 0, color));

  const KaLightBulb widest(CPoint(0, 0), INT_MAX, 100, 0x00FFFFFF);
  EXPECT_FALSE(widest.Buffer);
  EXPECT_FALSE(widest.Map(0, 0, color));

  // A square leaving the coordinate range is an empty area at the centre.
  const KaLightBulb far(CPoint(INT_MAX - 1, INT_MIN + 1), 4, 100, 0x00FFFFFF);
  EXPECT_EQ(far.Area, CRect(INT_MAX - 1, INT_MIN + 1, INT_MAX - 1, INT_MIN + 1));
  EXPECT_FALSE(far.Map(INT_MAX - 1, INT_MIN + 1, color));
  EXPECT_EQ(color, 0x00404040u);
}

TEST(LightBulb, CopySharesTheBufferAndOutlivesTheOriginal) {
  auto original = std::make_unique<KaLightBulb>(CPoint(100, 100), 4, 100, 0x00FFFFFF);
  const KaLightBulb copy(CPoint(10, 20), *original);
  EXPECT_EQ(copy.Area, CRect(10, 20, 18, 28));
  EXPECT_EQ(copy.Radius, 4);
  EXPECT_EQ(copy.Intensity, 100);
  EXPECT_EQ(copy.Color, 0x00FFFFFFu);
  ASSERT_EQ(copy.Buffer, original->Buffer);
  EXPECT_EQ(copy.Buffer->RefCount(), 2);

  original.reset();
  EXPECT_EQ(copy.Buffer->RefCount(), 1);
  // The light's centre is now at (14, 24).
  DWORD color = 0x00404040;
  EXPECT_TRUE(copy.Map(14, 24, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
  color = 0x00404040;
  EXPECT_FALSE(copy.Map(10, 20, color));
  EXPECT_EQ(color, 0x00404040u);
}

TEST(LightBulb, CopyNearTheCoordinateLimitStopsThere) {
  const KaLightBulb original(CPoint(0, 0), 4, 100, 0x00FFFFFF);
  const KaLightBulb copy(CPoint(INT_MAX - 5, INT_MAX - 5), original);
  EXPECT_EQ(copy.Area, CRect(INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX));
  // Centre cell (4, 4) is still reachable.
  DWORD color = 0x00404040;
  EXPECT_TRUE(copy.Map(INT_MAX - 1, INT_MAX - 1, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
}

TEST(LightBulb, DimmerDimsWithoutTouchingTheBuffer) {
  KaLightBulb bulb(CPoint(100, 100), 4, 100, 0x00FFFFFF);
  bulb.DimmerOn = true;
  bulb.DimmerLevel = 50;
  DWORD color = 0x00404040;
  EXPECT_TRUE(bulb.Map(100, 100, color));
  EXPECT_EQ(color, 0x00959595u);
  EXPECT_EQ(Cell(bulb, 4, 4), 0x00FFFFFF);
}

}  // namespace
