#pragma once

// The word loop of PackPixels32: 3-byte blue, green, red pixels into 32-bit
// little-endian words, red << (red - 8 + green + blue) | green << (green - 8 +
// blue) | blue << (blue - 8). The plain loop is the reference the faster one
// is checked against.

#include <cstddef>

namespace kafx::detail {

// One pixel at a time, each word written byte by byte.
void PackWords32Plain(const unsigned char* bgr, std::size_t pixels, unsigned char* out, int red, int green, int blue);

// The same words. The display layout 8-8-8 (word 0x00RRGGBB, the source
// bytes themselves plus a zero) goes four pixels at a time, from three 32-bit
// loads; other widths take the plain loop.
void PackWords32(const unsigned char* bgr, std::size_t pixels, unsigned char* out, int red, int green, int blue);

}  // namespace kafx::detail
