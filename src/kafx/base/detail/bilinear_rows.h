#pragma once

// The smooth route's interior blend over a run of target pixels: each pixel
// whose four neighbours all lie inside what may be read is the bilinear blend
// of them with every weight counted (detail/smooth_route.h has the rule):
//   field = ((256 - ax)(256 - ay) c00 + ax (256 - ay) c10 + (256 - ax) ay c01
//            + ax ay c11 + 32768) >> 16.
// A run names its pixels by the byte offset of their top-left neighbour and
// their weights; an offset of kBilinearMarks or more is a mark, a pixel the
// kernel leaves alone (kBilinearSkip: nothing to paint; the others: one the
// caller paints by the general rule, the rest of the word free for the
// caller, a kept table's step to the next such pixel of its row). The
// offsets and weights are those of a table or a row, the run its pixels
// begin .. begin + count - 1.
//
// BlendRun takes 32-bit pixels through the kernel table (kernels.h):
// BlendRun32Avx2 there, BlendRun32 (two bytes a lane in SSE2, BlendBytes)
// in the plain table; 24-bit pixels through BlendBytes. BlendRunPlain is
// the plain per-field sum the others are checked against.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kafx/platform/surface.h"

namespace kafx::detail {

// A pixel of 2, 3 or 4 bytes as the low bytes of a word (little-endian:
// byte k is bits 8k .. 8k + 7), and back.
template <int kBytes>
inline std::uint32_t LoadPixel(const BYTE* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, kBytes);
  return v;
}

template <int kBytes>
inline void StorePixel(BYTE* p, std::uint32_t v) {
  std::memcpy(p, &v, kBytes);
}

// Offsets below this are pixels to blend.
constexpr std::uint32_t kBilinearMarks = 0x80000000;
constexpr std::uint32_t kBilinearSkip = 0xFFFFFFFF;
constexpr std::uint32_t kBilinearGeneral = 0xFFFFFFFE;

// A pixel's weights: ax | ay << 8, each in 0 .. 255 (1/256 pixel), two
// pixels a word (pixel k in bits 16 (k % 2) .. 16 (k % 2) + 15).
inline std::uint32_t BilinearWeights(std::uint32_t ax, std::uint32_t ay) { return ax | ay << 8; }
inline std::uint32_t BilinearWeightsOf(const std::uint32_t* weights, std::size_t k) {
  return (weights[k >> 1] >> (16 * (k & 1))) & 0xFFFF;
}

struct BilinearRun {
  const BYTE* source;    // the source surface's first byte
  std::ptrdiff_t base;   // added to every offset
  std::ptrdiff_t pitch;  // from a top neighbour to the one below it
  const std::uint32_t* offsets;
  const std::uint32_t* weights;
  std::size_t begin, count;
  BYTE* target;  // pixel begin; count pixels, 3 or 4 bytes each
};

// bytes: 3 or 4; only the pixels' own bytes are read and written.
void BlendRun(const BilinearRun& run, int bytes);
void BlendRunPlain(const BilinearRun& run, int bytes);

// The kernel table's forms for 32-bit pixels: pixel by pixel through
// BlendBytes, and (x86-64 only) eight at a time in AVX2.
void BlendRun32(const BilinearRun& run);
void BlendRun32Avx2(const BilinearRun& run);

// The four neighbours of one pixel blended by the rule, the bytes of a 24-
// or 32-bit word: in SSE2 across each row in 16-bit lanes ((256 - ax) c0 +
// ax c1 <= 65280), then down in 32-bit ones; the same integer sums.
inline std::uint32_t BlendBytes(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                                std::uint32_t ax, std::uint32_t ay) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c00)), _mm_cvtsi32_si128(int(c10))), zero);
  const __m128i bottom =
      _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c01)), _mm_cvtsi32_si128(int(c11))), zero);
  const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - ax)), _mm_set1_epi16(short(ax)));
  __m128i t = _mm_mullo_epi16(top, wx), b = _mm_mullo_epi16(bottom, wx);
  t = _mm_add_epi16(t, _mm_srli_si128(t, 8));
  b = _mm_add_epi16(b, _mm_srli_si128(b, 8));
  const __m128i wTop = _mm_set1_epi16(short(256 - ay)), wBottom = _mm_set1_epi16(short(ay));
  const __m128i pt = _mm_unpacklo_epi16(_mm_mullo_epi16(t, wTop), _mm_mulhi_epu16(t, wTop));
  const __m128i pb = _mm_unpacklo_epi16(_mm_mullo_epi16(b, wBottom), _mm_mulhi_epu16(b, wBottom));
  const __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(pt, pb), _mm_set1_epi32(32768)), 16);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
  return std::uint32_t(_mm_cvtsi128_si32(bytes));
#else
  // Each byte in its own 32-bit lane of a 64-bit word (a lane's sum stays
  // below 2^24, so nothing carries).
  const std::uint64_t w00 = (256 - ax) * (256 - ay), w10 = ax * (256 - ay), w01 = (256 - ax) * ay, w11 = ax * ay;
  auto even = [](std::uint32_t c) { return std::uint64_t(c & 0xFF) | std::uint64_t(c & 0xFF0000) << 16; };
  auto odd = [](std::uint32_t c) { return std::uint64_t((c >> 8) & 0xFF) | std::uint64_t(c >> 24) << 32; };
  constexpr std::uint64_t kHalf = 0x0000800000008000ull;
  const std::uint64_t a = even(c00) * w00 + even(c10) * w10 + even(c01) * w01 + even(c11) * w11 + kHalf;
  const std::uint64_t b = odd(c00) * w00 + odd(c10) * w10 + odd(c01) * w01 + odd(c11) * w11 + kHalf;
  return std::uint32_t((a >> 16) & 0xFF) | std::uint32_t((b >> 16) & 0xFF) << 8 |
         std::uint32_t((a >> 48) & 0xFF) << 16 | std::uint32_t((b >> 48) & 0xFF) << 24;
#endif
}

}  // namespace kafx::detail
