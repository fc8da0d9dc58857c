#pragma once

// Reading an example's --input image through the library's own readers:
// BMP files through GetImageDimensions and ExtractColorData, PNG and JPEG
// files through KaRGBImagePointer. The reader is chosen by the extension, as
// the library chooses it: .bmp, .png, .jpg or .jpe, in any case. Header-only,
// shared by the example programs and their tests.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kafx/kafx.h"

namespace kafx_examples {

namespace detail {

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

// Pixels as the readers give them: rows top-down, `stride` bytes a pixel,
// red, green and blue at the offsets given.
struct Pixels {
  const unsigned char* data;
  unsigned width;
  unsigned height;
  unsigned stride;
  unsigned red;
  unsigned green;
  unsigned blue;
};

// Reduces by the smallest whole factor that fits limit, each
// output pixel the rounded mean of a factor x factor square.
inline bool Reduce(const Pixels& p, const CSize& limit, KaSurface& image, std::string& error) {
  unsigned factor = 1;
  while (p.width / factor > unsigned(limit.cx) || p.height / factor > unsigned(limit.cy)) ++factor;
  const int width = int(p.width / factor);
  const int height = int(p.height / factor);
  if (width < 16 || height < 16) {
    error = "the image is too small (at least 16 x 16 pixels are needed)";
    return false;
  }
  if (!image.Allocate(width, height, KaSurface::RGB_32)) {
    error = "out of memory";
    return false;
  }
  const unsigned n = factor * factor;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned r = 0, g = 0, b = 0;
      for (unsigned j = 0; j < factor; ++j) {
        const unsigned char* row = p.data + (std::size_t(y) * factor + j) * p.width * p.stride;
        for (unsigned i = 0; i < factor; ++i) {
          const unsigned char* px = row + (std::size_t(x) * factor + i) * p.stride;
          r += px[p.red];
          g += px[p.green];
          b += px[p.blue];
        }
      }
      image.SetColor(x, y, DWORD((r + n / 2) / n) | DWORD((g + n / 2) / n) << 8 | DWORD((b + n / 2) / n) << 16);
    }
  }
  return true;
}

inline bool LoadBmp(const std::string& path, const CSize& limit, KaSurface& image, std::string& error) {
  unsigned width = 0;
  unsigned height = 0;
  GetImageDimensions(path.c_str(), &width, &height);
  // A top-down file reports its negative height as a large number; such
  // files, and sizes beyond the int range, have no data to extract.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    error = "not a bottom-up BMP file the library can read";
    return false;
  }
  unsigned size = 0;
  DWORD bits = 0;
  std::unique_ptr<unsigned char, FreeDeleter> data(
      ExtractColorData(path.c_str(), CRect(0, 0, int(width), int(height)), size, bits));
  if (!data) {
    error = bits ? "the BMP file's pixels cannot be read (" + std::to_string(bits) + " bits per pixel)"
                 : "not a BMP file";
    return false;
  }
  if (bits != 24 && bits != 32) {
    error = "only 24- and 32-bit BMP files are shown (this one has " + std::to_string(bits) + " bits per pixel)";
    return false;
  }
  const unsigned stride = bits / 8;
  if (std::size_t(size) != std::size_t(width) * height * stride) {
    error = "the BMP file's pixels cannot be read";
    return false;
  }
  return Reduce(Pixels{data.get(), width, height, stride, 2, 1, 0}, limit, image, error);
}

inline bool LoadDecoded(const std::string& path, const CSize& limit, KaSurface& image, std::string& error) {
  REF_PTR<KaRGBImagePointer> picture(new KaRGBImagePointer(path.c_str()));
  if (!picture->IsValid()) {
    error = "cannot read the image's header";
    return false;
  }
  const unsigned char* pixels = picture->GetPixels();
  if (!pixels) {
    error = "cannot decode the image";
    return false;
  }
  return Reduce(Pixels{pixels, picture->GetWidth(), picture->GetHeight(), 3, 0, 1, 2}, limit, image, error);
}

}  // namespace detail

// Fills image (RGB_32) with the file's pixels. An image larger than limit
// is reduced by the smallest whole factor that fits (each pixel the mean of
// a square of pixels). False, with a message in error, when the file cannot
// be read or the image is smaller than 16 x 16 once reduced. fileSize, when
// given, receives the size the file has.
inline bool LoadInputImage(const std::string& path, const CSize& limit, KaSurface& image, std::string& error,
                           CSize* fileSize = nullptr) {
  // The readers answer a default size for a file they cannot open; say
  // plainly when the file is not there.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) {
    error = "cannot open the file";
    return false;
  }
  std::fclose(probe);
  const KaString ext = ExtractFileExt(path.c_str());
  if (fileSize) {
    unsigned width = 0, height = 0;
    GetImageDimensions(path.c_str(), &width, &height);
    *fileSize = CSize(int(width), int(height));
  }
  if (ext.equi(".bmp")) return detail::LoadBmp(path, limit, image, error);
  if (ext.equi(".png") || ext.equi(".jpg") || ext.equi(".jpe")) return detail::LoadDecoded(path, limit, image, error);
  error = "unknown extension \"" + ext.str() + "\" (the library reads .bmp, .png, .jpg and .jpe)";
  return false;
}

}  // namespace kafx_examples
