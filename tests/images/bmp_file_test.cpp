/*
 * Checks the BMP reader against files built in a scratch directory, some sound and some damaged on
 * purpose. Sound files go through Extract, and the bytes returned are compared with a pattern
 * computed from each pixel's position. For damaged ones the two outputs start at marker values,
 * which shows how far a call got: an unrecognised file changes neither, while a recognised one
 * with an unusable rectangle sets the depth and leaves the size. The last test reads dimensions
 * only, where a header too short to use yields fallback numbers rather than a failure.
 */
#include "kafx/images/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/image_writers.h"
#include "images/test_app.h"

namespace {

struct FreeDeleter {
  // The buffer is released with free, not delete[], so the pointer must never be handed to a
  // default unique_ptr.
  void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Markers that differ from the sizes and depths expected of successful calls, so an output that
// was never written can be told from one set to 0.
constexpr unsigned kSizeUntouched = 0xDEADBEEF;
constexpr DWORD kBitsUntouched = 0xCAFE;

struct Extracted {
  Buffer data;
  unsigned size = kSizeUntouched;
  DWORD bits = kBitsUntouched;
};

Extracted Extract(const std::string& path, const CRect& area) {
  Extracted e;
  // The call fills size and bits through references to the same struct that takes ownership of the
  // returned buffer.
  e.data.reset(ExtractColorData(path.c_str(), area, e.size, e.bits));
  return e;
}

// The bytes the rectangle should give from a patterned BMP.
Bytes ExpectedRect(const CRect& area, int bytesPerPixel) {
  // Rows run from the top down and each pixel's bytes follow directly, with no padding between
  // rows. The right and bottom edges are exclusive, so an empty rectangle gives no bytes.
  Bytes out;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      for (int k = 0; k < bytesPerPixel; ++k) out.push_back(PatternByte(x, y, k));
  return out;
}

class BmpFileTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(BmpFileTest, ThreeByTwoGivesRowsTopDownWithoutPadding) {
  // 9 bytes of pixels a row, stride 12.
  const std::string path = dir.Write("a.bmp", EncodeBmp(3, 2, 24));
  Extracted e = Extract(path, CRect(0, 0, 3, 2));
  ASSERT_NE(e.data, nullptr);
  EXPECT_EQ(e.size, 18u);
  EXPECT_EQ(e.bits, 24u);
  // The top row is the file's second stored row.
  const Bytes file = ReadFileBytes(path);
  // The pixels start at byte 54 and the file stores its bottom row first. With a stride of 12 the
  // top row therefore occupies bytes 66 to 74, and the three padding bytes after it are not
  // copied.
  EXPECT_EQ(Bytes(e.data.get(), e.data.get() + 9), Bytes(file.begin() + 54 + 12, file.begin() + 54 + 21));
  EXPECT_EQ(Bytes(e.data.get() + 9, e.data.get() + 18), Bytes(file.begin() + 54, file.begin() + 54 + 9));

