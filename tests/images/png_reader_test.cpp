#include "kafx/images/detail/png_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "images/test_app.h"
#include "support/image_writers.h"

namespace {

struct Decoded {
  bool ok = false;
  unsigned width = 0;
  unsigned height = 0;
  Bytes rgb;
};

Decoded Decode(const std::string& path) {
  Decoded d;
  unsigned char* pixels = ExtractPngPixels(path.c_str(), &d.width, &d.height);
  if (!pixels) return d;
  d.ok = true;
  d.rgb.assign(pixels, pixels + std::size_t(d.width) * d.height * 3);
  std::free(pixels);
  return d;
}

PngImage Png(unsigned width, unsigned height, int colorType, int bitDepth, Bytes rows) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.colorType = colorType;
  image.bitDepth = bitDepth;
  image.rows = std::move(rows);
  return image;
}

PngImage WithPalette(PngImage image, Bytes palette, Bytes trans = {}) {
  image.palette = std::move(palette);
  image.trans = std::move(trans);
  return image;
}

PngImage WithSbit(PngImage image, Bytes sbit) {
  image.sbit = std::move(sbit);
  return image;
}

// A patterned RGB image, for cases where every pixel must land in its place.
Bytes PatternRgb(unsigned width, unsigned height) {
  Bytes rows;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) rows.push_back(PatternByte(int(x), int(y), k));
  return rows;
}

PngImage Interlaced(PngImage image) {
  image.interlaced = true;
  return image;
}

struct PngCase {
  const char* name;
  PngImage image;
  Bytes expected;  // RGB, top-down
};

void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class PngDecodeTest : public ::testing::TestWithParam<PngCase> {
 protected:
  ScratchDir dir;
};

