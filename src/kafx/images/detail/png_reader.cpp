#include "kafx/images/detail/png_reader.h"

#include <cstdlib>

#include "kafx/base/file_service.h"
#include "kafx/images/detail/byte_source.h"
#include "kafx/images/detail/decode_limits.h"
#include "kafx/images/detail/png_decoder.h"

namespace kafx {

bool ReadPng(const char* file, unsigned* width, unsigned* height, unsigned char* pixels) {
  const std::uint32_t expectWidth = width ? *width : 0;
  const std::uint32_t expectHeight = height ? *height : 0;
  KaFile f = KaWinApp::Current().GetFile(file, true, false);
  std::FILE* stream = f.GetStream();
  if (!stream) return false;
  kafx::detail::ByteSource source = kafx::detail::ByteSource::File(stream);
  kafx::detail::PngHeader header;
  if (!kafx::detail::DecodePngRgb(source, &header, pixels, expectWidth, expectHeight)) return false;
  if (width) *width = header.width;
  if (height) *height = header.height;
  return true;
}

bool GetPngDimensions(const char* file, unsigned* width, unsigned* height) {
  return ReadPng(file, width, height, nullptr);
}

unsigned char* ExtractPngPixels(const char* file, unsigned* width, unsigned* height) {
  unsigned w = 0, h = 0;
  if (!ReadPng(file, &w, &h, nullptr)) return nullptr;
  const std::size_t bytes = kafx::detail::RgbBufferBytes(w, h);
  if (bytes == 0) return nullptr;
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
  if (!pixels) return nullptr;
  if (!ReadPng(file, &w, &h, pixels)) {
    std::free(pixels);
    return nullptr;
  }
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

unsigned char* ExtractPngPixels(const char* file) { return ExtractPngPixels(file, nullptr, nullptr); }

}  // namespace kafx
