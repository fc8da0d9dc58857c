#pragma once

// The size checks every decoder makes before it allocates an RGB buffer.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

// Decoded images are refused beyond this many pixels. The buffer is allocated
// from the header alone, and a file of a hundred bytes can claim 65500 x 65500
// (JPEG) or 10^6 x 10^6 (PNG, libpng's own limits) pixels. 2^26 pixels
// (8192 x 8192, 192 MiB of RGB) is well beyond any background or sprite sheet
// a game reads this way.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t(1) << 26;

// The byte length of a width x height RGB buffer (3 bytes a pixel), or 0 when
// the image is empty or larger than kMaxDecodedPixels.
inline std::size_t RgbBufferBytes(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return 0;
  if (width > kMaxDecodedPixels / height) return 0;
  return static_cast<std::size_t>(width * height * 3);
}

}  // namespace kafx::detail