TEST_P(PngDecodeTest, ComesOutAsRgbRedFirst) {
  const PngCase& c = GetParam();
  const std::string path = dir.Path("image.png");
  ASSERT_TRUE(WritePng(path, c.image));
  unsigned width = 0, height = 0;
  ASSERT_TRUE(GetPngDimensions(path.c_str(), &width, &height));
  EXPECT_EQ(width, c.image.width);
  EXPECT_EQ(height, c.image.height);
  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, c.image.width);
  EXPECT_EQ(d.height, c.image.height);
  ASSERT_EQ(d.rgb.size(), c.expected.size());
  for (std::size_t i = 0; i < d.rgb.size(); ++i) {
    ASSERT_EQ(int(d.rgb[i]), int(c.expected[i])) << "first difference at pixel " << i / 3 << ", byte " << i % 3;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ColorTypes, PngDecodeTest,
    ::testing::Values(
        PngCase{"rgb8", Png(2, 2, kPngRgb, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}),
                {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}},
        PngCase{"palette with transparency",
                WithPalette(Png(2, 2, kPngPalette, 8, {0, 1, 2, 1}), {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128, 255}),
                {10, 20, 30, 40, 50, 60, 70, 80, 90, 40, 50, 60}},
        PngCase{"palette 2-bit", WithPalette(Png(3, 1, kPngPalette, 2, {0x18}), {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        PngCase{"rgba16", Png(2, 1, kPngRgba, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,  //
                                                   0xFF, 0x00, 0x00, 0xFF, 0x80, 0x80, 0x00, 0x00}),
                {0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80}},
        PngCase{"gray8", Png(3, 1, kPngGray, 8, {0x00, 0x7F, 0xFF}), {0, 0, 0, 0x7F, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF}},
        PngCase{"gray1", Png(3, 1, kPngGray, 1, {0xA0}), {0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
        PngCase{"gray4", Png(2, 1, kPngGray, 4, {0x3C}), {0x33, 0x33, 0x33, 0xCC, 0xCC, 0xCC}},
        PngCase{"gray16", Png(1, 1, kPngGray, 16, {0xAB, 0xCD}), {0xAB, 0xAB, 0xAB}},
        PngCase{"gray with alpha", Png(2, 1, kPngGrayAlpha, 8, {0x40, 0x00, 0x90, 0xFF}),
                {0x40, 0x40, 0x40, 0x90, 0x90, 0x90}},
        PngCase{"interlaced", Interlaced(Png(9, 7, kPngRgb, 8, PatternRgb(9, 7))), PatternRgb(9, 7)},
        PngCase{"interlaced palette 1x1",
                Interlaced(WithPalette(Png(1, 1, kPngPalette, 8, {1}), {0, 0, 0, 0xC0, 0xFF, 0xEE}, {255, 7})),
                {0xC0, 0xFF, 0xEE}},
        PngCase{"sbit rgb", WithSbit(Png(1, 1, kPngRgb, 8, {0xF0, 0x80, 0x30}), {4, 4, 4}), {0x0F, 0x08, 0x03}},
        PngCase{"sbit gray", WithSbit(Png(1, 1, kPngGray, 8, {0xE0}), {3}), {0x07, 0x07, 0x07}},
        PngCase{"sbit palette", WithSbit(WithPalette(Png(1, 1, kPngPalette, 8, {0}), {0xF0, 0x80, 0x30}), {4, 4, 4}),
                {0x0F, 0x08, 0x03}},
        // sBIT values libpng cannot shift by leave the samples as stored.
        PngCase{"sbit zero", WithSbit(Png(1, 1, kPngRgb, 8, {0xF0, 0x80, 0x30}), {0, 4, 4}), {0xF0, 0x80, 0x30}},
        PngCase{"sbit beyond depth", WithSbit(Png(1, 1, kPngRgb, 8, {0xF0, 0x80, 0x30}), {9, 4, 4}),
                {0xF0, 0x80, 0x30}},
        PngCase{"sbit gray zero", WithSbit(Png(1, 1, kPngGray, 8, {0xE0}), {0}), {0xE0, 0xE0, 0xE0}}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return ParamName(info.param.name); });

class PngReaderTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(PngReaderTest, DecodingChecksTheSizeTheBufferWasMadeFor) {
  const std::string path = dir.Path("a.png");
  ASSERT_TRUE(WritePng(path, Png(3, 2, kPngRgb, 8, PatternRgb(3, 2))));
  Bytes buffer(64, 0xAB);
  // A buffer made for 2 x 2, or for 3 x 1: the file now says 3 x 2.
  for (auto size : {std::pair<unsigned, unsigned>{2, 2}, {3, 1}, {0, 0}}) {
    unsigned width = size.first, height = size.second;
    EXPECT_FALSE(ReadPng(path.c_str(), &width, &height, buffer.data()));
    EXPECT_EQ(width, size.first);
    EXPECT_EQ(height, size.second);
    EXPECT_EQ(buffer, Bytes(64, 0xAB));
  }
  unsigned width = 3, height = 2;
  ASSERT_TRUE(ReadPng(path.c_str(), &width, &height, buffer.data()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 18), PatternRgb(3, 2));
  EXPECT_EQ(buffer[18], 0xAB);
}

TEST_F(PngReaderTest, FilesComeFromTheApplicationAsDecoderStreams) {
  const std::string path = dir.Path("a.png");
  ASSERT_TRUE(WritePng(path, Png(1, 1, kPngRgb, 8, {1, 2, 3})));
  CountingApp app;
  unsigned char* pixels = ExtractPngPixels(path.c_str());
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 1);
  EXPECT_EQ(pixels[2], 3);
  std::free(pixels);
  ASSERT_EQ(app.Opens(), 2);  // the header, then the decode
  for (const auto& request : app.requests) {
    EXPECT_EQ(request.name, path);
    EXPECT_TRUE(request.binary);
    EXPECT_FALSE(request.headerOnly);
  }
}

// Bad files: every one fails (the size, when the header is sound, is still
// reported), the process lives on, and the sanitizer build sees no stray read
// and no leak.
struct BadPng {
  const char* name;
  Bytes (*make)(const Bytes& good);  // null: use path instead
  const char* path;                  // relative to the scratch folder
  bool headerReadable;
};

void PrintTo(const BadPng& c, std::ostream* os) { *os << c.name; }

Bytes GoodPng() {
  ScratchDir dir;
  const std::string path = dir.Path("good.png");
  WritePng(path, Png(16, 16, kPngRgb, 8, PatternRgb(16, 16)));
  return ReadFileBytes(path);
}

Bytes Cut(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size())); }

