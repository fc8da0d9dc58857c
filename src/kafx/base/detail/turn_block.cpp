#include "kafx/base/detail/turn_block.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {
namespace {

// 16 x 16 tiles: a tile reads 16 source lines, which stay in the first-level
// cache across its rows even where pitches are powers of two.
constexpr int kTile = 16;

// One pixel, masked where it is a 16- or 32-bit word.
inline void CopyPixel(int bytes, std::uint8_t *out, const std::uint8_t *in, std::uint32_t mask) {
  if (bytes == 4) {
    std::uint32_t v;
    std::memcpy(&v, in, 4);
    v &= mask;
    std::memcpy(out, &v, 4);
  } else if (bytes == 2) {
    std::uint16_t v;
    std::memcpy(&v, in, 2);
    v = static_cast<std::uint16_t>(v & mask);
    std::memcpy(out, &v, 2);
  } else {
    std::memcpy(out, in, std::size_t(bytes));
  }
}

template <int kBytes>
void CopyRows(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
              std::ptrdiff_t pitch, int x0, int x1, int y0, int y1, std::uint32_t mask) {
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t *in = from + std::ptrdiff_t(y) * down + std::ptrdiff_t(x0) * across;
    std::uint8_t *out = to + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x0) * kBytes;
    for (int x = x0; x < x1; ++x, in += across, out += kBytes) CopyPixel(kBytes, out, in, mask);
  }
}

template <int kBytes>
void TurnTiles(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
               std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  for (int x0 = 0; x0 < width; x0 += kTile) {
    const int x1 = std::min(width, x0 + kTile);
    for (int y0 = 0; y0 < height; y0 += kTile) {
      CopyRows<kBytes>(from, across, down, to, pitch, x0, x1, y0, std::min(height, y0 + kTile), mask);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight source rows of eight words in, eight target rows out: row k of the
// source part becomes column k of the target part.
__attribute__((target("avx2"))) void Transpose8(__m256i r[8]) {
  const __m256i a0 = _mm256_unpacklo_epi32(r[0], r[1]), a1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i a2 = _mm256_unpacklo_epi32(r[2], r[3]), a3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i a4 = _mm256_unpacklo_epi32(r[4], r[5]), a5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i a6 = _mm256_unpacklo_epi32(r[6], r[7]), a7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
  r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
  r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
  r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
  r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
  r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
  r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
  r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
  r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// The whole eight-by-eight parts of 16 x 16 tiles; the rest pixel by pixel.
// down is +4 or -4: a target row reads eight words of a source row forwards
// or backwards.
__attribute__((target("avx2"))) void TurnWordsAvx2(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down,
                                                   std::uint8_t *to, std::ptrdiff_t pitch, int width, int height,
                                                   std::uint32_t mask) {
  const int fullWidth = width & ~7, fullHeight = height & ~7;
  const bool backwards = down < 0;
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i kept = _mm256_set1_epi32(int(mask));
  for (int x0 = 0; x0 < fullWidth; x0 += kTile) {
    const int x1 = std::min(fullWidth, x0 + kTile);
    for (int y0 = 0; y0 < fullHeight; y0 += kTile) {
      const int y1 = std::min(fullHeight, y0 + kTile);
      for (int y = y0; y < y1; y += 8) {
        for (int x = x0; x < x1; x += 8) {
          __m256i r[8];
          for (int k = 0; k < 8; ++k) {
            // Target column x + k: source words of target rows y .. y + 7.
            const std::uint8_t *in = from + std::ptrdiff_t(x + k) * across + std::ptrdiff_t(y) * down;
            if (backwards) {
              r[k] =
                  _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in - 28)), reverse);
            } else {
              r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
            }
          }
          Transpose8(r);
          std::uint8_t *out = to + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x) * 4;
          for (int m = 0; m < 8; ++m) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + m * pitch), _mm256_and_si256(r[m], kept));
          }
        }
      }
    }
  }
  // The right and bottom edges that do not fill eight words.
  CopyRows<4>(from, across, down, to, pitch, fullWidth, width, 0, height, mask);
  CopyRows<4>(from, across, down, to, pitch, 0, fullWidth, fullHeight, height, mask);
}
#endif

}  // namespace

void TurnBlockPlain(int bytes, const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                    std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      CopyPixel(bytes, to + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x) * bytes,
                from + std::ptrdiff_t(x) * across + std::ptrdiff_t(y) * down, mask);
    }
  }
}

void TurnBlock(int bytes, const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
               std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  if (width <= 0 || height <= 0) return;
  switch (bytes) {
    case 1:
      TurnTiles<1>(from, across, down, to, pitch, width, height, mask);
      return;
    case 2:
      TurnTiles<2>(from, across, down, to, pitch, width, height, mask);
      return;
    case 3:
      TurnTiles<3>(from, across, down, to, pitch, width, height, mask);
      return;
    case 4:
#if defined(__x86_64__) && defined(__GNUC__)
      static const bool avx2 = __builtin_cpu_supports("avx2");
      if (avx2 && (down == 4 || down == -4)) {
        TurnWordsAvx2(from, across, down, to, pitch, width, height, mask);
        return;
      }
#endif
      TurnTiles<4>(from, across, down, to, pitch, width, height, mask);
      return;
    default:
      TurnBlockPlain(bytes, from, across, down, to, pitch, width, height, mask);
      return;
  }
}

}  // namespace kafx::detail
