#include "kafx/base/detail/light_words.h"

#include <algorithm>
#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

#define KAFX_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Constants {
  __m256i zero, one, blueRed, green, sumWeights, ones16, blueOfCell, redOfCell, interleave, levels;
  __m256 widen, perHundred;
};

KAFX_AVX2 Constants MakeConstants(int level) {
  Constants k;
  k.zero = _mm256_setzero_si256();
  k.one = _mm256_set1_epi32(1);
  k.blueRed = _mm256_set1_epi32(0x00FF00FF);
  k.green = _mm256_set1_epi32(0x0000FF00);
  k.sumWeights = _mm256_set1_epi32(0x00010101);  // blue, green, red; not x
  k.ones16 = _mm256_set1_epi16(1);
  // From a cell's 0x00BBGGRR (its top byte ignored): blue | 0 and 0 | red
  // as 16-bit halves of each lane.
  k.blueOfCell = _mm256_setr_epi8(2, -128, -128, -128, 6, -128, -128, -128, 10, -128, -128, -128, 14, -128, -128, -128,
                                  2, -128, -128, -128, 6, -128, -128, -128, 10, -128, -128, -128, 14, -128, -128, -128);
  k.redOfCell = _mm256_setr_epi8(-128, -128, 0, -128, -128, -128, 4, -128, -128, -128, 8, -128, -128, -128, 12, -128,
                                 -128, -128, 0, -128, -128, -128, 4, -128, -128, -128, 8, -128, -128, -128, 12, -128);
  // Per 128-bit lane, bytes b0..b3 g0..g3 r0..r3 (four pixels) to
  // b0 g0 r0 0 b1 g1 r1 0 ...
  k.interleave = _mm256_setr_epi8(0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128,  //
                                  0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128);
  k.levels = _mm256_set1_epi32(level);
  k.widen = _mm256_set1_ps(kWiden);
  k.perHundred = _mm256_set1_ps(kPerHundred);
  return k;
}

// kWiden / s for eight words (QuotientModel), and 0 where the half sum is 0:
// LightColor leaves such a pixel unchanged, and no division by zero is made
// (an application may run with floating-point traps enabled).
KAFX_AVX2 __m256 PerHalfSum(const std::uint32_t* words, const Constants& k) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
  // blue + green | red, then the sum in 32 bits.
  const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(v, k.sumWeights), k.ones16);
  const __m256i s = _mm256_srli_epi32(sum, 1);
  const __m256 quotient = _mm256_div_ps(k.widen, _mm256_cvtepi32_ps(_mm256_max_epi32(s, k.one)));
  return _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(s, k.zero)), quotient);
}

template <bool kDimmed>
KAFX_AVX2 __m256i Quotient(__m256i product, __m256 perHalfSum, const Constants& k) {
  __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(product), perHalfSum));
  if (kDimmed) q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(q, k.levels)), k.perHundred));
  return q;
}

// Eight words v under lights c (cells with the negative ones taken as 0,
// which light nothing), with their PerHalfSum: the words to store.
template <bool kDimmed>
KAFX_AVX2 __m256i LitGroup(__m256i v, __m256i c, __m256 perHalfSum, const Constants& k) {
  // The words' blue | red, each in a 16-bit half of a lane, times the
  // cell's blue | 0 and 0 | red: the products in 32 bits; green as the high
  // half of (green << 8) * (green << 8).
  const __m256i blueRed = _mm256_and_si256(v, k.blueRed);
  const __m256i pb = _mm256_madd_epi16(blueRed, _mm256_shuffle_epi8(c, k.blueOfCell));
  const __m256i pr = _mm256_madd_epi16(blueRed, _mm256_shuffle_epi8(c, k.redOfCell));
  const __m256i pg = _mm256_mulhi_epu16(_mm256_and_si256(v, k.green), _mm256_and_si256(c, k.green));
  const __m256i qb = Quotient<kDimmed>(pb, perHalfSum, k);
  const __m256i qg = Quotient<kDimmed>(pg, perHalfSum, k);
  const __m256i qr = Quotient<kDimmed>(pr, perHalfSum, k);
  // Quotients (0 to 765) saturated to bytes, then added with saturation;
  // words under no light get quotients of 0 and come out as they went in.
  const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(qb, qg), _mm256_packs_epi32(qr, k.zero));
  // The top byte (alpha) gets a quotient of 0 from the interleave, so every
  // word keeps it, changed or not.
  return _mm256_adds_epu8(v, _mm256_shuffle_epi8(packed, k.interleave));
}

