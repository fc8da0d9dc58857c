#include "kafx/images/compatible_bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kafx/images/bmp_file.h"
#include "kafx/base/pixel_formats.h"
#include "kafx/images/detail/pixel_packing.h"

namespace kafx {

namespace {

// A non-empty block even for no pixels, so that null always means failure.
unsigned char* AllocateOutput(std::uint64_t bytes) {
  if (bytes > UINT32_MAX) return nullptr;
  return static_cast<unsigned char*>(std::malloc(bytes ? static_cast<std::size_t>(bytes) : 1));
}

}  // namespace

namespace detail {

void PackWords32Plain(const unsigned char* bgr, std::size_t pixels, unsigned char* out, int red, int green, int blue) {
  const int redShift = red - 8 + green + blue, greenShift = green - 8 + blue, blueShift = blue - 8;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned char* p = bgr + 3 * i;  // blue, green, red
    const std::uint32_t word = std::uint32_t(p[2]) << redShift | std::uint32_t(p[1]) << greenShift |
                               std::uint32_t(p[0]) << blueShift;
    out[4 * i] = static_cast<unsigned char>(word);
    out[4 * i + 1] = static_cast<unsigned char>(word >> 8);
    out[4 * i + 2] = static_cast<unsigned char>(word >> 16);
    out[4 * i + 3] = static_cast<unsigned char>(word >> 24);
  }
}

void PackWords32(const unsigned char* bgr, std::size_t pixels, unsigned char* out, int red, int green, int blue) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (red == 8 && green == 8 && blue == 8) {
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4, bgr += 12, out += 16) {
      // b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3
      std::uint32_t in[3], words[4];
      std::memcpy(in, bgr, 12);
      words[0] = in[0] & 0xFFFFFF;
      words[1] = (in[0] >> 24 | in[1] << 8) & 0xFFFFFF;
      words[2] = (in[1] >> 16 | in[2] << 16) & 0xFFFFFF;
      words[3] = in[2] >> 8;
      std::memcpy(out, words, 16);
    }
    PackWords32Plain(bgr, pixels - i, out, red, green, blue);
    return;
  }
#endif
  PackWords32Plain(bgr, pixels, out, red, green, blue);
}

}  // namespace detail

unsigned char* PackPixels16(const unsigned char* data, unsigned& size, int red, int green, int blue) {
  const auto fits = [](int bits) { return bits >= 1 && bits <= 8; };
  if (!data || !fits(red) || !fits(green) || !fits(blue) || red + green + blue > 16) return nullptr;
  const std::uint64_t pixels = size / 3;
  unsigned char* out = AllocateOutput(pixels * 2);
  if (!out) return nullptr;
  // Channel values are truncated to their widths, not rounded.
  const int redDrop = 8 - red, greenDrop = 8 - green, blueDrop = 8 - blue;
  const int redShift = green + blue, greenShift = blue;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const unsigned char* p = data + 3 * i;  // blue, green, red
    const unsigned word =
        unsigned(p[2] >> redDrop) << redShift | unsigned(p[1] >> greenDrop) << greenShift | unsigned(p[0] >> blueDrop);
    out[2 * i] = static_cast<unsigned char>(word);
    out[2 * i + 1] = static_cast<unsigned char>(word >> 8);
  }
  size = static_cast<unsigned>(pixels * 2);
  return out;
}

unsigned char* PackPixels32(const unsigned char* data, unsigned& size, int red, int green, int blue) {
  // The sum in 64 bits: three wide ints would overflow it and pass the test.
  if (!data || red < 8 || green < 8 || blue < 8 || std::int64_t(red) + green + blue > 32) return nullptr;
  const std::uint64_t pixels = size / 3;
  unsigned char* out = AllocateOutput(pixels * 4);
  if (!out) return nullptr;
  kafx::detail::PackWords32(data, static_cast<std::size_t>(pixels), out, red, green, blue);
  size = static_cast<unsigned>(pixels * 4);
  return out;
}

bool KaCompatibleBitmap::LoadFromFile(const char* file, CRect area) {
  if (!file || !DeviceContext) return false;
  const std::int64_t width = area.Width64(), height = area.Height64();
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  // Refuses, without making anything, when this object already holds one.
  if (!CreateCompatibleBitmap(DeviceContext, static_cast<int>(width), static_cast<int>(height))) return false;

  unsigned size = 0;
  DWORD depth = 0;
  unsigned char* data = ExtractColorData(file, area, size, depth);
  int red = 0, green = 0, blue = 0;
  if (!GetRGBBitsPerPixel(DeviceContext->m_hDC, &red, &green, &blue)) {
    std::free(data);
    return false;
  }
  // The depth of the same handle the bitmap and the channel widths come from:
  // an attribute handle of another depth would pick the wrong packer.
  const int displayBits = kafx::GetDeviceCaps(DeviceContext->m_hDC, BITSPIXEL);
  // A format without masks is the plain layout of its depth.
  if (red == 0 && green == 0 && blue == 0) {
    if (displayBits == 16) red = green = blue = 5;
    if (displayBits == 32) red = green = blue = 8;
  }

  unsigned char* packed = nullptr;
  const unsigned char* deviceData = nullptr;
  if (data && depth == 24) {
    if (displayBits == 16) deviceData = packed = PackPixels16(data, size, red, green, blue);
    else if (displayBits == 24) deviceData = data;  // the file's bytes are the display's
    else if (displayBits == 32) deviceData = packed = PackPixels32(data, size, red, green, blue);
  }
  if (deviceData) SetBitmapBits(size, deviceData);
  std::free(packed);
  std::free(data);
  return deviceData != nullptr;
}

}  // namespace kafx
