#include "kafx/transforms/rotation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <tuple>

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