KAFX_AVX2 __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KAFX_AVX2 void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Words are lit in runs of kRun: the reciprocals of a run first, then its
// groups two at a time. A division's latency (about 11 cycles) on each
// group's path kept only two or three groups in flight; with the
// reciprocals ahead the same work ran about 1.3 times as fast.
constexpr int kRun = 64;

template <bool kDimmed>
KAFX_AVX2 void LightRun(std::uint32_t* words, const int* cells, int groups, const Constants& k) {
  __m256 perHalfSum[kRun / 8];
  for (int g = 0; g < groups; ++g) perHalfSum[g] = PerHalfSum(words + 8 * g, k);
  int g = 0;
  for (; g + 2 <= groups; g += 2) {
    std::uint32_t* w = words + 8 * g;
    const int* c = cells + 8 * g;
    // -1: outside the light; 0: no light falls there.
    const __m256i c0 = _mm256_max_epi32(Load(c), k.zero), c1 = _mm256_max_epi32(Load(c + 8), k.zero);
    const __m256i any = _mm256_or_si256(c0, c1);
    if (_mm256_testz_si256(any, any)) continue;
    const __m256i v0 = Load(w), v1 = Load(w + 8);
    const __m256i lit0 = LitGroup<kDimmed>(v0, c0, perHalfSum[g], k);
    const __m256i lit1 = LitGroup<kDimmed>(v1, c1, perHalfSum[g + 1], k);
    Store(w, lit0);
    Store(w + 8, lit1);
  }
  if (g < groups) {
    std::uint32_t* w = words + 8 * g;
    const __m256i c = _mm256_max_epi32(Load(cells + 8 * g), k.zero);
    if (!_mm256_testz_si256(c, c)) Store(w, LitGroup<kDimmed>(Load(w), c, perHalfSum[g], k));
  }
}

template <bool kDimmed>
__attribute__((target("avx2"))) void LightRowsAvx2(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells,
                                                   std::ptrdiff_t cellPitch, int width, int height, int level) {
  const Constants k = MakeConstants(level);
  const int whole = width & ~7, tail = width - whole;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    if (y + 1 < height) {
      // The next row's words and cells, a cache line at a time, while this
      // row is lit: eight 128 x 128 bulbs on 1024 x 768 and 1920 x 1080 ran
      // about 1.15 times as fast (two rows ahead: a little slower).
      const char* nextWords = reinterpret_cast<const char*>(words + (y + 1) * wordPitch);
      const char* nextCells = reinterpret_cast<const char*>(cells + (y + 1) * cellPitch);
      for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(width) * 4; b += 64) {
        _mm_prefetch(nextWords + b, _MM_HINT_T0);
        _mm_prefetch(nextCells + b, _MM_HINT_T0);
      }
    }
    for (int x = 0; x < whole; x += kRun) LightRun<kDimmed>(row + x, rowCells + x, std::min(kRun, whole - x) / 8, k);
    if (tail == 0) continue;
    // The last few words as a group of eight, padded with cells of 0 (which
    // light nothing) in a copy, so nothing past the row is touched.
    std::uint32_t group[8] = {};
    int groupCells[8] = {};
    std::memcpy(group, row + whole, std::size_t(tail) * 4);
    std::memcpy(groupCells, rowCells + whole, std::size_t(tail) * sizeof(int));
    LightRun<kDimmed>(group, groupCells, 1, k);
    std::memcpy(row + whole, group, std::size_t(tail) * 4);
  }
}
#undef KAFX_AVX2
// The same groups sixteen words wide. Every step is the eight-word path's,
// lane for lane (the byte and word shuffles, packs and saturating adds work
// within 128-bit lanes in both), so the quotients are QuotientModel's; the
// tail of a row is loaded and stored under a mask instead of through a copy.
// On a processor that runs 512-bit operations at full width, eight bulbs of
// radius 120 on 1920 x 1080 were lit at ~6000 Mpixel/s against ~3500 eight
// words at a time.
#define KAFX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline
// GCC 12's own AVX-512 headers start conversions from an undefined register
// and warn about it where they are inlined (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct Constants512 {
  __m512i zero, one, blueRed, green, sumWeights, ones16, blueOfCell, redOfCell, interleave, levels;
  __m512 widen, perHundred;
};

