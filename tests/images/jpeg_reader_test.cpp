#include "kafx/images/detail/jpeg_reader.h"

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
  unsigned char* pixels = ExtractJpegPixels(path.c_str(), &d.width, &d.height);
  if (!pixels) return d;
  d.ok = true;
  d.rgb.assign(pixels, pixels + std::size_t(d.width) * d.height * 3);
  std::free(pixels);
  return d;
}

// Four flat quadrants, each a whole number of 8 x 8 blocks, so that quality
// 100 without subsampling gives the colours back within a step or two.
constexpr unsigned char kQuadrants[4][3] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 220}, {240, 240, 20}};

Bytes Quadrants(int width, int height, int components) {
  Bytes samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* c = kQuadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      if (components == 1) samples.push_back(c[0]);
      else for (int k = 0; k < components; ++k) samples.push_back(c[k % 3]);
    }
  return samples;
}

class JpegReaderTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(JpegReaderTest, RgbDecodesRedFirstRowsTopDown) {
  const std::string path = dir.Path("q.jpg");
  ASSERT_TRUE(WriteJpeg(path, 16, 16, 3, Quadrants(16, 16, 3)));
  unsigned width = 0, height = 0;
  ASSERT_TRUE(GetJpegDimensions(path.c_str(), &width, &height));
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 16u);
  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.rgb.size(), 16u * 16u * 3u);
  const Bytes expected = Quadrants(16, 16, 3);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NEAR(d.rgb[i], expected[i], 3) << "pixel " << i / 3 % 16 << ", " << i / 3 / 16 << " byte " << i % 3;
  }
}

TEST_F(JpegReaderTest, GrayGivesThreeEqualBytes) {
  const std::string path = dir.Path("g.jpg");
  ASSERT_TRUE(WriteJpeg(path, 16, 8, 1, Quadrants(16, 8, 1)));
  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.rgb.size(), 16u * 8u * 3u);
  const Bytes gray = Quadrants(16, 8, 1);
  for (std::size_t p = 0; p < gray.size(); ++p) {
    ASSERT_EQ(d.rgb[3 * p], d.rgb[3 * p + 1]) << p;
    ASSERT_EQ(d.rgb[3 * p], d.rgb[3 * p + 2]) << p;
    ASSERT_NEAR(d.rgb[3 * p], gray[p], 2) << p;
  }
}

TEST_F(JpegReaderTest, OddSizesAreReportedAndDecodedWhole) {
  const std::string path = dir.Path("odd.jpeg.jpg");
  ASSERT_TRUE(WriteJpeg(path, 13, 7, 3, Bytes(13 * 7 * 3, 0x80)));
  unsigned width = 0, height = 0;
  ASSERT_TRUE(GetJpegDimensions(path.c_str(), &width, &height));
  EXPECT_EQ(width, 13u);
  EXPECT_EQ(height, 7u);
  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 13u);
  EXPECT_EQ(d.height, 7u);
}

TEST_F(JpegReaderTest, CmykReportsItsSizeButNoPixels) {
  const std::string path = dir.Path("c.jpg");
  ASSERT_TRUE(WriteJpeg(path, 8, 8, 4, Bytes(8 * 8 * 4, 0x40)));
  unsigned width = 0, height = 0;
  EXPECT_TRUE(GetJpegDimensions(path.c_str(), &width, &height));
  EXPECT_EQ(width, 8u);
  EXPECT_EQ(ExtractJpegPixels(path.c_str()), nullptr);
}

TEST_F(JpegReaderTest, FilesComeFromTheApplicationAsDecoderStreams) {
  const std::string path = dir.Path("a.jpg");
  ASSERT_TRUE(WriteJpeg(path, 8, 8, 3, Bytes(8 * 8 * 3, 0x80)));
  CountingApp app;
  unsigned width = 0, height = 0;
  EXPECT_TRUE(GetJpegDimensions(path.c_str(), &width, &height));
  unsigned char* pixels = ExtractJpegPixels(path.c_str());
  EXPECT_NE(pixels, nullptr);
  std::free(pixels);
  EXPECT_EQ(ExtractJpegPixels(nullptr), nullptr);
  ASSERT_EQ(app.Opens(), 2);  // nothing opened for the null name
  for (const auto& request : app.requests) {
    EXPECT_EQ(request.name, path);
    EXPECT_TRUE(request.binary);
    EXPECT_FALSE(request.headerOnly);
  }
}

