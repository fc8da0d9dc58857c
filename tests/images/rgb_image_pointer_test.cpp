/*
 * Checks an image object that reads its size when constructed and decodes its pixels only when
 * they are first asked for. Each test writes small PNG or JPEG files into a scratch directory,
 * builds the image from a path and compares size, pixel values or the pixel pointer. Tests about
 * file access also put a CountingApp in place before the image, because the constructor already
 * opens the file and that open must be counted. Files are removed or replaced between construction
 * and decoding to show which answers come from the constructor and which need the file again.
 */
#include "kafx/images/rgb_image_pointer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "images/test_app.h"
#include "support/image_writers.h"

namespace {

// The caller must pass width * height * 3 bytes, rows packed without padding; nothing here checks
// the length.
PngImage RgbPng(unsigned width, unsigned height, Bytes rows) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.rows = std::move(rows);
  return image;
}

// Every byte different: byte i is i + 1.
Bytes Counting(unsigned n) {
  Bytes b;
  for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(i + 1));
  return b;
}

class RgbImagePointerTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(RgbImagePointerTest, PixelsAreRedInTheLowByte) {
  const std::string path = dir.Path("a.png");
  Bytes first = Counting(24);
  first[0] = 0x11, first[1] = 0x22, first[2] = 0x33;
  ASSERT_TRUE(WritePng(path, RgbPng(4, 2, first)));
  REF_PTR<KaRGBImagePointer> image(new KaRGBImagePointer(path.c_str()));
  ASSERT_TRUE(image->IsValid());
  EXPECT_EQ(image->GetWidth(), 4u);
  EXPECT_EQ(image->GetHeight(), 2u);
  EXPECT_EQ(image->GetPixel(0, 0), 0x00332211u);
  // (1, 1) is bytes 15, 16, 17.
  EXPECT_EQ(image->GetPixel(1, 1), 0x00121110u);
  // The last pixel starts at byte (1 * 4 + 3) * 3 = 21, so it holds the values 22, 23 and 24,
  // which are 0x16, 0x17 and 0x18.
  EXPECT_EQ(image->GetPixel(3, 1), 0x00181716u);
}

TEST_F(RgbImagePointerTest, OutsideTheImageAnswersZero) {
  const std::string path = dir.Path("a.png");
  // With every byte 0xFF, a stray read inside the pixels could not pass for the expected zero.
  ASSERT_TRUE(WritePng(path, RgbPng(4, 2, Bytes(24, 0xFF))));
  const KaRGBImagePointer image(path.c_str());
  for (auto p : {CPoint(-1, 0), CPoint(0, -1), CPoint(4, 0), CPoint(0, 2), CPoint(INT32_MIN, INT32_MAX),
                 CPoint(INT32_MAX, 0)}) {
    EXPECT_EQ(image.GetPixel(p.x, p.y), 0u) << p.x << ", " << p.y;
  }
  EXPECT_EQ(image.GetPixel(3, 1), 0x00FFFFFFu);
}

TEST_F(RgbImagePointerTest, DecodesOnceAndKeepsThePixels) {
  const std::string png = dir.Path("a.png");
  const std::string jpg = dir.Path("a.jpg");
  ASSERT_TRUE(WritePng(png, RgbPng(4, 2, Counting(24))));
  ASSERT_TRUE(WriteJpeg(jpg, 8, 8, 3, Bytes(8 * 8 * 3, 0x80)));
  // PNG opens its file twice to decode (header, then pixels); JPEG once.
  for (auto c : {std::pair<std::string, int>{png, 2}, {jpg, 1}}) {
    // A new counter for each format starts at zero, and being declared before the image it also
    // outlives it.
    CountingApp app;
    const KaRGBImagePointer image(c.first.c_str());
    EXPECT_EQ(app.Opens(), 1);
    const unsigned char* pixels = image.GetPixels();
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < 10; ++i) {
      image.GetPixel(i % 4, i % 2);
      EXPECT_EQ(image.GetPixels(), pixels);
    }
    // One open from the constructor plus the decode: 3 for the PNG, 2 for the JPEG, however often
    // pixels were read.
    EXPECT_EQ(app.Opens(), 1 + c.second) << c.first;
  }
}

