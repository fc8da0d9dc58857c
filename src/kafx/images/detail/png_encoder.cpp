#include "kafx/images/detail/png_encoder.h"

#include <libdeflate.h>

#include <cstdio>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kafx::detail {
namespace {

void PutBE32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// One chunk: length, type, data, CRC of type and data.
void WriteChunk(ByteSink& sink, const char* type, const unsigned char* data, std::size_t n) {
  unsigned char head[8];
  PutBE32(head, std::uint32_t(n));
  std::memcpy(head + 4, type, 4);
  sink.Write(head, 8);
  sink.Write(data, n);
  unsigned char crc[4];
  // libdeflate_crc32 of a null buffer is the initial value, not a no-op.
  std::uint32_t sum = libdeflate_crc32(0, head + 4, 4);
  if (n) sum = libdeflate_crc32(sum, data, n);
  PutBE32(crc, sum);
  sink.Write(crc, 4);
}

// A filtered byte's weight in libpng's heuristic: its magnitude as a signed
// byte.
inline unsigned Weight(unsigned char v) { return v < 128 ? v : 256u - v; }

inline unsigned char Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row y of surface as bytes r, g, b (and a).
void SurfaceRow(const KaSurface& surface, int y, bool words, int channels, unsigned char* out) {
  const int width = surface.Width();
  if (words) {
    const BYTE* p = surface.Row(y);  // b, g, r, a
    if (channels == 4) {
      for (int x = 0; x < width; ++x, p += 4, out += 4) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
      }
    } else {
      for (int x = 0; x < width; ++x, p += 4, out += 3) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
    }
    return;
  }
  for (int x = 0; x < width; ++x, out += 3) {
    const DWORD color = surface.ToColor(surface.GetValue(x, y));  // 0x00BBGGRR
    out[0] = BYTE(color);
    out[1] = BYTE(color >> 8);
    out[2] = BYTE(color >> 16);
  }
}

}  // namespace

void FilterRow(const unsigned char* row, const unsigned char* prev, std::size_t n, std::size_t bpp,
               unsigned char* out, unsigned char* scratch) {
  // Candidates in libpng's order (none, sub, up, average, Paeth); a later
  // one wins only with a smaller sum.
  unsigned char* sub = scratch;
  unsigned char* up = scratch + n;
  unsigned char* average = scratch + 2 * n;
  unsigned char* paeth = scratch + 3 * n;
  std::uint64_t sums[5] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    const unsigned char x = row[i];
    sub[i] = static_cast<unsigned char>(x - a);
    up[i] = static_cast<unsigned char>(x - b);
    average[i] = static_cast<unsigned char>(x - ((a + b) >> 1));
    paeth[i] = static_cast<unsigned char>(x - Paeth(a, b, c));
    sums[0] += Weight(x);
    sums[1] += Weight(sub[i]);
    sums[2] += Weight(up[i]);
    sums[3] += Weight(average[i]);
    sums[4] += Weight(paeth[i]);
  }
  int best = 0;
  for (int f = 1; f < 5; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  const unsigned char* chosen[5] = {row, sub, up, average, paeth};
  out[0] = static_cast<unsigned char>(best);
  std::memcpy(out + 1, chosen[best], n);
}

bool EncodePng(const KaSurface& surface, ByteSink& sink, KaImageError* error, const KaPngSettings& settings) {
  const bool words = surface.Format() == KaSurface::RGB_32 || surface.Format() == KaSurface::RGB_32_NO_MASKS;
  const int channels = words && settings.Alpha ? 4 : 3;
  const std::uint64_t width = std::uint64_t(surface.Width()), height = std::uint64_t(surface.Height());
  const std::uint64_t rowBytes = width * std::uint64_t(channels);
  const std::uint64_t filteredSize = (rowBytes + 1) * height;
  const auto outOfMemory = [error] {
    if (error) error->Set(KaImageError::TOO_LARGE, "out of memory for the encoded file");
    return false;
  };
  if (filteredSize > SIZE_MAX / 2) return outOfMemory();
  const int level = settings.Compression < 0 ? 0 : settings.Compression > 9 ? 9 : settings.Compression;

  // Every row filtered, then all of them compressed at once.
  auto* filtered = static_cast<unsigned char*>(std::malloc(std::size_t(filteredSize)));
  auto* lines = static_cast<unsigned char*>(std::calloc(6, std::size_t(rowBytes)));
  if (!filtered || !lines) {
    std::free(filtered);
    std::free(lines);
    return outOfMemory();
  }
  unsigned char* prev = lines;
  unsigned char* cur = lines + rowBytes;
  unsigned char* scratch = lines + 2 * rowBytes;
  for (int y = 0; y < surface.Height(); ++y) {
    unsigned char* out = filtered + std::size_t(y) * (rowBytes + 1);
    SurfaceRow(surface, y, words, channels, cur);
    if (level == 0) {
      // Stored data gains nothing from a filter.
      out[0] = 0;
      std::memcpy(out + 1, cur, std::size_t(rowBytes));
    } else {
      FilterRow(cur, prev, std::size_t(rowBytes), std::size_t(channels), out, scratch);
    }
    unsigned char* t = prev;
    prev = cur;
    cur = t;
  }
  std::free(lines);

  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  const std::size_t bound = compressor ? libdeflate_zlib_compress_bound(compressor, std::size_t(filteredSize)) : 0;
  auto* compressed = compressor ? static_cast<unsigned char*>(std::malloc(bound)) : nullptr;
  const std::size_t size =
      compressed ? libdeflate_zlib_compress(compressor, filtered, std::size_t(filteredSize), compressed, bound) : 0;
  libdeflate_free_compressor(compressor);
  std::free(filtered);
  if (size == 0) {
    std::free(compressed);
    return outOfMemory();
  }

  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  sink.Write(kSignature, 8);
  unsigned char header[13];
  PutBE32(header, std::uint32_t(width));
  PutBE32(header + 4, std::uint32_t(height));
  header[8] = 8;                         // bits a sample
  header[9] = channels == 4 ? 6 : 2;     // RGBA or RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
  WriteChunk(sink, "IHDR", header, sizeof header);
  // One IDAT chunk unless the data passes a chunk's 2^31 - 1 bytes.
  constexpr std::size_t kChunkMost = std::size_t(1) << 30;
  for (std::size_t at = 0; at < size; at += kChunkMost) {
    WriteChunk(sink, "IDAT", compressed + at, size - at < kChunkMost ? size - at : kChunkMost);
  }
  WriteChunk(sink, "IEND", nullptr, 0);
  std::free(compressed);
  if (sink.Failed()) {
    if (error) {
      char detail[200];
      std::snprintf(detail, sizeof detail, "the data cannot be written%s%s", sink.Reason() ? ": " : "",
                    sink.Reason() ? std::strerror(sink.Reason()) : "");
      error->Set(KaImageError::CANNOT_WRITE, detail);
    }
    return false;
  }
  return true;
}

}  // namespace kafx::detail
