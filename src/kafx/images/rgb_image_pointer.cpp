#include "kafx/images/rgb_image_pointer.h"

#include <cstdlib>

#include "kafx/images/detail/jpeg_reader.h"
#include "kafx/images/detail/png_reader.h"

namespace kafx {

KaRGBImagePointer::KaRGBImagePointer(const char* file) : FileName(file) {
  if (!file) return;
  const KaString extension = ExtractFileExt(file);
  if (extension.equi(".jpg") || extension.equi(".jpe")) {
    Format = JPEG_FORMAT;
    Valid = GetJpegDimensions(file, &Width, &Height);
  } else if (extension.equi(".png")) {
    Format = PNG_FORMAT;
    Valid = GetPngDimensions(file, &Width, &Height);
  }
  if (!Valid) Width = Height = 0;
}

KaRGBImagePointer::~KaRGBImagePointer() { std::free(Pixels); }

const unsigned char* KaRGBImagePointer::GetPixels() const {
  if (Pixels) return Pixels;
  unsigned width = 0, height = 0;
  unsigned char* pixels = nullptr;
  if (Format == JPEG_FORMAT) pixels = ExtractJpegPixels(FileName.c_str(), &width, &height);
  else if (Format == PNG_FORMAT) pixels = ExtractPngPixels(FileName.c_str(), &width, &height);
  // GetPixel checks bounds against the stored Width and Height, so a buffer of another size is
  // dropped.
  if (pixels && (width != Width || height != Height)) {
    std::free(pixels);
    pixels = nullptr;
  }
  // A failed decode stores null, so the next call tries again.
  Pixels = pixels;
  return Pixels;
}

DWORD KaRGBImagePointer::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || unsigned(x) >= Width || unsigned(y) >= Height) return 0;
  const unsigned char* pixels = GetPixels();
  if (!pixels) return 0;
  // Rows are packed: at Width 10, pixel (2, 1) starts at byte 36.
  const unsigned char* p = pixels + (std::size_t(y) * Width + unsigned(x)) * 3;
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
}

}  // namespace kafx
