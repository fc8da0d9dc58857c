#include "kafx/transforms/rotation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "kafx/base/rounding.h"
#include "support/rotation_formula.h"

namespace {

struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int code) override {
    EXPECT_EQ(code, 0);
    ++heard;
  }
};

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Angle 0 maps every pixel onto itself, wherever the axis is and whatever
// the size (odd, even, one pixel, non-square both ways).
class RotationIdentity : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(RotationIdentity, AngleZeroMapsEveryPixelOntoItself) {
  const auto [width, height, centred] = GetParam();
  KaRotation rotation(CRect(-3, 7, -3 + width, 7 + height), 0);
  if (centred) rotation.CenterAxis();
  for (int y = 7; y < 7 + height; ++y) {
    for (int x = -3; x < -3 + width; ++x) {
      CPoint p;
      ASSERT_TRUE(rotation.Map(x, y, p)) << x << "," << y;
      ASSERT_EQ(p, CPoint(x, y));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RotationIdentity,
                         ::testing::Combine(/*width=*/::testing::Values(1, 2, 5, 16, 17),
                                            /*height=*/::testing::Values(1, 4, 40),
                                            /*centred=*/::testing::Bool()));

TEST(Rotation, QuarterTurnAboutTheTopLeftPixel) {
  KaRotation rotation(CRect(10, 20, 110, 120), 90);
  CPoint p;
  ASSERT_TRUE(rotation.Map(10, 20, p));
  EXPECT_EQ(p, CPoint(10, 20));
  // Right of the axis shows what lies below it.
  ASSERT_TRUE(rotation.Map(15, 20, p));
  EXPECT_EQ(p, CPoint(10, 25));
  // Below the axis would show what lies left of the area.
  EXPECT_FALSE(rotation.Map(10, 25, p));
}

TEST(Rotation, HalfTurnAboutTheCentre) {
  KaRotation rotation(CRect(30, 40, 130, 140), 180);
  rotation.CenterAxis();
  EXPECT_EQ(rotation.AxisX, 49.5f);
  EXPECT_EQ(rotation.AxisY, 49.5f);
  CPoint p;
  ASSERT_TRUE(rotation.Map(30, 40, p));
  EXPECT_EQ(p, CPoint(129, 139));
  ASSERT_TRUE(rotation.Map(129, 40, p));
  EXPECT_EQ(p, CPoint(30, 139));
}

TEST(Rotation, PointsOutsideTheAreaOrWithTheirSourceOutsideAnswerFalse) {
  KaRotation rotation(CRect(0, 0, 21, 21), 45);
  rotation.CenterAxis();
  CPoint p;
  EXPECT_TRUE(rotation.Map(10, 10, p));
  EXPECT_EQ(p, CPoint(10, 10));
  // The corners of a square turned by 45 degrees come from outside it.
  for (const CPoint corner : {CPoint(0, 0), CPoint(20, 0), CPoint(0, 20), CPoint(20, 20)}) {
    EXPECT_FALSE(rotation.Map(corner.x, corner.y, p)) << corner.x << "," << corner.y;
  }
  for (const CPoint outside : {CPoint(-1, 10), CPoint(21, 10), CPoint(10, -1), CPoint(10, 21),
                               CPoint(INT_MIN, INT_MIN), CPoint(INT_MAX, INT_MAX)}) {
    EXPECT_FALSE(rotation.Map(outside.x, outside.y, p)) << outside.x << "," << outside.y;
  }
}

TEST(Rotation, CenterAxisNeedsTwoPixelsEachWay) {
  struct Row {
    CRect area;
    float axisX, axisY;  // after CenterAxis, from (0, 0)
  };
  const Row rows[] = {
      {CRect(0, 0, 100, 100), 49.5f, 49.5f},
      {CRect(5, 5, 106, 8), 50.0f, 1.0f},
      {CRect(0, 0, 2, 2), 0.5f, 0.5f},
      {CRect(0, 0, 1, 50), 0.0f, 0.0f},
      {CRect(0, 0, 50, 1), 0.0f, 0.0f},
      {CRect(0, 0, 0, 0), 0.0f, 0.0f},
      {CRect(9, 9, 3, 3), 0.0f, 0.0f},
  };
  for (const Row& row : rows) {
    KaRotation rotation(row.area, 30);
    rotation.CenterAxis();
    EXPECT_EQ(rotation.AxisX, row.axisX) << row.area.right;
    EXPECT_EQ(rotation.AxisY, row.axisY) << row.area.bottom;
  }
}

// The radians are degrees * pi * (1/180) with single-precision pi and 1/180:
// the cosine of 90 degrees is then -8.17e-8 rather than 6e-17, and the
// unreduced 450 differs from 90.
TEST(Rotation, TrigonometryUsesTheSinglePrecisionConstants) {
  struct Row {
    int angle;
    std::uint32_t cosBits, sinBits;
  };
  const Row rows[] = {
      {0, 0x3F800000u, 0x00000000u},
      {45, 0x3F3504F3u, 0x3F3504F4u},
      {90, 0xB3AF8D08u, 0x3F800000u},
      {180, 0xBF800000u, 0xB42F8D08u},
      {450, 0xB4DB704Au, 0x3F800000u},
  };
  for (const Row& row : rows) {
    KaRotation rotation(CRect(0, 0, 4, 4), row.angle);
    EXPECT_EQ(rotation.Angle, row.angle);
    EXPECT_EQ(Bits(rotation.CosAngle), row.cosBits) << row.angle;
    EXPECT_EQ(Bits(rotation.SinAngle), row.sinBits) << row.angle;
  }
}

TEST(Rotation, RotateTakesATruncatingRemainderOfTheSum) {
  struct Row {
    int start, turn, angle;
  };
  const Row rows[] = {
      {0, -30, -30},          {0, 725, 5},          {0, -400, -40},       {450, 0, 90},
      {350, 20, 10},          {-350, -20, -10},     {10, -20, -10},       {0, 360, 0},
      // The sum leaves the int range; its remainder does not.
      {INT_MAX, INT_MAX, 254}, {INT_MIN, INT_MIN, -256}, {INT_MAX, 1, 128}, {INT_MIN, -1, -129},
  };
  for (const Row& row : rows) {
    KaRotation rotation(CRect(0, 0, 8, 8), row.start);
    Counter counter;
    rotation.AddListener(&counter);
    rotation.Rotate(row.turn);
    EXPECT_EQ(rotation.Angle, row.angle) << row.start << " + " << row.turn;
    EXPECT_EQ(counter.heard, 1);
    const KaRotation fresh(CRect(0, 0, 8, 8), row.angle);
    EXPECT_EQ(Bits(rotation.CosAngle), Bits(fresh.CosAngle));
    EXPECT_EQ(Bits(rotation.SinAngle), Bits(fresh.SinAngle));
  }
}

TEST(Rotation, OnlyRotateBroadcasts) {
  KaRotation rotation(CRect(0, 0, 10, 10), 30);
  Counter counter;
  rotation.AddListener(&counter);
  rotation.CenterAxis();
  CPoint p;
  rotation.Map(5, 5, p);
  EXPECT_EQ(counter.heard, 0);
  rotation.Rotate(10);
  EXPECT_EQ(counter.heard, 1);
  rotation.Rotate(0);
  EXPECT_EQ(counter.heard, 2);
}

TEST(Rotation, TheAxisMovesWithTheArea) {
  KaRotation rotation(CRect(0, 0, 11, 11), 90);
  rotation.CenterAxis();
  CPoint before;
  ASSERT_TRUE(rotation.Map(8, 5, before));
  rotation.MoveBy(100, -50, true);
  CPoint after;
  ASSERT_TRUE(rotation.Map(108, -45, after));
  EXPECT_EQ(after, before + CPoint(100, -50));
}

// The sums are rounded to float before round: beyond 2^24 a float cannot
// hold every integer, so at angle 0 the pixel 16777217 (odd) maps to the
// float 16777216, left of the area, while 16777218 maps onto itself.
TEST(Rotation, SourceSumsAreRoundedToFloat) {
  KaRotation rotation(CRect(16777217, 0, 16777227, 4), 0);
  CPoint p;
  EXPECT_FALSE(rotation.Map(16777217, 0, p));
  ASSERT_TRUE(rotation.Map(16777218, 0, p));
  EXPECT_EQ(p, CPoint(16777218, 0));
}

TEST(Rotation, HasNoBuffer) {
  KaRotation rotation(CRect(0, 0, 10, 10), 0);
  const CPoint* column = reinterpret_cast<const CPoint*>(&rotation);
  CPoint origin(7, 7);
  EXPECT_FALSE(rotation.GetColumn(3, 0, 10, column, origin));
  EXPECT_EQ(column, nullptr);
  EXPECT_EQ(origin, CPoint(7, 7));
}

}  // namespace

// A sprite turned whole: every pixel whose source by the formula is a
// sprite pixel lies in Area and Map names that source (no corner is cut,
// whatever the parity of the sizes), and Map names no other source. At
// quarter and half turns each sprite pixel lands exactly once.
class TurnedSprite : public ::testing::TestWithParam<std::tuple<CSize, double, CPoint>> {};

TEST_P(TurnedSprite, HoldsEveryPixelOfTheTurnedSprite) {
  const auto [size, degrees, centre] = GetParam();
  KaRotation rotation(CRect(0, 0, 1, 1), 0);
  CPoint at;
  ASSERT_TRUE(rotation.SetSprite(size.cx, size.cy, centre, degrees, at));
  EXPECT_EQ(at, CPoint(centre.x - size.cx / 2, centre.y - size.cy / 2));
  // The axis on the sprite's centre, exactly.
  EXPECT_EQ(double(rotation.Area.left) + rotation.AxisX, at.x + (size.cx - 1) / 2.0);
  EXPECT_EQ(double(rotation.Area.top) + rotation.AxisY, at.y + (size.cy - 1) / 2.0);

  const CRect sprite(at, size);
  std::vector<int> landed(std::size_t(size.cx) * size.cy, 0);
  // Wider than any turn of the sprite can reach.
  const int reach = (size.cx + size.cy) / 2 + 4;
  for (int y = centre.y - reach; y <= centre.y + reach; ++y) {
    for (int x = centre.x - reach; x <= centre.x + reach; ++x) {
      const CPoint want = RotationFormula(rotation, x, y);
      CPoint got;
      const bool mapped = rotation.Map(x, y, got);
      if (mapped) {
        ASSERT_EQ(got, want) << x << "," << y;
      }
      if (!sprite.PtInRect(want)) continue;
      ASSERT_TRUE(mapped) << "sprite pixel " << want.x - at.x << "," << want.y - at.y << " cut off at " << x << ","
                          << y << " (Area " << rotation.Area.left << "," << rotation.Area.top << " to "
                          << rotation.Area.right << "," << rotation.Area.bottom << ")";
      ++landed[std::size_t(want.y - at.y) * size.cx + (want.x - at.x)];
    }
  }
  const double turns = degrees / 90;
  const bool quarter = turns == std::floor(turns) && (size.cx % 2 == size.cy % 2 || int(turns) % 2 == 0);
  if (!quarter) return;
  for (std::size_t k = 0; k < landed.size(); ++k) {
    ASSERT_EQ(landed[k], 1) << "sprite pixel " << k % size.cx << "," << k / size.cx;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SizesAnglesAndPlaces, TurnedSprite,
    ::testing::Combine(::testing::Values(CSize(1, 1), CSize(2, 2), CSize(5, 5), CSize(6, 6), CSize(7, 4),
                                         CSize(64, 64), CSize(33, 10), CSize(100, 3)),
                       ::testing::Values(0.0, 30.0, 45.0, 90.0, 180.0, -90.0, -135.5, 271.25),
                       // Negative coordinates too, where halves round the other way.
                       ::testing::Values(CPoint(300, 200), CPoint(0, -1))));

TEST(TurnedSprite, AreaIsTheTurnedBoxAndAPixelEachSide) {
  struct Row {
    int width, height;
    double degrees;
    int areaWidth, areaHeight;
  };
  const Row rows[] = {
      {64, 64, 0, 66, 66},    {7, 4, 0, 9, 6},      {7, 4, 180, 9, 6},
      // Turned a quarter, the box keeps the sprite's parity each way and is
      // never narrower than the sprite: Map reads only inside Area.
      {7, 5, 90, 7, 9},       {8, 4, 90, 8, 10},    {7, 4, 90, 7, 10},
      // Half of 65 (cos 45 + sin 45) is 45.96: offsets to 46 of an odd
      // size; half of 64 (...) is 45.25: offsets to 44.5 of an even one.
      {65, 65, 45, 95, 95},   {64, 64, 45, 92, 92},
  };
  for (const Row& row : rows) {
    CPoint at;
    const KaRotation r = KaRotation::ForSprite(row.width, row.height, CPoint(50, 50), row.degrees, at);
    EXPECT_EQ(r.Area.Width(), row.areaWidth) << row.width << "x" << row.height << " at " << row.degrees;
    EXPECT_EQ(r.Area.Height(), row.areaHeight) << row.width << "x" << row.height << " at " << row.degrees;
  }
}

TEST(TurnedSprite, BadSpritesChangeNothing) {
  struct Row {
    int width, height;
    double degrees;
    CPoint centre;
  };
  const Row rows[] = {
      {0, 5, 30, CPoint(0, 0)},
      {5, -1, 30, CPoint(0, 0)},
      {5, 5, std::nan(""), CPoint(0, 0)},
      {5, 5, HUGE_VAL, CPoint(0, 0)},
      // The box would leave the int range.
      {10, 10, 45, CPoint(INT_MAX - 3, 0)},
      {10, 10, 0, CPoint(0, INT_MIN + 2)},
      {INT_MAX, INT_MAX, 45, CPoint(INT_MAX / 2, 0)},
  };
  for (const Row& row : rows) {
    KaRotation rotation(CRect(1, 2, 30, 40), 12);
    rotation.CenterAxis();
    const KaRotation before = rotation;
    Counter counter;
    rotation.AddListener(&counter);
    CPoint at(-7, -7);
    EXPECT_FALSE(rotation.SetSprite(row.width, row.height, row.centre, row.degrees, at)) << row.width;
    EXPECT_EQ(rotation.Area, before.Area);
    EXPECT_FALSE(rotation.AreaChanged);
    EXPECT_EQ(rotation.Angle, 12);
    EXPECT_EQ(Bits(rotation.CosAngle), Bits(before.CosAngle));
    EXPECT_EQ(rotation.AxisX, before.AxisX);
    EXPECT_EQ(at, CPoint(-7, -7));
    EXPECT_EQ(counter.heard, 0);

    CPoint fresh(-7, -7);
    const KaRotation made = KaRotation::ForSprite(row.width, row.height, row.centre, row.degrees, fresh);
    EXPECT_TRUE(made.Area.IsRectEmpty());
    EXPECT_EQ(made.Angle, 0);
    EXPECT_EQ(fresh, row.centre);
  }
}

// Each new angle is announced, as SetAngle announces it; the regions are
// stale only when the box changed.
TEST(TurnedSprite, BroadcastsAndFlagsANewArea) {
  KaRotation rotation(CRect(0, 0, 1, 1), 0);
  Counter counter;
  rotation.AddListener(&counter);
  CPoint at;
  ASSERT_TRUE(rotation.SetSprite(16, 16, CPoint(40, 40), 30.0, at));
  EXPECT_EQ(counter.heard, 1);
  EXPECT_TRUE(rotation.AreaChanged);
  rotation.UpdateRegions();
  ASSERT_TRUE(rotation.SetSprite(16, 16, CPoint(40, 40), -30.0, at));
  EXPECT_EQ(counter.heard, 2);
  EXPECT_FALSE(rotation.AreaChanged);
  EXPECT_EQ(rotation.Angle, -30);

  CPoint madeAt;
  const KaRotation made = KaRotation::ForSprite(16, 16, CPoint(40, 40), -30.0, madeAt);
  EXPECT_EQ(made.Area, rotation.Area);
  EXPECT_EQ(madeAt, at);
  EXPECT_EQ(Bits(made.SinAngle), Bits(rotation.SinAngle));
  EXPECT_FALSE(made.AreaChanged);
  ASSERT_EQ(made.Covered.GetCount(), 1);
}
