#include "kafx/images/bmp_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kafx/base/file_service.h"
#include "kafx/images/detail/bmp_codec.h"
#include "kafx/platform/detail/mapped_file.h"

namespace kafx {

namespace {

using kafx::detail::kBmpHeadersSize;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = kBmpHeadersSize - kFileHeaderSize;
constexpr unsigned kDefaultWidth = 400;
constexpr unsigned kDefaultHeight = 32;

// A non-null empty buffer: the answer that says "a BMP, but no bytes".
unsigned char* EmptyBuffer() { return static_cast<unsigned char*>(std::malloc(1)); }

}  // namespace

unsigned char* ExtractColorData(const char* file, const CRect& area, unsigned& size, DWORD& bitsPerPixel) {
  detail::MappedFile map(file);
  if (!map.View || map.Size < kBmpHeadersSize) return nullptr;
  const unsigned char* bytes = map.View;
  const kafx::detail::BmpFields fields = kafx::detail::ReadBmpFields(bytes);
  if (fields.signature != 0x4D42) return nullptr;

  const std::int64_t pixelOffset = fields.pixelOffset;
  const std::int64_t width = fields.width;
  const std::int64_t height = fields.height;
  const unsigned bits = fields.bitsPerPixel;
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
  unsigned char headers[kBmpHeadersSize] = {};
  const bool complete = f.IsOpen() && f.Read(headers, kFileHeaderSize, 1) == 1 &&
                        f.Read(headers + kFileHeaderSize, kInfoHeaderSize, 1) == 1;
  const kafx::detail::BmpFields fields = kafx::detail::ReadBmpFields(headers);
  const unsigned w = complete ? unsigned(fields.width) : kDefaultWidth;
  const unsigned h = complete ? unsigned(fields.height) : kDefaultHeight;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

}  // namespace kafx
