// JPEG: the header read and the full decode, as KaRGBImagePointer uses them.
// A corrupt file must come back as a failure (never end the process), a
// decode must give the size the header gave, and every byte of its buffer
// must be readable.

#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "kafx/images/detail/jpeg_reader.h"

bool FuzzJpeg(const std::uint8_t* data, std::size_t size) {
  const char* path = kafx::fuzz::WriteScratch(data, size, ".jpg");

  unsigned width = 0xA5A5A5A5u, height = 0xA5A5A5A5u;
  const bool header = GetJpegDimensions(path, &width, &height);
  if (!header) KAFX_FUZZ_CHECK(width == 0xA5A5A5A5u && height == 0xA5A5A5A5u);
  if (header && std::uint64_t(width) * height > kafx::fuzz::kDecodePixelLimit) return false;

  unsigned decodedWidth = 0, decodedHeight = 0;
  unsigned char* pixels = ExtractJpegPixels(path, &decodedWidth, &decodedHeight);
  if (!pixels) return false;
  KAFX_FUZZ_CHECK(header && decodedWidth == width && decodedHeight == height);
  const std::size_t bytes = std::size_t(width) * height * 3;
  KAFX_FUZZ_CHECK(kafx::fuzz::Addressable(pixels, bytes));
  std::free(pixels);
  return true;
}

KAFX_FUZZ_ENTRY(FuzzJpeg)