// A file cut inside its compressed data only draws libjpeg's warning: the
// missing rows come out gray and the image is still delivered whole.
TEST_F(JpegReaderTest, DataEndingEarlyIsAWarning) {
  // A busy pattern, so that most of the file is compressed data.
  Bytes samples;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int k = 0; k < 3; ++k) samples.push_back(PatternByte(x, y, k));
  const std::string good = dir.Path("good.jpg");
  ASSERT_TRUE(WriteJpeg(good, 64, 64, 3, samples));
  const Bytes bytes = ReadFileBytes(good);
  const std::string cut = dir.Write("cut.jpg", Bytes(bytes.begin(), bytes.begin() + bytes.size() * 3 / 5));
  const Decoded d = Decode(cut);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.rgb.size(), 64u * 64u * 3u);
}

// Bad files: a failure result, the process alive, and (sanitizer build) no
// stray read and no leak.
struct BadJpeg {
  const char* name;
  Bytes (*make)(const Bytes& good);  // null: use path instead
  const char* path;
  bool headerReadable;
};

void PrintTo(const BadJpeg& c, std::ostream* os) { *os << c.name; }

Bytes GoodJpeg() {
  ScratchDir dir;
  const std::string path = dir.Path("good.jpg");
  WriteJpeg(path, 16, 16, 3, Quadrants(16, 16, 3));
  return ReadFileBytes(path);
}

Bytes Cut(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size())); }

Bytes Resized(const Bytes& good, std::uint16_t width, std::uint16_t height) {
  Bytes b = good;
  SetJpegSize(b, width, height);
  return b;
}

class JpegBadTest : public ::testing::TestWithParam<BadJpeg> {
 protected:
  ScratchDir dir;
};

TEST_P(JpegBadTest, Fails) {
  const BadJpeg& c = GetParam();
  const std::string path = dir.Path(c.path ? c.path : "bad.jpg");
  if (c.make) {
    ASSERT_TRUE(WriteFileBytes(path, c.make(GoodJpeg())));
  }
  unsigned width = 77, height = 77;
  EXPECT_EQ(GetJpegDimensions(path.c_str(), &width, &height), c.headerReadable);
  if (!c.headerReadable) {
    EXPECT_EQ(width, 77u);
    EXPECT_EQ(height, 77u);
  }
  EXPECT_EQ(ExtractJpegPixels(path.c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegBadTest,
    ::testing::Values(
        BadJpeg{"empty", [](const Bytes&) { return Bytes(); }, nullptr, false},
        BadJpeg{"start marker only", [](const Bytes& g) { return Cut(g, 2); }, nullptr, false},
        BadJpeg{"cut in the tables", [](const Bytes& g) { return Cut(g, 60); }, nullptr, false},
        BadJpeg{"cut in the frame header", [](const Bytes& g) { return Cut(g, 160); }, nullptr, false},
        BadJpeg{"claims 65000 x 65000", [](const Bytes& g) { return Resized(g, 65000, 65000); }, nullptr, true},
        BadJpeg{"claims 8193 x 8192", [](const Bytes& g) { return Resized(g, 8193, 8192); }, nullptr, true},
        BadJpeg{"width 0", [](const Bytes& g) { return Resized(g, 0, 16); }, nullptr, false},
        BadJpeg{"text", [](const Bytes&) { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}; }, nullptr,
                false},
        BadJpeg{"a BMP file", [](const Bytes&) { return EncodeBmp(4, 4, 24); }, nullptr, false},
        BadJpeg{"directory", nullptr, "", false}, BadJpeg{"missing", nullptr, "missing.jpg", false}),
    [](const ::testing::TestParamInfo<BadJpeg>& info) { return ParamName(info.param.name); });

}  // namespace