KAFX_AVX512 __m512i Lanes(__m128i lane) { return _mm512_broadcast_i32x4(lane); }

KAFX_AVX512 Constants512 MakeConstants512(int level) {
  Constants512 k;
  k.zero = _mm512_setzero_si512();
  k.one = _mm512_set1_epi32(1);
  k.blueRed = _mm512_set1_epi32(0x00FF00FF);
  k.green = _mm512_set1_epi32(0x0000FF00);
  k.sumWeights = _mm512_set1_epi32(0x00010101);  // blue, green, red; not x
  k.ones16 = _mm512_set1_epi16(1);
  // As MakeConstants: a cell's blue | 0 and 0 | red, and the interleave of
  // four pixels' quotient bytes, in every 128-bit lane.
  k.blueOfCell = Lanes(_mm_setr_epi8(2, -128, -128, -128, 6, -128, -128, -128, 10, -128, -128, -128, 14, -128, -128,
                                     -128));
  k.redOfCell = Lanes(_mm_setr_epi8(-128, -128, 0, -128, -128, -128, 4, -128, -128, -128, 8, -128, -128, -128, 12,
                                    -128));
  k.interleave = Lanes(_mm_setr_epi8(0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128));
  k.levels = _mm512_set1_epi32(level);
  k.widen = _mm512_set1_ps(kWiden);
  k.perHundred = _mm512_set1_ps(kPerHundred);
  return k;
}

// As PerHalfSum: kWiden / s, 0 where s is 0, no division by zero.
KAFX_AVX512 __m512 PerHalfSum512(__m512i v, const Constants512& k) {
  const __m512i sum = _mm512_madd_epi16(_mm512_maddubs_epi16(v, k.sumWeights), k.ones16);
  const __m512i s = _mm512_srli_epi32(sum, 1);
  const __mmask16 some = _mm512_test_epi32_mask(s, s);
  return _mm512_maskz_div_ps(some, k.widen, _mm512_cvtepi32_ps(_mm512_max_epi32(s, k.one)));
}

template <bool kDimmed>
KAFX_AVX512 __m512i Quotient512(__m512i product, __m512 perHalfSum, const Constants512& k) {
  __m512i q = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(product), perHalfSum));
  if (kDimmed) q = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_mullo_epi32(q, k.levels)), k.perHundred));
  return q;
}

// As LitGroup, sixteen words.
template <bool kDimmed>
KAFX_AVX512 __m512i LitGroup512(__m512i v, __m512i c, __m512 perHalfSum, const Constants512& k) {
  const __m512i blueRed = _mm512_and_si512(v, k.blueRed);
  const __m512i pb = _mm512_madd_epi16(blueRed, _mm512_shuffle_epi8(c, k.blueOfCell));
  const __m512i pr = _mm512_madd_epi16(blueRed, _mm512_shuffle_epi8(c, k.redOfCell));
  const __m512i pg = _mm512_mulhi_epu16(_mm512_and_si512(v, k.green), _mm512_and_si512(c, k.green));
  const __m512i qb = Quotient512<kDimmed>(pb, perHalfSum, k);
  const __m512i qg = Quotient512<kDimmed>(pg, perHalfSum, k);
  const __m512i qr = Quotient512<kDimmed>(pr, perHalfSum, k);
  const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(qb, qg), _mm512_packs_epi32(qr, k.zero));
  return _mm512_adds_epu8(v, _mm512_shuffle_epi8(packed, k.interleave));
}

