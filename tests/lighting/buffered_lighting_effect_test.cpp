#include "kafx/lighting/buffered_lighting_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "cell_light.h"

namespace {

struct FormulaCase {
  const char* name;
  int cell;
  DWORD color;
  bool dimmer_on;
  int level;
  bool answer;
  DWORD expected;
};

void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.name; }

class FormulaTest : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaTest, LightsOnePixel) {
  const FormulaCase& c = GetParam();
  CellLight light(CRect(10, 20, 11, 21), c.cell);
  light.DimmerOn = c.dimmer_on;
  light.DimmerLevel = c.level;
  DWORD color = c.color;
  EXPECT_EQ(light.Map(10, 20, color), c.answer);
  char message[96];
  std::snprintf(message, sizeof message, "cell 0x%08X over 0x%08X: got 0x%08X", unsigned(c.cell),
                unsigned(c.color), unsigned(color));
  EXPECT_EQ(color, c.expected) << message;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FormulaTest, ::testing::Values(
    // Grey gains 255 * 64 / 96 = 170 per channel; dimmed to 50 %, 85.
    FormulaCase{"grey_white_light",       0x00FFFFFF, 0x00404040, false, 0,   true, 0x00EAEAEA},
    FormulaCase{"grey_dimmed_half",       0x00FFFFFF, 0x00404040, true,  50,  true, 0x00959595},
    FormulaCase{"grey_dimmed_full",       0x00FFFFFF, 0x00404040, true,  100, true, 0x00EAEAEA},
    // Red would gain 510: held at 255; the empty channels stay empty.
    FormulaCase{"red_saturates",          0x00FFFFFF, 0x00000080, false, 0,   true, 0x000000FF},
    FormulaCase{"red_light_only",         0x00000080, 0x00102030, false, 0,   true, 0x001020B0},
    FormulaCase{"mixed_channels",         0x00204060, 0x00804020, false, 0,   true, 0x00A4643B},
    // A changed colour loses its top byte, also when the dimmer removes the light.
    FormulaCase{"top_byte_cleared",       0x00FFFFFF, 0xFF404040, false, 0,   true, 0x00EAEAEA},
    FormulaCase{"level_zero_keeps_rgb",   0x00FFFFFF, 0xFF404040, true,  0,   true, 0x00404040},
    // No light, or a black pixel: the colour goes out exactly as it came.
    FormulaCase{"cell_zero",              0,          0x12345678, false, 0,   true, 0x12345678},
    FormulaCase{"cell_zero_dimmed",       0,          0x12345678, true,  -50, true, 0x12345678},
    FormulaCase{"other_negative_cell",    INT_MIN,    0x12345678, false, 0,   true, 0x12345678},
    FormulaCase{"black_pixel",            0x00FFFFFF, 0x00000000, false, 0,   true, 0x00000000},
    FormulaCase{"black_pixel_top_byte",   0x00123456, 0xAB000000, true,  50,  true, 0xAB000000},
    // s = 0 also for a single channel of 1.
    FormulaCase{"nearly_black",           0x00FFFFFF, 0x00000001, false, 0,   true, 0x00000001},
    FormulaCase{"outside_the_light",      -1,         0x12345678, false, 0,   false, 0x12345678},
    // Levels above 100 strengthen the light, still held at 255.
    FormulaCase{"level_150",              0x00FFFFFF, 0x00404040, true,  150, true, 0x00FFFFFF},
    FormulaCase{"level_int_max",          0x00FFFFFF, 0x00404040, true,  INT_MAX, true, 0x00FFFFFF},
    // Negative levels darken (170 * -25 / 100 = -42), each channel held at 0.
    FormulaCase{"level_minus_25",         0x00FFFFFF, 0x00404040, true,  -25, true, 0x00161616},
    FormulaCase{"level_minus_100",        0x00FFFFFF, 0x00404040, true,  -100, true, 0x00000000},
    FormulaCase{"level_int_min",          0x00FFFFFF, 0x00404040, true,  INT_MIN, true, 0x00000000},
    // Red 1 - 1 and blue 255 - 508 stop at 0; nothing borrows from green.
    FormulaCase{"negative_no_borrow",     0x00FFFFFF, 0x00FF0001, true,  -100, true, 0x00000000},
    // Only the lit channel darkens (128 - 64); unlit ones keep their bytes.
    FormulaCase{"negative_keeps_unlit",   0x000000FF, 0x00FF8080, true,  -50, true,  0x00FF8040}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(BufferedLightingEffect, AnswersFalseOutsideTheBuffer) {
  CellLight light(CRect(10, 20, 13, 22), 0x00FFFFFF);
  const CPoint outside[] = {{9, 20}, {10, 19}, {13, 20}, {10, 22}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}};
  for (const CPoint& p : outside) {
    DWORD color = 0x00404040;
    EXPECT_FALSE(light.Map(p.x, p.y, color)) << p.x << ", " << p.y;
    EXPECT_EQ(color, 0x00404040u);
  }
  DWORD color = 0x00404040;
  EXPECT_TRUE(light.Map(12, 21, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
}

TEST(BufferedLightingEffect, FarCoordinatesDoNotOverflow) {
  CellLight light(CRect(INT_MAX - 2, INT_MIN, INT_MAX, INT_MIN + 2), 0x00FFFFFF);
  DWORD color = 0x00404040;
  EXPECT_FALSE(light.Map(INT_MIN, INT_MAX, color));
  EXPECT_TRUE(light.Map(INT_MAX - 1, INT_MIN + 1, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
}

TEST(BufferedLightingEffect, CellsFollowTheAreaWhenMoved) {
  CellLight light(CRect(0, 0, 2, 2), 0);
  light.SetCell(1, 1, 0x00FFFFFF);
  light.MoveBy(5, 7, true);
  DWORD color = 0x00404040;
  EXPECT_TRUE(light.Map(6, 8, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
  color = 0x00404040;
  EXPECT_FALSE(light.Map(1, 1, color));
}

TEST(BufferedLightingEffect, WithoutBufferLightsNothing) {
  // 2^30 cells cannot be had: the buffer stays null.
  CellLight light(CRect(0, 0, 1 << 15, 1 << 15), 0x00FFFFFF);
  ASSERT_FALSE(light.Buffer);
  DWORD color = 0x00404040;
  EXPECT_FALSE(light.Map(0, 0, color));
  EXPECT_EQ(color, 0x00404040u);
  const int* column = nullptr;
  CPoint origin;
  EXPECT_FALSE(light.GetColumn(0, 0, 1, column, origin));
}

TEST(LightingEffect, DimmerAnswersTheLevelWhileOn) {
  CellLight light(CRect(0, 0, 4, 4), 0x00FFFFFF);
  int level = 77;
  EXPECT_FALSE(light.Dimmer(1, 1, level));
  EXPECT_EQ(level, 77);

  light.DimmerOn = true;
  light.DimmerLevel = 30;
  EXPECT_TRUE(light.Dimmer(1, 1, level));
  EXPECT_EQ(level, 30);
  // The pixel is not consulted, even far outside Area.
  level = 0;
  EXPECT_TRUE(light.Dimmer(-1000, 5000, level));
  EXPECT_EQ(level, 30);
}

TEST(LightingEffect, NewEffectHasFullLevelAndDimmerOff) {
  CellLight light(CRect(0, 0, 1, 1), 0x00FFFFFF);
  EXPECT_FALSE(light.DimmerOn);
  // Switching the dimmer on without choosing a level keeps the full light.
  light.DimmerOn = true;
  DWORD color = 0x00404040;
  EXPECT_TRUE(light.Map(0, 0, color));
  EXPECT_EQ(color, 0x00EAEAEAu);
}

// The formula with a division instruction, as it reads.
DWORD DividingChannel(DWORD pixel, DWORD light, DWORD halfSum, bool dimmed, int level) {
  std::int64_t add = std::int64_t(light * pixel / halfSum);
  if (dimmed) add = add * level / 100;
  const std::int64_t v = std::int64_t(pixel) + add;
  return DWORD(v > 255 ? 255 : v < 0 ? 0 : v);
}

// LightColor divides by the half sum through reciprocals: every channel
// value P with every half sum s a pixel holding it can have (P <= 2s + 1,
// the other two channels making up the rest) and every light byte l must
// give what the division gives.
TEST(LightColor, EveryChannelLightAndHalfSumAsTheDivisionGives) {
  std::int64_t wrong = 0;
  for (DWORD s = 1; s <= 382; ++s) {
    for (DWORD p = 0; p <= 255 && p <= 2 * s + 1; ++p) {
      const std::int64_t rest = p <= 2 * s ? std::int64_t(2 * s) - p : 0;  // green + blue
      if (rest > 510) continue;
      const DWORD g = DWORD(rest > 255 ? 255 : rest), b = DWORD(rest) - g;
      const DWORD color = (b << 16) | (g << 8) | p;
      for (DWORD l = 0; l <= 255; ++l) {
        const int cell = int((l << 16) | (l << 8) | l);
        if (cell == 0) continue;
        const DWORD lit = KaBufferedLightingEffect::LightColor(color, cell, false, 0);
        const DWORD want = (DividingChannel(b, l, s, false, 0) << 16) | (DividingChannel(g, l, s, false, 0) << 8) |
                           DividingChannel(p, l, s, false, 0);
        if (lit != want && wrong++ == 0) {
          ADD_FAILURE() << "colour " << std::hex << color << ", cell " << cell << ": " << lit << " for " << want;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Dimmed, on a coarser grid of colours: the level applies after the quotient.
  for (int level : {0, 1, 37, 100, 150, -20}) {
    for (DWORD color = 0; color < 0x01000000; color += 0x010305) {
      const DWORD r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF, s = (r + g + b) / 2;
      if (s == 0) continue;
      const int cell = 0x00C08040;
      const DWORD want = (DividingChannel(b, 0xC0, s, true, level) << 16) |
                         (DividingChannel(g, 0x80, s, true, level) << 8) | DividingChannel(r, 0x40, s, true, level);
      ASSERT_EQ(KaBufferedLightingEffect::LightColor(color, cell, true, level), want)
          << std::hex << color << std::dec << ", level " << level;
    }
  }
}

}  // namespace
