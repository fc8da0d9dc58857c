// PNG: the header read and the full decode, as KaRGBImagePointer uses them.
// A decode must give the size the header gave, every byte of its buffer must
// be readable, and a buffer made for another size must be refused untouched.

#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "kafx/images/detail/png_reader.h"

bool FuzzPng(const std::uint8_t* data, std::size_t size) {
  const char* path = kafx::fuzz::WriteScratch(data, size, ".png");

  unsigned width = 0, height = 0;
  const bool header = GetPngDimensions(path, &width, &height);
  if (header && std::uint64_t(width) * height > kafx::fuzz::kDecodePixelLimit) return false;

  unsigned decodedWidth = 0, decodedHeight = 0;
  unsigned char* pixels = ExtractPngPixels(path, &decodedWidth, &decodedHeight);
  if (!pixels) return false;
  KAFX_FUZZ_CHECK(header && decodedWidth == width && decodedHeight == height);
  const std::size_t bytes = std::size_t(width) * height * 3;
  KAFX_FUZZ_CHECK(kafx::fuzz::Addressable(pixels, bytes));
  std::free(pixels);

  // A one-pixel buffer for a larger image: the size guard must refuse it
  // before libpng writes a row.
  if (std::uint64_t(width) * height > 1) {
    unsigned char small[3] = {0x11, 0x22, 0x33};
    unsigned w = 1, h = 1;
    KAFX_FUZZ_CHECK(!ReadPng(path, &w, &h, small));
    KAFX_FUZZ_CHECK(w == 1 && h == 1 && small[0] == 0x11 && small[1] == 0x22 && small[2] == 0x33);
  }
  return true;
}

KAFX_FUZZ_ENTRY(FuzzPng)
