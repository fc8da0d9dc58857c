/*
 * Checks how an extension is cut from a file name and how strings compare without regard to ASCII
 * case. A table of names drives ExtractFileExt, separate tests cover equi, and the last test feeds
 * the result of one into the other.
 */
#include "kafx/base/ka_string.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ExtCase {
  const char* name;
  // Expected result with its dot, or empty when the last component has none.
  const char* ext;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case by name.
void PrintTo(const ExtCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class ExtractFileExtTest : public testing::TestWithParam<ExtCase> {};

TEST_P(ExtractFileExtTest, TakesTheLastDotOfTheLastComponent) {
  // A dot before the last slash does not count, so "dir.d/file" gives "", while "trailing." still
  // gives its lone dot.
  EXPECT_EQ(ExtractFileExt(GetParam().name).str(), GetParam().ext) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractFileExtTest,
                         testing::Values(ExtCase{"picture.png", ".png"},
                                         ExtCase{"PHOTO.JPG", ".JPG"},
                                         ExtCase{"archive.tar.gz", ".gz"},
                                         ExtCase{"images/sky.BMP", ".BMP"},
                                         ExtCase{"dir.d/file", ""},
                                         ExtCase{"noext", ""},
                                         ExtCase{"trailing.", "."},
                                         ExtCase{"", ""}));

TEST(ExtractFileExtTest, NullNameHasNoExtension) { EXPECT_TRUE(ExtractFileExt(nullptr).IsEmpty()); }

TEST(KaStringTest, EquiIgnoresLetterCaseOnly) {
  EXPECT_TRUE(KaString(".BMP").equi(".bmp"));
  EXPECT_TRUE(KaString(".bmp").equi(".BMP"));
  EXPECT_TRUE(KaString(".Png").equi(".png"));
  EXPECT_TRUE(KaString(".jpe").equi(".jpe"));
  EXPECT_FALSE(KaString(".jpg").equi(".jpe"));
  EXPECT_FALSE(KaString(".png").equi(".pn"));
  EXPECT_FALSE(KaString(".pn").equi(".png"));
  EXPECT_FALSE(KaString("png").equi(".png"));
  // Only ASCII letters fold; other bytes compare as they are.
  EXPECT_FALSE(KaString("\xC9").equi("\xE9"));
  // A null argument compares as an empty string: equal to "", different from "x".
  EXPECT_TRUE(KaString("").equi(nullptr));
  EXPECT_FALSE(KaString("x").equi(nullptr));
}

TEST(KaStringTest, ExtensionFeedsTheReaderChoice) {
  const KaString ext = ExtractFileExt("level1/Background.JPE");
  EXPECT_TRUE(ext.equi(".jpe"));
  EXPECT_FALSE(ext.equi(".jpg"));
  // The length includes the dot: ".JPE" is 4.
  EXPECT_EQ(ext.GetLength(), 4);
}

}  // namespace
