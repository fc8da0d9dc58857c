/*
 * Compares the conversions from double to int, the scaled cosine and the bit count with fixed
 * tables. In the two parameterised suites a row struct carries the input and its expected results
 * to one test body, so a new case is just a new row. The cosine also gets a sweep over whole
 * degrees, which checks sign and size where the table checks exact values.
 */
#include "kafx/base/rounding.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Conversion {
  double value;
  int rounded;
  int truncated;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the struct; without it a failing parameter would be shown as raw bytes.
void PrintTo(const Conversion& c, std::ostream* out) { *out << c.value; }

class ConversionTest : public testing::TestWithParam<Conversion> {};

TEST_P(ConversionTest, RoundsAndTruncates) {
  const Conversion& c = GetParam();
  EXPECT_EQ(kafx::round(c.value), c.rounded) << "round(" << c.value << ")";
  EXPECT_EQ(kafx::truncate(c.value), c.truncated) << "truncate(" << c.value << ")";
}

// A double holds every int exactly, and halves besides, so rows can sit right at the limits:
// 2147483646.5 rounds up to INT_MAX but truncates to 2147483646.
INSTANTIATE_TEST_SUITE_P(
    Values, ConversionTest,
    testing::Values(
        // Halves go away from zero.
        Conversion{0.5, 1, 0}, Conversion{-0.5, -1, 0}, Conversion{2.5, 3, 2}, Conversion{-2.5, -3, -2},
        Conversion{1.5, 2, 1}, Conversion{-1.5, -2, -1},
        // Just below a half stays below (no add-a-half-and-floor error).
        Conversion{0.49999999999999994, 0, 0}, Conversion{-0.49999999999999994, 0, 0},
        Conversion{1.4999999999999998, 1, 1},
        Conversion{2.7, 3, 2}, Conversion{-2.7, -3, -2}, Conversion{-0.9, -1, 0}, Conversion{0.0, 0, 0},
        Conversion{-499.99999999999983, -500, -499},
        // The int range and beyond it saturate; NaN gives INT_MIN.
        Conversion{2147483647.0, INT_MAX, INT_MAX}, Conversion{2147483646.5, INT_MAX, 2147483646},
        Conversion{2147483647.9, INT_MAX, INT_MAX}, Conversion{3e9, INT_MAX, INT_MAX},
        Conversion{-2147483648.0, INT_MIN, INT_MIN}, Conversion{-2147483647.5, INT_MIN, -2147483647},
        Conversion{-2147483648.9, INT_MIN, INT_MIN}, Conversion{-1e300, INT_MIN, INT_MIN},
        Conversion{kInf, INT_MAX, INT_MAX}, Conversion{-kInf, INT_MIN, INT_MIN},
        Conversion{kNaN, INT_MIN, INT_MIN}));

struct CosCase {
  int degrees;
  int expected;
};

void PrintTo(const CosCase& c, std::ostream* out) { *out << c.degrees << " degrees"; }

class ACosBTest : public testing::TestWithParam<CosCase> {};

TEST_P(ACosBTest, ScaledCosineRoundedToNearest) {
  EXPECT_EQ(ACosB(1000, GetParam().degrees), GetParam().expected) << GetParam().degrees << " degrees";
}

// 1000 cos 120 is -499.99999999999983 in doubles: rounding gives -500 where
// truncation would give -499.
INSTANTIATE_TEST_SUITE_P(Angles, ACosBTest,
                         testing::Values(CosCase{0, 1000}, CosCase{180, -1000}, CosCase{-180, -1000},
                                         CosCase{120, -500}, CosCase{-120, -500}, CosCase{240, -500},
                                         CosCase{60, 500}, CosCase{-60, 500}, CosCase{300, 500},
                                         CosCase{10, 985}, CosCase{45, 707}, CosCase{135, -707},
                                         CosCase{89, 17}, CosCase{91, -17}, CosCase{359, 1000},
                                         CosCase{-359, 1000}, CosCase{181, -1000}, CosCase{360, 1000}));

TEST(ACosBTest, KeepsTheSignOfTheCosineOverTheCallersRange) {
  // Callers divide by the answer: it must never be 0 where the cosine is not.
  for (int c = -359; c <= 359; ++c) {
    // The remainder takes the sign of c, so -270 gives -90 and both tests are needed. The true
    // cosine is zero here, but std::cos returns a tiny nonzero value whose sign means nothing.
    if (c % 180 == 90 || c % 180 == -90) continue;
    const double cosine = std::cos(c * 3.14159265358979323846 / 180.0);
    const int value = ACosB(1000, c);
    // The closest call is one degree from a right angle, where 1000 times the cosine is about
    // 17.45 and rounds to 17.
    EXPECT_NE(value, 0) << c;
    EXPECT_EQ(value > 0, cosine > 0) << c;
    EXPECT_LE(std::abs(value), 1000) << c;
  }
}

TEST(ACosBTest, OtherScales) {
  EXPECT_EQ(ACosB(1, 0), 1);
  EXPECT_EQ(ACosB(-200, 60), -100);
  EXPECT_EQ(ACosB(0, 45), 0);
  // A cosine of 1 must hand the scale back exactly; a float on the way would turn INT_MAX into
  // 2147483648.
  EXPECT_EQ(ACosB(INT_MAX, 0), INT_MAX);
}

TEST(CountBitsTest, CountsSetBits) {
  // In the last row the digits 1 to 8 hold 1, 1, 2, 1, 2, 2, 3 and 1 set bits, 13 together.
  const struct {
    DWORD mask;
    int bits;
  } cases[] = {{0, 0},       {1, 1},       {0x80000000u, 1}, {0xFFFFFFFFu, 32},
               {0xF800, 5},  {0x07E0, 6},  {0x001F, 5},      {0x00FF0000, 8},
               {0xF0F0F0F0u, 16}, {0x12345678, 13}};
  for (const auto& c : cases) EXPECT_EQ(int(CountBits(c.mask)), c.bits) << std::hex << c.mask;
}

}  // namespace
