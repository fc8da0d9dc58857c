#include "kafx/images/bmp_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kafx/base/file_service.h"
#include "kafx/platform/detail/mapped_file.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr unsigned kDefaultWidth = 400;
constexpr unsigned kDefaultHeight = 32;

std::uint16_t ReadU16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t ReadU32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::int32_t ReadI32(const unsigned char* p) { return static_cast<std::int32_t>(ReadU32(p)); }

// A non-null empty buffer: the answer that says "a BMP, but no bytes".
unsigned char* EmptyBuffer() { return static_cast<unsigned char*>(std::malloc(1)); }

}  // namespace

unsigned char* ExtractColorData(const char* file, const CRect& area, unsigned& size, DWORD& bitsPerPixel) {
  MappedFile map(file);
  if (!map.View || map.Size < kHeadersSize) return nullptr;
  const unsigned char* bytes = map.View;
  if (ReadU16(bytes) != 0x4D42) return nullptr;

  const std::int64_t pixelOffset = ReadU32(bytes + 10);
  const std::int64_t width = ReadI32(bytes + 18);
  const std::int64_t height = ReadI32(bytes + 22);
  const unsigned bits = ReadU16(bytes + 28);
  bitsPerPixel = bits;
  if (height <= 0) return nullptr;

  const std::int64_t bpp = bits / 8;
  if (bpp == 0) {
    size = 0;
    return EmptyBuffer();
  }

  // The rectangle must lie in the image: 0 <= left <= right <= width, and the
  // same for the rows.
  const std::int64_t left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  if (left < 0 || left > right || right > width) return nullptr;
  if (top < 0 || top > bottom || bottom > height) return nullptr;
  const std::int64_t w = right - left;
  const std::int64_t h = bottom - top;
  if (w == 0 || h == 0) {
    size = 0;
    return EmptyBuffer();
  }

  // The rows the rectangle needs must lie in the file. The highest of them is
  // stored row (height - 1 - top), read up to byte right * B. All of this is
  // 64-bit: stride times row can pass 2^63 for lying headers, so the row is
  // compared against what the file has room for instead of multiplied.
  const std::int64_t stride = (width * bpp + 3) / 4 * 4;
  const std::int64_t fileSize = map.Size;
  if (pixelOffset > fileSize) return nullptr;
  const std::int64_t room = fileSize - pixelOffset;
  const std::int64_t rowBytes = right * bpp;  // <= stride, since right <= width
  if (rowBytes > room) return nullptr;
  const std::int64_t highestRow = height - 1 - top;
  if (highestRow > (room - rowBytes) / stride) return nullptr;

  // Each output row is at most a stride and the rows are distinct stored
  // rows, so the total is bounded by the file size (under 4 GiB).
  const std::int64_t outRow = w * bpp;
  const std::int64_t total = outRow * h;
  if (total > UINT32_MAX) return nullptr;
  unsigned char* out = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(total)));
  if (!out) return nullptr;

  const unsigned char* pixels = bytes + pixelOffset;
  for (std::int64_t i = 0; i < h; ++i) {
    const unsigned char* source = pixels + (highestRow - i) * stride + left * bpp;
    std::memcpy(out + i * outRow, source, static_cast<std::size_t>(outRow));
  }
  size = static_cast<unsigned>(total);
  return out;
}

bool GetBmpDimensions(const char* file, unsigned* width, unsigned* height) {
  KaFile f = KaWinApp::Current().GetFile(file, true, true);
  unsigned char header[kFileHeaderSize];
  unsigned char info[kInfoHeaderSize];
  const bool complete = f.IsOpen() && f.Read(header, sizeof header, 1) == 1 && f.Read(info, sizeof info, 1) == 1;
  // Offsets 18 and 22 of the file are bytes 4 and 8 of the information header.
  const unsigned w = complete ? ReadU32(info + 4) : kDefaultWidth;
  const unsigned h = complete ? ReadU32(info + 8) : kDefaultHeight;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}
