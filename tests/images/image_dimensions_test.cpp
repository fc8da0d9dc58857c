#include "kafx/images/image_dimensions.h"

#include <gtest/gtest.h>

#include "support/image_writers.h"

namespace {

TEST(ImageDimensions, EveryKindByItsExtension) {
  ScratchDir dir;
  PngImage png;
  png.width = 6;
  png.height = 5;
  png.rows = Bytes(6 * 5 * 3, 7);
  ASSERT_TRUE(WritePng(dir.Path("p.png"), png));
  ASSERT_TRUE(WriteJpeg(dir.Path("j.jpg"), 9, 4, 3, Bytes(9 * 4 * 3, 7)));
  const Bytes jpg = ReadFileBytes(dir.Path("j.jpg"));
  Bytes badSignature = EncodeBmp(7, 3, 24);
  badSignature[0] = 'P';

  struct {
    std::string path;
    unsigned width, height;
  } cases[] = {
      {dir.Write("b.BMP", EncodeBmp(7, 3, 24)), 7, 3},
      {dir.Write("b.bmp", EncodeBmp(2, 9, 8)), 2, 9},
      {dir.Write("sig.bmp", badSignature), 7, 3},
      {dir.Path("p.png"), 6, 5},
      {dir.Path("j.jpg"), 9, 4},
      {dir.Write("j.jpe", jpg), 9, 4},
      {dir.Write("j.JPG", jpg), 9, 4},
      // Known extensions the file service cannot open, or whose header is bad.
      {dir.Path("missing.bmp"), 400, 32},
      {dir.Path("missing.png"), 400, 32},
      {dir.Path("missing.jpg"), 400, 32},
      {dir.Write("text.png", Bytes{'h', 'i'}), 400, 32},
      {dir.Write("png.jpg", ReadFileBytes(dir.Path("p.png"))), 400, 32},
  };
  for (const auto& c : cases) {
    unsigned width = 1, height = 1;
    EXPECT_TRUE(GetImageDimensions(c.path.c_str(), &width, &height)) << c.path;
    EXPECT_EQ(width, c.width) << c.path;
    EXPECT_EQ(height, c.height) << c.path;
  }
}

TEST(ImageDimensions, OtherExtensionsAnswerFalseUntouched) {
  ScratchDir dir;
  ASSERT_TRUE(WriteJpeg(dir.Path("j.jpg"), 9, 4, 3, Bytes(9 * 4 * 3, 7)));
  const Bytes jpg = ReadFileBytes(dir.Path("j.jpg"));
  for (const std::string& path : {dir.Write("j.jpeg", jpg), dir.Write("j", jpg), dir.Write("j.gif", jpg),
                                  dir.Path("missing.tga"), std::string("")}) {
    unsigned width = 1, height = 2;
    EXPECT_FALSE(GetImageDimensions(path.c_str(), &width, &height)) << path;
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(height, 2u);
  }
  unsigned width = 1, height = 2;
  EXPECT_FALSE(GetImageDimensions(nullptr, &width, &height));
  EXPECT_EQ(width, 1u);
}

}  // namespace