  Extracted part = Extract(path, CRect(1, 0, 3, 1));
  ASSERT_NE(part.data, nullptr);
  // Columns 1 and 2 of one row: 2 pixels of 3 bytes each.
  EXPECT_EQ(part.size, 6u);
  EXPECT_EQ(Bytes(part.data.get(), part.data.get() + 6), ExpectedRect(CRect(1, 0, 3, 1), 3));
}

struct RectCase {
  int bits;
  int width;
  int height;
  CRect area;
};

// GoogleTest finds this overload by argument type and shows the case in words when it fails,
// instead of dumping the struct's bytes.
void PrintTo(const RectCase& c, std::ostream* os) {
  *os << c.bits << "-bit " << c.width << "x" << c.height << " rect (" << c.area.left << ", " << c.area.top << ")-("
      << c.area.right << ", " << c.area.bottom << ")";
}

class BmpRectTest : public BmpFileTest, public ::testing::WithParamInterface<RectCase> {};

// Strides for every padding (widths 1 to 5 at 24 bits), 32-bit and 8-bit
// files, and rectangles touching each edge.
TEST_P(BmpRectTest, CopiesExactlyTheRectangle) {
  const RectCase& c = GetParam();
  const std::string path = dir.Write("r.bmp", EncodeBmp(c.width, c.height, c.bits));
  Extracted e = Extract(path, c.area);
  ASSERT_NE(e.data, nullptr);
  const Bytes expected = ExpectedRect(c.area, c.bits / 8);
  // Must stop the test on a mismatch, because the comparison below reads e.size bytes from the
  // buffer.
  ASSERT_EQ(e.size, expected.size());
  EXPECT_EQ(e.bits, DWORD(c.bits));
  EXPECT_EQ(Bytes(e.data.get(), e.data.get() + e.size), expected);
}

// At 24 bits, widths 1 to 5 give rows of 3, 6, 9, 12 and 15 bytes, stored with strides 4, 8, 12,
// 12 and 16. The 5 by 4 case takes columns 2 to 4 of rows 1 and 2, so 2 x 3 x 3 = 18 bytes are
// expected.
INSTANTIATE_TEST_SUITE_P(Strides, BmpRectTest,
                         ::testing::Values(RectCase{24, 1, 3, {0, 0, 1, 3}}, RectCase{24, 2, 3, {0, 0, 2, 3}},
                                           RectCase{24, 3, 3, {1, 1, 3, 3}}, RectCase{24, 4, 2, {0, 0, 4, 2}},
                                           RectCase{24, 5, 4, {2, 1, 5, 3}}, RectCase{32, 3, 2, {0, 0, 3, 2}},
                                           RectCase{32, 3, 4, {1, 3, 2, 4}}, RectCase{8, 5, 3, {0, 0, 5, 3}},
                                           RectCase{8, 5, 3, {4, 0, 5, 1}}, RectCase{8, 7, 2, {3, 1, 6, 2}}));

TEST_F(BmpFileTest, TopDownFileGivesNullWithBitsSet) {
  const std::string path = dir.Write("td.bmp", EncodeBmp(3, 2, 24, /*topDown=*/true));
  Extracted e = Extract(path, CRect(0, 0, 3, 2));
  EXPECT_EQ(e.data, nullptr);
  // The depth is reported even though the row order is refused, so a caller can't take a changed
  // depth as a sign of success.
  EXPECT_EQ(e.bits, 24u);
  EXPECT_EQ(e.size, kSizeUntouched);
}

TEST_F(BmpFileTest, BelowEightBitsGivesAnEmptyBuffer) {
  for (int bits : {1, 4}) {
    Bytes file = EncodeBmp(4, 2, 8);
    // A valid 8-bit file has only its depth field rewritten. Depths of 1 and 4 come to zero whole
    // bytes a pixel, hence a size of 0 with a buffer that is still not null.
    PutLE16(file, kBmpBitsField, static_cast<std::uint16_t>(bits));
    Extracted e = Extract(dir.Write("low.bmp", file), CRect(0, 0, 4, 2));
    EXPECT_NE(e.data, nullptr) << bits;
    EXPECT_EQ(e.size, 0u) << bits;
    EXPECT_EQ(e.bits, DWORD(bits));
  }
}

TEST_F(BmpFileTest, EmptyRectangleInsideTheImageGivesAnEmptyBuffer) {
  const std::string path = dir.Write("e.bmp", EncodeBmp(3, 2, 24));
  // No width, no height at the bottom edge, and neither at the right edge. An edge equal to the
  // image's width or height is still inside, and the non-null result sets an empty rectangle apart
  // from a failure.
  for (const CRect& area : {CRect(1, 1, 1, 2), CRect(0, 2, 3, 2), CRect(3, 0, 3, 0)}) {
    Extracted e = Extract(path, area);
    EXPECT_NE(e.data, nullptr);
    EXPECT_EQ(e.size, 0u);
  }
}

// Files that are not BMP files at all leave both outputs untouched.
TEST_F(BmpFileTest, NonBmpFilesLeaveOutputsUntouched) {
  Bytes badSignature = EncodeBmp(3, 2, 24);
  badSignature[0] = 'M';
  Bytes shortHeader = EncodeBmp(3, 2, 24);
  // One byte short of the 54 that the two headers take together.
  shortHeader.resize(53);
  const std::string paths[] = {
      dir.Write("empty.bmp", {}),
      dir.Write("sig.bmp", badSignature),
      dir.Write("short.bmp", shortHeader),
      dir.Write("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}),
      dir.Path("missing.bmp"),
      dir.Path(""),  // a directory
  };
  for (const std::string& path : paths) {
    Extracted e = Extract(path, CRect(0, 0, 1, 1));
    EXPECT_EQ(e.data, nullptr) << path;
    EXPECT_EQ(e.size, kSizeUntouched) << path;
    EXPECT_EQ(e.bits, kBitsUntouched) << path;
  }
  unsigned size = kSizeUntouched;
  DWORD bits = kBitsUntouched;
  EXPECT_EQ(ExtractColorData(nullptr, CRect(0, 0, 1, 1), size, bits), nullptr);
  EXPECT_EQ(size, kSizeUntouched);
}

// A recognised BMP whose rectangle or rows do not fit: null, bits set, size
// untouched, and (under the sanitizers) no byte read outside the map.
struct BadCase {
  const char* what;
  CRect area;
  // Damages the encoded file in place before it is written. The lambdas in the table capture
  // nothing, so they convert to this plain function pointer.
  void (*spoil)(Bytes&);
};

void Keep(Bytes&) {}
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class BmpBadTest : public BmpFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BmpBadTest, GivesNull) {
  const BadCase& c = GetParam();
  Bytes file = EncodeBmp(5, 4, 24);  // stride 16, 54 + 64 bytes
  c.spoil(file);
  Extracted e = Extract(dir.Write("bad.bmp", file), c.area);
  EXPECT_EQ(e.data, nullptr);
  EXPECT_EQ(e.size, kSizeUntouched);
  EXPECT_EQ(e.bits, 24u);
}

// Row y is stored at (3 - y) x 16 past the pixel offset, so the top row starts at 48 and its 15
// pixel bytes end at 62. Keeping 62 pixel bytes loses just the last one, and keeping 48 loses the
// whole row. Moving the offset to 60 puts the end of the top row at 60 + 48 + 15 = 123, beyond the
// 118 bytes of the file.
INSTANTIATE_TEST_SUITE_P(
    Bounds, BmpBadTest,
    ::testing::Values(
        BadCase{"negative left", {-1, 0, 2, 2}, Keep}, BadCase{"negative top", {0, -1, 2, 2}, Keep},
        BadCase{"inverted columns", {3, 0, 2, 2}, Keep}, BadCase{"inverted rows", {0, 3, 2, 2}, Keep},
        BadCase{"beyond the width", {0, 0, 6, 2}, Keep}, BadCase{"beyond the height", {0, 0, 2, 5}, Keep},
        BadCase{"far beyond", {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX}, Keep},
        BadCase{"cut in the pixels", {0, 0, 5, 4}, [](Bytes& f) { f.resize(54 + 62); }},
        BadCase{"cut before the top row", {0, 0, 1, 1}, [](Bytes& f) { f.resize(54 + 48); }},
        BadCase{"cut right after the headers", {0, 0, 1, 1}, [](Bytes& f) { f.resize(54); }},
        BadCase{"pixel offset beyond the file", {0, 3, 1, 4},
                [](Bytes& f) { PutLE32(f, kBmpPixelOffsetField, 0xFFFFFFF0u); }},
        BadCase{"pixel offset past the rows", {0, 0, 5, 4}, [](Bytes& f) { PutLE32(f, kBmpPixelOffsetField, 60); }},
        BadCase{"huge width", {0, 0, 1, 1}, [](Bytes& f) { PutLE32(f, kBmpWidthField, 0x7FFFFFFF); }},
        BadCase{"huge height", {0, 0, 5, 1}, [](Bytes& f) { PutLE32(f, kBmpHeightField, 0x7FFFFFFF); }}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return ParamName(info.param.what); });

TEST_F(BmpFileTest, HugeDepthGivesNullWithBitsSet) {
  // 8191 bytes a pixel: even one pixel lies beyond the file.
  Bytes file = EncodeBmp(5, 4, 24);
  PutLE16(file, kBmpBitsField, 0xFFFF);
  Extracted e = Extract(dir.Write("d.bmp", file), CRect(0, 0, 1, 1));
  EXPECT_EQ(e.data, nullptr);
  EXPECT_EQ(e.size, kSizeUntouched);
  EXPECT_EQ(e.bits, 0xFFFFu);
}

TEST_F(BmpFileTest, DimensionsComeFromTheHeadersAsStored) {
  // Takes over as the application object for as long as it lives, so it has to exist before the
  // first call for the opens to be recorded.
  CountingApp app;
  Bytes wrongSignature = EncodeBmp(7, 3, 24);
  wrongSignature[0] = 'X';
  Bytes headersOnly = EncodeBmp(9, 2, 8);
  // The headers alone are enough here, since dimensions are read without touching pixels; one byte
  // less gives the fallback of 400 by 32.
  headersOnly.resize(54);
  Bytes shortOfInfo = EncodeBmp(9, 2, 8);
  shortOfInfo.resize(53);
  // Neither the signature nor the sign of the height is examined: a file starting with 'X' still
  // reports 7 by 3, and a top-down height of -4 comes back as the unsigned 4294967292.
  struct {
    std::string path;
    unsigned width, height;
  } cases[] = {
      {dir.Write("ok.bmp", EncodeBmp(7, 3, 24)), 7, 3},
      {dir.Write("sig.bmp", wrongSignature), 7, 3},
      {dir.Write("td.bmp", EncodeBmp(5, 4, 24, true)), 5, static_cast<unsigned>(-4)},
      {dir.Write("hdr.bmp", headersOnly), 9, 2},
      {dir.Write("cut.bmp", shortOfInfo), 400, 32},
      {dir.Write("tiny.bmp", Bytes{'B', 'M'}), 400, 32},
      {dir.Path("missing.bmp"), 400, 32},
      {dir.Path(""), 400, 32},
  };
  for (const auto& c : cases) {
    unsigned width = 1, height = 1;
    // True even for a missing file or a directory, so the return value doesn't tell real
    // dimensions from the fallback.
    EXPECT_TRUE(GetBmpDimensions(c.path.c_str(), &width, &height));
    EXPECT_EQ(width, c.width) << c.path;
    EXPECT_EQ(height, c.height) << c.path;
  }
  for (const auto& request : app.requests) {
    EXPECT_TRUE(request.binary);
    EXPECT_TRUE(request.headerOnly);
  }
}

}  // namespace
