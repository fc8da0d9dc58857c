// BMP headers: GetBmpDimensions on a file. It always answers true: the
// stored width and height when both headers are there, else 400 x 32.

#include <cstdint>

#include "fuzz_support.h"
#include "kafx/images/bmp_file.h"

bool FuzzBmpHeader(const std::uint8_t* data, std::size_t size) {
  const char* path = kafx::fuzz::WriteScratch(data, size, ".bmp");
  unsigned width = 0xA5A5A5A5u, height = 0xA5A5A5A5u;
  KAFX_FUZZ_CHECK(GetBmpDimensions(path, &width, &height));
  if (size < 54) {
    KAFX_FUZZ_CHECK(width == 400 && height == 32);
    return false;
  }
  const auto le32 = [data](std::size_t at) {
    return unsigned(data[at]) | unsigned(data[at + 1]) << 8 | unsigned(data[at + 2]) << 16 |
           unsigned(data[at + 3]) << 24;
  };
  KAFX_FUZZ_CHECK(width == le32(18) && height == le32(22));
  return true;
}

KAFX_FUZZ_ENTRY(FuzzBmpHeader)
