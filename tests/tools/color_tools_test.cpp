#include "kafx/tools/color_tools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<DWORD> Entries(const LIST<DWORD>& list) { return std::vector<DWORD>(list.begin(), list.end()); }

struct InterpolationCase {
  DWORD from, to;
  unsigned steps, index;
  DWORD expected;
};

TEST(ColorToolsTest, InterpolationTruncatesTowardFromAndWraps) {
  const InterpolationCase cases[] = {
      {0x00000000, 0x00FFFFFF, 4, 1, 0x003F3F3F},  // 63.75 -> 63
      {0x00FFFFFF, 0x00000000, 4, 1, 0x00C0C0C0},  // 255 - 63
      {0x000000FF, 0x0000FF00, 2, 1, 0x00007F80},  // red falls to 128, green rises to 127
      {0x11223344, 0x00556677, 3, 3, 0x00556677},  // the end colour, top byte cleared
      {0x11223344, 0x00556677, 3, 0, 0x00223344},  // the start colour, top byte cleared
      {0x00000000, 0x000000FF, 1, 2, 0x000000FE},  // 510 wraps to 254
      {0x000000FF, 0x00000000, 1, 2, 0x00000001},  // -255 wraps to 1
      {0x00102030, 0x00302010, 4, 2, 0x00202020},  // channels moving both ways
      // The fraction is rounded to a double first: 90 x 0.7 is 62.99999999999999,
      // so 62, where 90 x 7 / 10 would give 63.
      {0x00000000, 0x0000005A, 10, 7, 0x0000003E},
      {0x00123456, 0x00654321, 0, 0, 0x00FFFFFF},  // no steps: white
      {0x00000000, 0x00000000, 0, 7, 0x00FFFFFF},
      // Step counts beyond 2^31 still interpolate, half way here.
      {0x00000000, 0x000000FF, 3000000000u, 1500000000u, 0x0000007F},
      // Extrapolation by 2^32 - 1 steps: 255 * (2^32 - 1) is 1 modulo 256.
      {0x00000000, 0x000000FF, 1, 0xFFFFFFFFu, 0x00000001},
  };
  for (const InterpolationCase& c : cases) {
    EXPECT_EQ(KaColorTools::InterpolateColor(c.from, c.to, c.steps, c.index), c.expected)
        << std::hex << c.from << " -> " << c.to << std::dec << ", " << c.index << " of " << c.steps;
  }
}

TEST(ColorToolsTest, InterpolationListsStopOneStepShortOfTheEnd) {
  EXPECT_EQ(Entries(KaColorTools::GetColorInterpolationsInclusive(0x00000000, 0x00FFFFFF, 4)),
            (std::vector<DWORD>{0x00000000, 0x003F3F3F, 0x007F7F7F, 0x00BFBFBF}));
  EXPECT_EQ(Entries(KaColorTools::GetColorInterpolationsExclusive(0x00000000, 0x00FFFFFF, 4)),
            (std::vector<DWORD>{0x003F3F3F, 0x007F7F7F}));
  EXPECT_EQ(Entries(KaColorTools::GetColorInterpolationsInclusive(0xFF0000FF, 0x00000001, 2)),
            (std::vector<DWORD>{0x000000FF, 0x00000080}));
  EXPECT_EQ(Entries(KaColorTools::GetColorInterpolationsExclusive(0x00000000, 0x000000FF, 3)),
            (std::vector<DWORD>{0x00000055}));
  for (unsigned count : {0u, 1u}) {
    EXPECT_TRUE(KaColorTools::GetColorInterpolationsInclusive(0, 0x00FFFFFF, count).IsEmpty()) << count;
    EXPECT_TRUE(KaColorTools::GetColorInterpolationsExclusive(0, 0x00FFFFFF, count).IsEmpty()) << count;
  }
  EXPECT_TRUE(KaColorTools::GetColorInterpolationsExclusive(0, 0x00FFFFFF, 2).IsEmpty());
}

TEST(ColorToolsTest, InversionComplementsTheChannels) {
  EXPECT_EQ(GetInvertedColor(0x12345678), 0x00CBA987u);
  EXPECT_EQ(GetInvertedColor(0x00FFFFFF), 0u);
  EXPECT_EQ(GetInvertedColor(0x00000000), 0x00FFFFFFu);
  EXPECT_EQ(GetInvertedColor(0xFFFFFFFF), 0u);  // the invalid colour inverts to black
}

}  // namespace