TEST_F(RgbImagePointerTest, FailedDecodeIsTriedAgain) {
  const std::string path = dir.Path("a.png");
  ASSERT_TRUE(WritePng(path, RgbPng(4, 2, Counting(24))));
  const Bytes good = ReadFileBytes(path);
  CountingApp app;
  const KaRGBImagePointer image(path.c_str());
  ASSERT_TRUE(image.IsValid());
  std::remove(path.c_str());
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
  // Taken after two failed calls, so the next failure must raise the count by itself.
  const int opens = app.Opens();
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_GT(app.Opens(), opens);  // reopened
  ASSERT_TRUE(WriteFileBytes(path, good));
  ASSERT_NE(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetPixel(0, 0), 0x00030201u);
}

// The file changed size between construction and decoding: the pixels are
// refused rather than read past (the sanitizer build checks the reads).
TEST_F(RgbImagePointerTest, FileChangedAfterConstructionGivesNoPixels) {
  const std::string path = dir.Path("a.png");
  ASSERT_TRUE(WritePng(path, RgbPng(4, 2, Counting(24))));
  const KaRGBImagePointer image(path.c_str());
  ASSERT_TRUE(WritePng(path, RgbPng(1, 1, {9, 9, 9})));
  EXPECT_EQ(image.GetPixels(), nullptr);
  // (3, 1) lies inside the 4 x 2 size kept from construction, so this zero comes from the missing
  // pixels and not from the bounds.
  EXPECT_EQ(image.GetPixel(3, 1), 0u);
  EXPECT_EQ(image.GetWidth(), 4u);
}

TEST_F(RgbImagePointerTest, GrayJpegGivesEqualChannels) {
  const std::string path = dir.Path("g.jpe");
  ASSERT_TRUE(WriteJpeg(path, 8, 8, 1, Bytes(64, 0x5A)));
  const KaRGBImagePointer image(path.c_str());
  const DWORD c = image.GetPixel(2, 3);
  EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
  EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
  // JPEG is lossy, so the grey level may shift slightly.
  EXPECT_NEAR(int(c & 0xFF), 0x5A, 2);
}

TEST_F(RgbImagePointerTest, ExtensionsIgnoreCase) {
  const Bytes png = [&] {
    WritePng(dir.Path("x.png"), RgbPng(3, 1, Bytes(9, 1)));
    return ReadFileBytes(dir.Path("x.png"));
  }();
  WriteJpeg(dir.Path("x.jpg"), 5, 2, 3, Bytes(30, 1));
  const Bytes jpg = ReadFileBytes(dir.Path("x.jpg"));
  for (auto c : {std::pair<const char*, const Bytes*>{"a.PNG", &png}, {"a.Png", &png}, {"a.JPG", &jpg},
                 {"a.jPe", &jpg}, {"a.b.jpe", &jpg}}) {
    // The path string dies with this statement, before GetPixels decodes, so the image must not
    // depend on the caller's pointer.
    const KaRGBImagePointer image(dir.Write(c.first, *c.second).c_str());
    EXPECT_TRUE(image.IsValid()) << c.first;
    EXPECT_NE(image.GetPixels(), nullptr) << c.first;
  }
}

// Names without a format never open a file, even when one exists.
TEST_F(RgbImagePointerTest, NamesWithoutAFormatOpenNothing) {
  WritePng(dir.Path("x.png"), RgbPng(3, 1, Bytes(9, 1)));
  const Bytes png = ReadFileBytes(dir.Path("x.png"));
  CountingApp app;
  // Each file holds valid PNG bytes, so only the name can cause the refusal.
  for (const char* name : {"a.bmp", "a.jpeg", "a", "a.png.txt", "png"}) {
    const KaRGBImagePointer image(dir.Write(name, png).c_str());
    EXPECT_FALSE(image.IsValid()) << name;
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetPixel(0, 0), 0u);
  }
  const KaRGBImagePointer none(nullptr);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetPixels(), nullptr);
  EXPECT_EQ(app.Opens(), 0);
}

TEST_F(RgbImagePointerTest, UnopenableFileIsReopenedOnEveryCall) {
  CountingApp app;
  const KaRGBImagePointer image(dir.Path("missing.jpg").c_str());
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 0u);
  EXPECT_EQ(image.GetHeight(), 0u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(image.GetPixels(), nullptr);
    // The constructor's open plus one for each GetPixels so far; asking for the size adds none.
    EXPECT_EQ(app.Opens(), 1 + i);
  }
}

}  // namespace
