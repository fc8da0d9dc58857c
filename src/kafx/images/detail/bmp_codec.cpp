#include "kafx/images/detail/bmp_codec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kafx::detail {
namespace {

using Word = std::uint32_t;

bool Fail(KaImageError* error, KaImageError::CODE code, const char* detail) {
  if (error) error->Set(code, detail);
  return false;
}

// One channel of a bit-field pixel: its mask's bits, widened or narrowed to
// 8 by repeating or dropping low bits (5-bit 31 gives 255).
struct Channel {
  int shift = 0;
  int bits = 0;
  explicit Channel(std::uint32_t mask = 0) {
    if (mask == 0) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  Word Get(std::uint32_t pixel, Word none) const {
    if (bits == 0) return none;
    Word v = (pixel >> shift) & ((std::uint64_t(1) << bits) - 1);
    if (bits >= 8) return v >> (bits - 8);
    Word wide = 0;
    for (int have = 0; have < 8; have += bits) wide = (wide << bits) | v;
    // The repeated copies fill at least 8 bits; keep the top 8.
    int total = ((8 + bits - 1) / bits) * bits;
    return (wide >> (total - 8)) & 0xFF;
  }
};

// What the headers say about the pixel rows.
struct BmpLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool topDown = false;
  unsigned bits = 0;
  bool bitFields = false;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t pixelOffset = 0;
  std::uint32_t infoSize = 0;
  std::uint64_t consumed = 0;  // bytes read so far
  Channel red, green, blue, alpha;
  Word palette[256];
};

// The 14-byte file header, then the info header of at least 40 bytes and up
// to the 124 of version 5, into head (14 + 124 bytes).
bool ReadHeaders(ByteSource& source, unsigned char* head, BmpLayout& layout, KaImageError* error) {
  if (source.Read(head, 18) != 18) return Fail(error, KaImageError::CORRUPT, "the BMP headers are cut short");
  layout.infoSize = LoadLE32(head + 14);
  if (layout.infoSize < 40) {
    return Fail(error, KaImageError::UNSUPPORTED, "an OS/2 BMP file (an information header under 40 bytes)");
  }
  const std::size_t kept = layout.infoSize < 124 ? layout.infoSize : 124;
  if (source.Read(head + 18, kept - 4) != kept - 4 || !source.Skip(layout.infoSize - kept)) {
    return Fail(error, KaImageError::CORRUPT, "the BMP headers are cut short");
  }
  layout.consumed = 14 + std::uint64_t(layout.infoSize);
  layout.pixelOffset = LoadLE32(head + 10);
  layout.width = std::int32_t(LoadLE32(head + 18));
  const std::int64_t storedHeight = std::int32_t(LoadLE32(head + 22));
  layout.bits = LoadLE16(head + 28);
  layout.compression = LoadLE32(head + 30);
  layout.colorsUsed = LoadLE32(head + 46);
  layout.topDown = storedHeight < 0;
  layout.height = layout.topDown ? -storedHeight : storedHeight;
  if (layout.width <= 0 || layout.height <= 0) return Fail(error, KaImageError::CORRUPT, "the BMP header gives no size");
  const unsigned bits = layout.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Fail(error, KaImageError::UNSUPPORTED, "a BMP depth other than 1, 4, 8, 16, 24 or 32 bits");
  }
  // 0: plain rows; 3 and 6: plain rows with channel masks.
  layout.bitFields = layout.compression == 3 || layout.compression == 6;
  if (layout.compression != 0 && !(layout.bitFields && (bits == 16 || bits == 32))) {
    return Fail(error, KaImageError::UNSUPPORTED, "a compressed BMP file (run-length, JPEG or PNG inside)");
  }
  return true;
}

