#include "kafx/base/pixel_formats.h"

#include <cstdint>
#include <cstring>

#include "kafx/base/rounding.h"
#include "kafx/platform/global_memory.h"

namespace kafx {

namespace {

// A header and room for the largest thing behind it, 256 colour entries.
constexpr std::size_t kFormatBlockBytes = sizeof(BITMAPINFOHEADER) + 256 * 4;

DWORD WordAt(const BYTE* block, std::size_t offset) {
  DWORD word;
  std::memcpy(&word, block + offset, sizeof word);
  return word;
}

}  // namespace

int GetOptimalDIBFormat(HDC hdc, BITMAPINFOHEADER* header) {
  if (!header) return 0;
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, 1, 1);
  if (!bitmap) return 0;
  std::memset(header, 0, sizeof(BITMAPINFOHEADER));
  header->biSize = sizeof(BITMAPINFOHEADER);
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(header);
  // The first query fills the header; with its bit count now set, the second
  // writes the masks or colour table behind it.
  int result = GetDIBits(hdc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS);
  if (result) result = GetDIBits(hdc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  return result;
}

int GetRGBBitsPerPixel(HDC hdc, int* red, int* green, int* blue) {
  if (!red || !green || !blue) return 0;
  if (GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE) return 0;
  // In 64 bits: extreme capabilities would overflow an int product (and
  // could wrap to 24).
  if (std::int64_t(GetDeviceCaps(hdc, PLANES)) * GetDeviceCaps(hdc, BITSPIXEL) == 24) {
    *red = *green = *blue = 8;
    return 1;
  }
  // Zero-filled, so a format without masks leaves the three words at 0.
  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, kFormatBlockBytes));
  if (!block) return 0;
  if (!GetOptimalDIBFormat(hdc, reinterpret_cast<BITMAPINFOHEADER*>(block))) {
    GlobalFree(block);
    return 0;
  }
  *red = CountBits(WordAt(block, 40));
  *green = CountBits(WordAt(block, 44));
  *blue = CountBits(WordAt(block, 48));
  GlobalFree(block);
  return 1;
}

}  // namespace kafx
