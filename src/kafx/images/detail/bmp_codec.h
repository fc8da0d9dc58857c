#pragma once

// BMP decoding into a surface and encoding from one, and the two header
// fields every BMP reader of the library reads, in one place.

#include <cstdint>

#include "kafx/images/detail/byte_source.h"
#include "kafx/images/image_file.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {

inline std::uint16_t LoadLE16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t LoadLE32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The fields of the 14-byte file header and the 40-byte information header
// that the older readers use, as stored.
struct BmpFields {
  std::uint16_t signature;    // 0x4D42 ("BM") in a BMP file
  std::uint32_t pixelOffset;  // where the pixel rows start
  std::int32_t width;
  std::int32_t height;        // negative: rows stored top-down
  std::uint16_t bitsPerPixel;
};
constexpr std::size_t kBmpHeadersSize = 14 + 40;
inline BmpFields ReadBmpFields(const unsigned char* headers) {
  return BmpFields{LoadLE16(headers), LoadLE32(headers + 10), std::int32_t(LoadLE32(headers + 18)),
                   std::int32_t(LoadLE32(headers + 22)), LoadLE16(headers + 28)};
}

// The loader's decode of the BMP file in source (from its first byte) into
// a new RGB_32 surface of words 0xAARRGGBB: uncompressed files of 1, 4, 8,
// 16, 24 and 32 bits either way up, bit-field files with their masks (alpha
// kept); others opaque. On failure out is untouched and *error says why.
bool DecodeBmpWords(ByteSource& source, KaSurface& out, KaImageError* error);

// Appends surface (not empty) as an uncompressed bottom-up 24-bit BMP file.
bool EncodeBmp(const KaSurface& surface, ByteSink& sink, KaImageError* error);

}  // namespace kafx::detail