// The channel masks: in the header from version 2 on, else right behind it;
// the 5-5-5 layout for plain 16-bit files.
bool ReadMasks(ByteSource& source, const unsigned char* head, BmpLayout& layout, KaImageError* error) {
  if (!layout.bitFields) {
    if (layout.bits == 16) {
      layout.red = Channel(0x7C00);
      layout.green = Channel(0x03E0);
      layout.blue = Channel(0x001F);
    }
    return true;
  }
  unsigned char masks[16] = {};
  const std::size_t wanted = layout.compression == 6 ? 16 : 12;
  if (layout.infoSize >= 52) {
    std::memcpy(masks, head + 54, layout.infoSize >= 56 ? 16 : 12);
  } else {
    if (source.Read(masks, wanted) != wanted) return Fail(error, KaImageError::CORRUPT, "the BMP channel masks are cut short");
    layout.consumed += wanted;
  }
  layout.red = Channel(LoadLE32(masks));
  layout.green = Channel(LoadLE32(masks + 4));
  layout.blue = Channel(LoadLE32(masks + 8));
  if (layout.compression == 6 || layout.infoSize >= 56) layout.alpha = Channel(LoadLE32(masks + 12));
  return true;
}

// The palette of a file of 8 bits or fewer (a short one leaves the rest
// black), then on to the pixel rows.
bool ReadPalette(ByteSource& source, BmpLayout& layout, KaImageError* error) {
  for (Word& entry : layout.palette) entry = 0xFF000000;
  if (layout.bits <= 8) {
    const std::uint32_t most = 1u << layout.bits;
    const std::uint32_t entries = layout.colorsUsed == 0 || layout.colorsUsed > most ? most : layout.colorsUsed;
    for (std::uint32_t i = 0; i < entries; ++i) {
      unsigned char quad[4];
      if (layout.consumed + 4 > layout.pixelOffset || source.Read(quad, 4) != 4) break;
      layout.consumed += 4;
      layout.palette[i] = 0xFF000000 | Word(quad[2]) << 16 | Word(quad[1]) << 8 | quad[0];
    }
  }
  if (layout.pixelOffset < layout.consumed || !source.Skip(std::size_t(layout.pixelOffset - layout.consumed))) {
    return Fail(error, KaImageError::CORRUPT, "the BMP pixel offset lies inside its headers or past its end");
  }
  return true;
}

// One stored row into the surface's words.
void ConvertRow(const BmpLayout& layout, const unsigned char* row, Word* words) {
  const int width = int(layout.width);
  switch (layout.bits) {
    case 1:
    case 4:
    case 8: {
      const unsigned bits = layout.bits, mask = (1u << bits) - 1;
      for (int x = 0; x < width; ++x) {
        const std::size_t bit = std::size_t(x) * bits;
        words[x] = layout.palette[(row[bit / 8] >> (8 - bits - bit % 8)) & mask];
      }
      break;
    }
    case 24:
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = row + 3 * std::size_t(x);
        words[x] = 0xFF000000 | Word(p[2]) << 16 | Word(p[1]) << 8 | p[0];
      }
      break;
    case 32:
      if (!layout.bitFields) {
        // The fourth byte of a plain 32-bit file is unused: opaque.
        for (int x = 0; x < width; ++x) words[x] = LoadLE32(row + 4 * std::size_t(x)) | 0xFF000000;
        break;
      }
      [[fallthrough]];
    case 16:
      for (int x = 0; x < width; ++x) {
        const std::uint32_t v = layout.bits == 16 ? LoadLE16(row + 2 * std::size_t(x)) : LoadLE32(row + 4 * std::size_t(x));
        words[x] = layout.alpha.Get(v, 0xFF) << 24 | layout.red.Get(v, 0) << 16 | layout.green.Get(v, 0) << 8 |
                   layout.blue.Get(v, 0);
      }
      break;
  }
}

