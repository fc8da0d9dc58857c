// The RGB image pointer: a JPEG or PNG file chosen by the first byte, then
// GetPixels and GetPixel at points taken from the next bytes (anywhere at
// all, inside the image or not). The pixels must have the header's size,
// keep one address, and GetPixel must read them, or answer 0 outside.

#include <cstdint>

#include "fuzz_support.h"
#include "kafx/images/rgb_image_pointer.h"

bool FuzzRgbImage(const std::uint8_t* data, std::size_t size) {
  kafx::fuzz::InputReader in(data, size);
  static const char* const kExtensions[] = {".png", ".jpg", ".jpe", ".PNG", ".Jpg", ".jpeg"};
  const char* extension = kExtensions[in.Byte() % 6];
  int points[4][2];
  for (auto& point : points) {
    point[0] = in.Int32();
    point[1] = in.Int32();
  }
  const char* path = kafx::fuzz::WriteScratch(in.Rest(), in.RestSize(), extension);

  REF_PTR<KaRGBImagePointer> image(new KaRGBImagePointer(path));
  REF_PTR<KaRGBImagePointer> shared = image;
  const unsigned width = image->GetWidth(), height = image->GetHeight();
  if (!image->IsValid()) KAFX_FUZZ_CHECK(width == 0 && height == 0);
  if (std::uint64_t(width) * height > kafx::fuzz::kDecodePixelLimit) return false;

  const unsigned char* pixels = image->GetPixels();
  if (!pixels) {
    for (const auto& point : points) KAFX_FUZZ_CHECK(shared->GetPixel(point[0], point[1]) == 0);
    return false;
  }
  KAFX_FUZZ_CHECK(image->IsValid() && width > 0 && height > 0);
  KAFX_FUZZ_CHECK(shared->GetPixels() == pixels);
  KAFX_FUZZ_CHECK(kafx::fuzz::Addressable(pixels, std::size_t(width) * height * 3));

  const auto expected = [&](std::int64_t x, std::int64_t y) -> DWORD {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const unsigned char* p = pixels + (std::size_t(y) * width + std::size_t(x)) * 3;
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
  };
  const std::int64_t corners[][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
  for (const auto& c : corners) {
    KAFX_FUZZ_CHECK(image->GetPixel(int(c[0]), int(c[1])) == expected(c[0], c[1]));
  }
  for (const auto& point : points) {
    KAFX_FUZZ_CHECK(image->GetPixel(point[0], point[1]) == expected(point[0], point[1]));
    // The same point folded into the image, so that inside reads get tried.
    const std::int64_t x = std::uint32_t(point[0]) % width, y = std::uint32_t(point[1]) % height;
    KAFX_FUZZ_CHECK(image->GetPixel(int(x), int(y)) == expected(x, y));
  }
  return true;
}

KAFX_FUZZ_ENTRY(FuzzRgbImage)
