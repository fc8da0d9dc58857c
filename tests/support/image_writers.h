#pragma once

// Image fixtures written by the tests themselves: BMP files with a writer of
// our own, PNG files through libpng and JPEG files through libjpeg, into a
// scratch folder that disappears with the test.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh folder per object, under $KAFX_TEST_TMP when set (created if
// needed), else under the system's temporary folder; removed with everything
// in it on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  // The path of name inside the folder.
  std::string Path(const std::string& name) const;
  // Writes bytes to name in the folder and answers its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string root_;
};

bool WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);

// ---- BMP ---------------------------------------------------------------------

// The byte k of pixel (x, y) in a patterned fixture: distinct enough that a
// wrong row, column or channel shows.
unsigned char PatternByte(int x, int y, int k);

struct BmpImage {
  int width = 0;
  int height = 0;         // image rows; stored as -height when topDown
  int bitsPerPixel = 24;  // 1, 4, 8 (with a gray palette), 16, 24 or 32
  bool topDown = false;
  // The pixels top-down, (width * bitsPerPixel + 7) / 8 bytes a row, no
  // padding.
  // Empty: PatternByte fills them.
  Bytes pixels;
};

// A complete file: 14 + 40 header bytes, a gray palette of 2^bits entries up
// to 8 bits (black to white), then
// the rows (bottom-up unless topDown), each padded to 4 bytes with 0xEE so
// that padding leaking into a result shows.
Bytes EncodeBmp(const BmpImage& image);
// A patterned file.
Bytes EncodeBmp(int width, int height, int bitsPerPixel, bool topDown = false);

// Offsets of the header fields, for tests that make files lie.
constexpr std::size_t kBmpPixelOffsetField = 10;
constexpr std::size_t kBmpWidthField = 18;
constexpr std::size_t kBmpHeightField = 22;
constexpr std::size_t kBmpBitsField = 28;
void PutLE32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void PutLE16(Bytes& bytes, std::size_t offset, std::uint16_t value);

// ---- PNG ---------------------------------------------------------------------

// PNG colour types.
enum PngColorType { kPngGray = 0, kPngRgb = 2, kPngPalette = 3, kPngGrayAlpha = 4, kPngRgba = 6 };

struct PngImage {
  unsigned width = 0;
  unsigned height = 0;
  int colorType = kPngRgb;
  int bitDepth = 8;
  bool interlaced = false;
  // Samples top-down as the file stores them: each row packed to whole bytes,
  // 16-bit samples big-endian.
  Bytes rows;
  Bytes palette;  // r, g, b per entry
  Bytes trans;    // one alpha per palette entry
  // Raw sBIT chunk data, written as is (so invalid values can be made).
  Bytes sbit;
  // The row filters libpng may choose from (PNG_FILTER_NONE | ...); 0 leaves
  // libpng's default.
  int filters = 0;
};

// Writes image with libpng; false when libpng refuses.
bool WritePng(const std::string& path, const PngImage& image);

// Rewrites the size in the IHDR chunk of a PNG file (with a correct CRC), so
// the file can claim a size its data does not have.
void SetPngSize(Bytes& png, std::uint32_t width, std::uint32_t height);

// ---- JPEG --------------------------------------------------------------------

// Writes width x height samples, top-down, components 1 (gray), 3 (RGB) or
// 4 (CMYK), at quality 100 without chroma subsampling.
bool WriteJpeg(const std::string& path, int width, int height, int components, const Bytes& samples);

// Rewrites the size in the first SOF marker of a JPEG file; false when there
// is none.
bool SetJpegSize(Bytes& jpeg, std::uint16_t width, std::uint16_t height);