class PngBadTest : public ::testing::TestWithParam<BadPng> {
 protected:
  ScratchDir dir;
};

TEST_P(PngBadTest, Fails) {
  const BadPng& c = GetParam();
  std::string path = dir.Path(c.path ? c.path : "bad.png");
  if (c.make) {
    ASSERT_TRUE(WriteFileBytes(path, c.make(GoodPng())));
  }
  unsigned width = 77, height = 77;
  EXPECT_EQ(GetPngDimensions(path.c_str(), &width, &height), c.headerReadable);
  if (!c.headerReadable) {
    EXPECT_EQ(width, 77u);
    EXPECT_EQ(height, 77u);
  }
  EXPECT_EQ(ExtractPngPixels(path.c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngBadTest,
    ::testing::Values(
        BadPng{"empty", [](const Bytes&) { return Bytes(); }, nullptr, false},
        BadPng{"signature only", [](const Bytes& g) { return Cut(g, 8); }, nullptr, false},
        BadPng{"cut in the header", [](const Bytes& g) { return Cut(g, 20); }, nullptr, false},
        BadPng{"cut after the header", [](const Bytes& g) { return Cut(g, 33); }, nullptr, false},
        BadPng{"cut in the image data", [](const Bytes& g) { return Cut(g, g.size() / 2); }, nullptr, true},
        BadPng{"no end chunk", [](const Bytes& g) { return Cut(g, g.size() - 12); }, nullptr, true},
        BadPng{"bad signature",
               [](const Bytes& g) {
                 Bytes b = g;
                 b[1] = 'Q';
                 return b;
               },
               nullptr, false},
        BadPng{"header checksum wrong",
               [](const Bytes& g) {
                 Bytes b = g;
                 b[19] ^= 1;  // width changed, CRC kept
                 return b;
               },
               nullptr, false},
        BadPng{"claims 100000 x 100000",
               [](const Bytes& g) {
                 Bytes b = g;
                 SetPngSize(b, 100000, 100000);
                 return b;
               },
               nullptr, true},
        BadPng{"claims 8193 x 8192",
               [](const Bytes& g) {
                 Bytes b = g;
                 SetPngSize(b, 8193, 8192);
                 return b;
               },
               nullptr, true},
        BadPng{"claims more rows than it has",
               [](const Bytes& g) {
                 Bytes b = g;
                 SetPngSize(b, 16, 64);
                 return b;
               },
               nullptr, true},
        BadPng{"width 2^31 - 1",
               [](const Bytes& g) {
                 Bytes b = g;
                 SetPngSize(b, 0x7FFFFFFF, 1);
                 return b;
               },
               nullptr, false},
        BadPng{"width 0",
               [](const Bytes& g) {
                 Bytes b = g;
                 SetPngSize(b, 0, 16);
                 return b;
               },
               nullptr, false},
        BadPng{"text", [](const Bytes&) { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}; }, nullptr, false},
        BadPng{"a BMP file", [](const Bytes&) { return EncodeBmp(4, 4, 24); }, nullptr, false},
        BadPng{"directory", nullptr, "", false}, BadPng{"missing", nullptr, "missing.png", false}),
    [](const ::testing::TestParamInfo<BadPng>& info) { return ParamName(info.param.name); });

}  // namespace