// Words are lit in runs of kRun512, the reciprocals of a run first, as the
// eight-word path does.
constexpr int kRun512 = 128;

// count words (at most kRun512) at words under cells; the last group may be
// partial, and only its count words are read or written.
template <bool kDimmed>
KAFX_AVX512 void LightRun512(std::uint32_t* words, const int* cells, int count, const Constants512& k) {
  __m512 perHalfSum[kRun512 / 16];
  __m512i v[kRun512 / 16];
  const int groups = (count + 15) / 16;
  const __mmask16 last = __mmask16(0xFFFFu >> (16 * groups - count));
  for (int g = 0; g < groups; ++g) {
    const __mmask16 m = g + 1 < groups ? __mmask16(0xFFFF) : last;
    v[g] = _mm512_maskz_loadu_epi32(m, words + 16 * g);
    perHalfSum[g] = PerHalfSum512(v[g], k);
  }
  for (int g = 0; g < groups; ++g) {
    const __mmask16 m = g + 1 < groups ? __mmask16(0xFFFF) : last;
    // -1: outside the light; 0: no light falls there; padding lanes: 0.
    const __m512i c = _mm512_max_epi32(_mm512_maskz_loadu_epi32(m, cells + 16 * g), k.zero);
    if (_mm512_test_epi32_mask(c, c) == 0) continue;
    _mm512_mask_storeu_epi32(words + 16 * g, m, LitGroup512<kDimmed>(v[g], c, perHalfSum[g], k));
  }
}

template <bool kDimmed>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void LightRowsAvx512(std::uint32_t* words,
                                                                         std::ptrdiff_t wordPitch, const int* cells,
                                                                         std::ptrdiff_t cellPitch, int width,
                                                                         int height, int level) {
  const Constants512 k = MakeConstants512(level);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    if (y + 1 < height) {
      // The next row's words and cells, as the eight-word path asks for them.
      const char* nextWords = reinterpret_cast<const char*>(words + (y + 1) * wordPitch);
      const char* nextCells = reinterpret_cast<const char*>(cells + (y + 1) * cellPitch);
      for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(width) * 4; b += 64) {
        _mm_prefetch(nextWords + b, _MM_HINT_T0);
        _mm_prefetch(nextCells + b, _MM_HINT_T0);
      }
    }
    for (int x = 0; x < width; x += kRun512) LightRun512<kDimmed>(row + x, rowCells + x, std::min(kRun512, width - x), k);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef KAFX_AVX512
}  // namespace

void LightRows32Avx2(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                     int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRowsAvx2<false>(words, wordPitch, cells, cellPitch, width, height, level);
  if (level >= 0 && level <= 100) return LightRowsAvx2<true>(words, wordPitch, cells, cellPitch, width, height, level);
  LightRows32Plain(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows32Avx512(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRowsAvx512<false>(words, wordPitch, cells, cellPitch, width, height, level);
  if (level >= 0 && level <= 100) {
    return LightRowsAvx512<true>(words, wordPitch, cells, cellPitch, width, height, level);
  }
  LightRows32Plain(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}
#endif

void LightWords32Plain(std::uint32_t* words, const int* cells, int n, bool dimmed, int level) {
  for (int i = 0; i < n; ++i) {
    const int cell = cells[i];
    if (cell <= 0) continue;  // -1: outside the light; 0: no light falls there
    const std::uint32_t v = words[i];
    // The surface's 0xAARRGGBB as the formula's 0x00BBGGRR, and back; the
    // top byte (alpha) stays as it was.
    const std::uint32_t color = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    const std::uint32_t lit = LitColor(color, cell, dimmed, level);
    if (lit != color) words[i] = (v & 0xFF000000) | ((lit & 0xFF) << 16) | (lit & 0xFF00) | ((lit >> 16) & 0xFF);
  }
}

void LightRows32Plain(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                      int width, int height, bool dimmed, int level) {
  for (int y = 0; y < height; ++y) LightWords32Plain(words + y * wordPitch, cells + y * cellPitch, width, dimmed, level);
}

void LightRows32(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                 int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  ActiveKernels().light_rows32(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

}  // namespace kafx::detail