void PutLE(unsigned char* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

bool DecodeBmpWords(ByteSource& source, KaSurface& out, KaImageError* error) {
  unsigned char head[14 + 124] = {};
  BmpLayout layout;
  if (!ReadHeaders(source, head, layout, error) || !ReadMasks(source, head, layout, error) ||
      !ReadPalette(source, layout, error)) {
    return false;
  }
  if (layout.height != 0 && layout.width > KaImageError::kMaxImagePixels / layout.height) {
    return Fail(error, KaImageError::TOO_LARGE, "the image has more pixels than the loader's limit");
  }
  KaSurface picture;
  if (!picture.Allocate(int(layout.width), int(layout.height), KaSurface::RGB_32)) {
    return Fail(error, KaImageError::TOO_LARGE, "out of memory for the image");
  }
  const std::size_t stride = (std::size_t(layout.width) * layout.bits + 31) / 32 * 4;
  auto* row = static_cast<unsigned char*>(std::malloc(stride));
  if (!row) return Fail(error, KaImageError::TOO_LARGE, "out of memory for the image");
  for (std::int64_t stored = 0; stored < layout.height; ++stored) {
    if (source.Read(row, stride) != stride) {
      std::free(row);
      return Fail(error, KaImageError::CORRUPT, "the BMP file ends inside its pixel rows (truncated)");
    }
    const int y = int(layout.topDown ? stored : layout.height - 1 - stored);
    ConvertRow(layout, row, reinterpret_cast<Word*>(picture.Row(y)));
  }
  std::free(row);
  out = std::move(picture);
  return true;
}

bool EncodeBmp(const KaSurface& surface, ByteSink& sink, KaImageError* error) {
  const std::uint64_t width = std::uint64_t(surface.Width()), height = std::uint64_t(surface.Height());
  const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
  const std::uint64_t total = 54 + stride * height;
  if (total > 0xFFFFFFFFu) return Fail(error, KaImageError::TOO_LARGE, "the image is too large for a BMP file (4 GiB)");
  unsigned char header[54] = {'B', 'M'};
  PutLE(header + 2, std::uint32_t(total), 4);
  PutLE(header + 10, 54, 4);
  PutLE(header + 14, 40, 4);
  PutLE(header + 18, std::uint32_t(width), 4);
  PutLE(header + 22, std::uint32_t(height), 4);  // positive: rows bottom-up
  PutLE(header + 26, 1, 2);
  PutLE(header + 28, 24, 2);
  PutLE(header + 34, std::uint32_t(stride * height), 4);
  PutLE(header + 38, 2835, 4);  // 72 dots per inch
  PutLE(header + 42, 2835, 4);
  sink.Write(header, sizeof header);
  auto* row = static_cast<unsigned char*>(std::calloc(std::size_t(stride), 1));
  if (!row) return Fail(error, KaImageError::TOO_LARGE, "out of memory for a row");
  const bool words = surface.Format() == KaSurface::RGB_32 || surface.Format() == KaSurface::RGB_32_NO_MASKS;
  for (int y = surface.Height() - 1; y >= 0 && !sink.Failed(); --y) {
    unsigned char* out = row;
    if (words) {
      const BYTE* p = surface.Row(y);
      for (std::uint64_t x = 0; x < width; ++x, out += 3, p += 4) std::memcpy(out, p, 3);
    } else {
      for (int x = 0; x < surface.Width(); ++x, out += 3) {
        const DWORD color = surface.ToColor(surface.GetValue(x, y));  // 0x00BBGGRR: stored b, g, r
        out[0] = BYTE(color >> 16);
        out[1] = BYTE(color >> 8);
        out[2] = BYTE(color);
      }
    }
    sink.Write(row, std::size_t(stride));
  }
  std::free(row);
  if (sink.Failed()) {
    char detail[200];
    std::snprintf(detail, sizeof detail, "the data cannot be written%s%s", sink.Reason() ? ": " : "",
                  sink.Reason() ? std::strerror(sink.Reason()) : "");
    return Fail(error, KaImageError::CANNOT_WRITE, detail);
  }
  return true;
}

}  // namespace kafx::detail
