#pragma once

// Reading an example's --input image through KaLoadImage: a BMP, PNG or JPEG
// file, whatever its name, reduced to fit the example's window. Header-only,
// shared by the example programs and their tests.

#include <string>

#include "kafx/kafx.h"

namespace kafx_examples {

// Fills image (RGB_32) with the file's pixels. An image larger than limit
// is reduced by the smallest whole factor that fits (each pixel the rounded
// mean of a square of pixels). False, with a message in error, when the file
// cannot be read or the image is smaller than 16 x 16 once reduced. fileSize,
// when given, receives the size the file has.
inline bool LoadInputImage(const std::string& path, const CSize& limit, KaSurface& image, std::string& error,
                           CSize* fileSize = nullptr) {
  KaSurface picture;
  KaImageError failure;
  if (!KaLoadImage(path.c_str(), picture, &failure)) {
    error = failure.Message;
    return false;
  }
  if (fileSize) *fileSize = CSize(picture.Width(), picture.Height());
  int factor = 1;
  while (picture.Width() / factor > limit.cx || picture.Height() / factor > limit.cy) ++factor;
  const int width = picture.Width() / factor;
  const int height = picture.Height() / factor;
  if (width < 16 || height < 16) {
    error = "the image is too small (at least 16 x 16 pixels are needed)";
    return false;
  }
  if (factor == 1) {
    image = std::move(picture);
    return true;
  }
  KaSurface reduced;
  if (!reduced.Allocate(width, height, KaSurface::RGB_32)) {
    error = "out of memory";
    return false;
  }
  const unsigned n = unsigned(factor * factor);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned r = 0, g = 0, b = 0;
      for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
          const DWORD c = picture.GetColor(x * factor + i, y * factor + j);  // 0x00BBGGRR
          r += c & 0xFF;
          g += (c >> 8) & 0xFF;
          b += (c >> 16) & 0xFF;
        }
      }
      reduced.SetColor(x, y, KaColorFromRGB(BYTE((r + n / 2) / n), BYTE((g + n / 2) / n), BYTE((b + n / 2) / n)));
    }
  }
  image = std::move(reduced);
  return true;
}

}  // namespace kafx_examples
