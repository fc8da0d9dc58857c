// BMP rectangles: ExtractColorData on a file, with the rectangle taken from
// the input's first bytes. Whatever it answers is checked against the file's
// own bytes, read here independently of the reader.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "kafx/images/bmp_file.h"

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Where row i of the rectangle lies in the file, or false when the file does
// not hold the rectangle. Everything in 64 bits: the header may claim any size.
struct Layout {
  std::int64_t bytesPerPixel = 0;
  std::int64_t firstRow = 0;  // file offset of the rectangle's top row
  std::int64_t stride = 0;    // file rows are read bottom-up: row i at firstRow - i * stride
};

bool Locate(const std::uint8_t* file, std::size_t size, const CRect& area, Layout* layout) {
  if (size < 54 || file[0] != 'B' || file[1] != 'M') return false;
  const std::int64_t offset = Le32(file + 10);
  const std::int64_t width = static_cast<std::int32_t>(Le32(file + 18));
  const std::int64_t height = static_cast<std::int32_t>(Le32(file + 22));
  const std::int64_t bpp = (file[28] | file[29] << 8) / 8;
  if (height <= 0 || bpp == 0) return false;
  if (area.left < 0 || area.left > area.right || area.right > width) return false;
  if (area.top < 0 || area.top > area.bottom || area.bottom > height) return false;
  const std::int64_t stride = (width * bpp + 3) / 4 * 4;
  const std::int64_t highest = height - 1 - area.top;  // the highest stored row read
  if (stride > 0 && highest > std::int64_t(size) / stride) return false;
  const std::int64_t top = offset + highest * stride;
  if (top + std::int64_t(area.right) * bpp > std::int64_t(size)) return false;
  layout->bytesPerPixel = bpp;
  layout->firstRow = top + std::int64_t(area.left) * bpp;
  layout->stride = stride;
  return true;
}

}  // namespace

bool FuzzBmpRect(const std::uint8_t* data, std::size_t size) {
  kafx::fuzz::InputReader in(data, size);
  const CRect area = in.Rect();
  const std::uint8_t* file = in.Rest();
  const std::size_t fileSize = in.RestSize();
  const char* path = kafx::fuzz::WriteScratch(file, fileSize, ".bmp");

  constexpr unsigned kSizeUntouched = 0xA5A5A5A5u;
  constexpr DWORD kBitsUntouched = 0x5A5A5A5Au;
  unsigned outSize = kSizeUntouched;
  DWORD bits = kBitsUntouched;
  unsigned char* out = ExtractColorData(path, area, outSize, bits);

  Layout layout;
  const bool holds = Locate(file, fileSize, area, &layout);
  const bool isBmp = fileSize >= 54 && file[0] == 'B' && file[1] == 'M';
  if (!isBmp) KAFX_FUZZ_CHECK(!out && outSize == kSizeUntouched && bits == kBitsUntouched);
  if (isBmp) KAFX_FUZZ_CHECK(bits == DWORD(file[28] | file[29] << 8));
  if (!out) {
    KAFX_FUZZ_CHECK(outSize == kSizeUntouched);
    // Refusing a rectangle the file holds is a fault too (the buffer is at
    // most the file's size, so allocation does not fail here).
    KAFX_FUZZ_CHECK(!holds);
    return false;
  }

  if (holds) {
    const std::int64_t row = area.Width64() * layout.bytesPerPixel;
    KAFX_FUZZ_CHECK(std::int64_t(outSize) == row * area.Height64());
    // An empty row compares nothing, however many rows the rectangle has.
    const std::int64_t rows = row == 0 ? 0 : area.Height64();
    for (std::int64_t i = 0; i < rows; ++i) {
      const std::uint8_t* expected = file + layout.firstRow - i * layout.stride;
      KAFX_FUZZ_CHECK(std::memcmp(out + i * row, expected, static_cast<std::size_t>(row)) == 0);
    }
  } else {
    // Data without a rectangle to hold is only the empty answer below 8 bits.
    KAFX_FUZZ_CHECK(outSize == 0);
  }
  std::free(out);
  return outSize > 0;
}

KAFX_FUZZ_ENTRY(FuzzBmpRect)
