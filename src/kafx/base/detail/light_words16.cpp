#include "kafx/base/detail/light_words16.h"

#include <algorithm>
#include <cstring>

#include "kafx/base/detail/kernels.h"
#include "kafx/base/detail/light_words.h"
#include "kafx/base/detail/pixel_codecs.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {
namespace {

template <class Codec>
void LightWordsPlain(std::uint16_t* words, const int* cells, int n, bool dimmed, int level) {
  const Codec codec;
  for (int i = 0; i < n; ++i) {
    const int cell = cells[i];
    if (cell <= 0) continue;  // -1: outside the light; 0: no light falls there
    const DWORD color = codec.ToColor(words[i]);
    const DWORD lit = LitColor(color, cell, dimmed, level);
    if (lit != color) words[i] = std::uint16_t(codec.FromColor(lit));
  }
}

template <class Codec>
void LightRowsPlain(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                    int width, int height, bool dimmed, int level) {
  for (int y = 0; y < height; ++y) {
    LightWordsPlain<Codec>(words + y * wordPitch, cells + y * cellPitch, width, dimmed, level);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KAFX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Sixteen words are lit in "pack order": their 64-bit quarters 0, 2, 1, 3,
// that is words 0-3, 8-11 | 4-7, 12-15. In that order the low four 16-bit
// values of each lane widen (unpacklo) to words 0-7 in 32 bits, where their
// cells c0 lie, and the high four (unpackhi) to words 8-15, those of c1;
// 32-bit values pack back (packus) without crossing lanes, and the cells'
// bytes come into it with 64-bit unpacks.
constexpr int kPackOrder = 0xD8;

struct Constants {
  __m256i zero, one16, max8, cellRedGreen, cellBlue, levels;
  __m256 widen, perHundred;
};

KAFX_AVX2 Constants MakeConstants(int level) {
  Constants k;
  k.zero = _mm256_setzero_si256();
  k.one16 = _mm256_set1_epi16(1);
  k.max8 = _mm256_set1_epi16(255);
  // From four cells 0x00BBGGRR of a 128-bit lane: their red bytes as four
  // 16-bit values, then their green ones; and their blue ones.
  k.cellRedGreen = _mm256_setr_epi8(0, -128, 4, -128, 8, -128, 12, -128, 1, -128, 5, -128, 9, -128, 13, -128,  //
                                    0, -128, 4, -128, 8, -128, 12, -128, 1, -128, 5, -128, 9, -128, 13, -128);
  k.cellBlue = _mm256_setr_epi8(2, -128, 6, -128, 10, -128, 14, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                2, -128, 6, -128, 10, -128, 14, -128, -128, -128, -128, -128, -128, -128, -128, -128);
  k.levels = _mm256_set1_epi32(level);  // level | 0 as 16-bit halves (levels 0 to 100 here)
  k.widen = _mm256_set1_ps(kWiden);
  k.perHundred = _mm256_set1_ps(kPerHundred);
  return k;
}

// The widened 8-bit channels of sixteen words, in 16-bit lanes, as the
// codecs' ToColor gives them, and their sum. A channel of 5 bits c at bit
// position b widens to (c << 3) | (c >> 2) = (33 * c) >> 2, which is the
// high half of (c << b) * (33 << (14 - b)); a 6-bit one to (65 * c) >> 4,
// the high half of (c << b) * (65 << (12 - b)). The blue channel is
// shifted to the top first, leaving no other bits.
struct Channels {
  __m256i red, green, blue, sum;
};

KAFX_AVX2 __m256i Widen(__m256i atTop, int factor) { return _mm256_mulhi_epu16(atTop, _mm256_set1_epi16(std::int16_t(factor))); }
KAFX_AVX2 Channels WithSum(__m256i red, __m256i green, __m256i blue) {
  return {red, green, blue, _mm256_add_epi16(_mm256_add_epi16(red, green), blue)};
}

struct Format565 {
  static constexpr bool kTopBit = false;
  KAFX_AVX2 static Channels Unpack(__m256i w) {
    return WithSum(Widen(_mm256_and_si256(w, _mm256_set1_epi16(std::int16_t(0xF800))), 33 << 3),
                   Widen(_mm256_and_si256(w, _mm256_set1_epi16(0x07E0)), 65 << 7),
                   Widen(_mm256_slli_epi16(w, 11), 33 << 3));
  }
  // rrrrrggg gggbbbbb from the channels' top bits (FromColor).
  KAFX_AVX2 static __m256i Pack(__m256i r, __m256i g, __m256i b) {
    const __m256i red = _mm256_and_si256(_mm256_slli_epi16(r, 8), _mm256_set1_epi16(std::int16_t(0xF800)));
    const __m256i green = _mm256_and_si256(_mm256_slli_epi16(g, 3), _mm256_set1_epi16(0x07E0));
    return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi16(b, 3));
  }
};

struct Format555 {
  static constexpr bool kTopBit = true;
  // The top bit is masked off with the other channels.
  KAFX_AVX2 static Channels Unpack(__m256i w) {
    return WithSum(Widen(_mm256_and_si256(w, _mm256_set1_epi16(0x7C00)), 33 << 4),
                   Widen(_mm256_and_si256(w, _mm256_set1_epi16(0x03E0)), 33 << 9),
                   Widen(_mm256_slli_epi16(w, 11), 33 << 3));
  }
  // 0rrrrrgg gggbbbbb (FromColor writes the top bit as 0).
  KAFX_AVX2 static __m256i Pack(__m256i r, __m256i g, __m256i b) {
    const __m256i red = _mm256_and_si256(_mm256_slli_epi16(r, 7), _mm256_set1_epi16(0x7C00));
    const __m256i green = _mm256_and_si256(_mm256_slli_epi16(g, 2), _mm256_set1_epi16(0x03E0));
    return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi16(b, 3));
  }
};

// floor(product / s) through QuotientModel (and, dimmed, floor(q * level /
// 100) through kPerHundred) for sixteen 16-bit products in pack order, with
// the reciprocals of words 0-7 (low) and 8-15 (high).
template <bool kDimmed>
KAFX_AVX2 __m256i Quotients(__m256i product, __m256 perLow, __m256 perHigh, const Constants& k) {
  __m256i low = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(product, k.zero)), perLow));
  __m256i high = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(product, k.zero)), perHigh));
  if (kDimmed) {
    // q (at most 765) | 0 times level | 0: q * level in 32 bits.
    low = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(low, k.levels)), k.perHundred));
    high = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(high, k.levels)), k.perHundred));
  }
  // Both at most 765: back into 16 bits, in pack order.
  return _mm256_packus_epi32(low, high);
}

// The reciprocals kWiden / s of sixteen words' half sums s = (R + G + B) / 2
// (QuotientModel), for words 0-7 (low) and 8-15 (high).
// Only a black word has s = 0 (a widened channel that is not 0 is at least
// 4), and its products are 0, so a reciprocal of 1 leaves it unchanged and
// no division by zero is made.
struct Reciprocals {
  __m256 low, high;
};

KAFX_AVX2 Reciprocals PerHalfSum(const Channels& p, const Constants& k) {
  const __m256i s = _mm256_max_epu16(_mm256_srli_epi16(p.sum, 1), k.one16);
  return {_mm256_div_ps(k.widen, _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(s, k.zero))),
          _mm256_div_ps(k.widen, _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(s, k.zero)))};
}

// Sixteen words w (pack order), their channels p and reciprocals under
// their cells c0 (words 0-7) and c1 (8-15), negative cells already taken as
// 0: the words to store.
template <class Format, bool kDimmed>
KAFX_AVX2 __m256i LitGroup(__m256i w, const Channels& p, const Reciprocals& per, __m256i c0, __m256i c1,
                           const Constants& k) {
  // The cells' light bytes in pack order: each lane's four cells of c0,
  // then its four of c1.
  const __m256i rg0 = _mm256_shuffle_epi8(c0, k.cellRedGreen), rg1 = _mm256_shuffle_epi8(c1, k.cellRedGreen);
  const __m256i lightRed = _mm256_unpacklo_epi64(rg0, rg1), lightGreen = _mm256_unpackhi_epi64(rg0, rg1);
  const __m256i lightBlue = _mm256_unpacklo_epi64(_mm256_shuffle_epi8(c0, k.cellBlue), _mm256_shuffle_epi8(c1, k.cellBlue));
  // Channel times light, exact in 16 bits; the quotients (0 to 765) added
  // and held to 255. Words under no light get quotients of 0.
  const __m256i qr = Quotients<kDimmed>(_mm256_mullo_epi16(p.red, lightRed), per.low, per.high, k);
  const __m256i qg = Quotients<kDimmed>(_mm256_mullo_epi16(p.green, lightGreen), per.low, per.high, k);
  const __m256i qb = Quotients<kDimmed>(_mm256_mullo_epi16(p.blue, lightBlue), per.low, per.high, k);
  const __m256i red = _mm256_min_epu16(_mm256_add_epi16(p.red, qr), k.max8);
  const __m256i green = _mm256_min_epu16(_mm256_add_epi16(p.green, qg), k.max8);
  const __m256i blue = _mm256_min_epu16(_mm256_add_epi16(p.blue, qb), k.max8);
  const __m256i packed = Format::Pack(red, green, blue);
  // A word whose colour stays packs back to itself, but for 5-5-5's top
  // bit: an unchanged word keeps it. No channel shrinks here (levels 0 to
  // 100), so the colour stays exactly where the channels' sum does.
  if (!Format::kTopBit) return packed;
  const __m256i same = _mm256_cmpeq_epi16(_mm256_add_epi16(_mm256_add_epi16(red, green), blue), p.sum);
  return _mm256_blendv_epi8(packed, w, same);
}

KAFX_AVX2 __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KAFX_AVX2 void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Words are lit in runs of up to kRun, the reciprocals of a run's lit
// groups first, then its groups, so that no group waits on its divisions.
// Eight bulbs of radius 120 at 1920 x 1080: runs of 64 ran 1.1 times as fast
// as no runs, dimmed (1.03 undimmed); runs of 128 1.07 times as fast again,
// and of 256 no faster.
constexpr int kRun = 128;

// groups groups of sixteen words at words under the cells at cells, in
// place.
template <class Format, bool kDimmed>
KAFX_AVX2 void LightRun(std::uint16_t* words, const int* cells, int groups, const Constants& k) {
  __m256i w[kRun / 16], c0[kRun / 16], c1[kRun / 16];
  Channels p[kRun / 16];
  Reciprocals per[kRun / 16];
  bool lit[kRun / 16];
  for (int g = 0; g < groups; ++g) {
    // -1: outside the light; 0: no light falls there.
    c0[g] = _mm256_max_epi32(Load(cells + 16 * g), k.zero);
    c1[g] = _mm256_max_epi32(Load(cells + 16 * g + 8), k.zero);
    const __m256i any = _mm256_or_si256(c0[g], c1[g]);
    lit[g] = !_mm256_testz_si256(any, any);
    if (!lit[g]) continue;
    w[g] = _mm256_permute4x64_epi64(Load(words + 16 * g), kPackOrder);
    p[g] = Format::Unpack(w[g]);
    per[g] = PerHalfSum(p[g], k);
  }
  for (int g = 0; g < groups; ++g) {
    if (!lit[g]) continue;
    const __m256i v = LitGroup<Format, kDimmed>(w[g], p[g], per[g], c0[g], c1[g], k);
    // The same exchange of quarters puts them back.
    Store(words + 16 * g, _mm256_permute4x64_epi64(v, kPackOrder));
  }
}

template <class Format, bool kDimmed>
__attribute__((target("avx2"))) void LightRowsAvx2(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells,
                                                   std::ptrdiff_t cellPitch, int width, int height, int level) {
  const Constants k = MakeConstants(level);
  const int whole = width & ~15, tail = width - whole;
  for (int y = 0; y < height; ++y) {
    std::uint16_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    if (y + 1 < height) {
      // The next row's words and cells, a cache line at a time, while this
      // row is lit (as the 32-bit rows do).
      const char* nextWords = reinterpret_cast<const char*>(words + (y + 1) * wordPitch);
      const char* nextCells = reinterpret_cast<const char*>(cells + (y + 1) * cellPitch);
      for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(width) * 2; b += 64) _mm_prefetch(nextWords + b, _MM_HINT_T0);
      for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(width) * 4; b += 64) _mm_prefetch(nextCells + b, _MM_HINT_T0);
    }
    for (int x = 0; x < whole; x += kRun) {
      LightRun<Format, kDimmed>(row + x, rowCells + x, std::min(kRun, whole - x) / 16, k);
    }
    if (tail == 0) continue;
    // The last few words as a group of sixteen, padded with cells of 0
    // (which light nothing) in a copy, so nothing past the row is touched.
    std::uint16_t group[16] = {};
    int groupCells[16] = {};
    std::memcpy(group, row + whole, std::size_t(tail) * 2);
    std::memcpy(groupCells, rowCells + whole, std::size_t(tail) * sizeof(int));
    LightRun<Format, kDimmed>(group, groupCells, 1, k);
    std::memcpy(row + whole, group, std::size_t(tail) * 2);
  }
}
#undef KAFX_AVX2

// Any dimmer: levels the sixteen-word path does not take go to the
// reference.
template <class Codec, class Format>
void LightRowsAnyLevelAvx2(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                           int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRowsAvx2<Format, false>(words, wordPitch, cells, cellPitch, width, height, level);
  if (level >= 0 && level <= 100) {
    return LightRowsAvx2<Format, true>(words, wordPitch, cells, cellPitch, width, height, level);
  }
  LightRowsPlain<Codec>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

// The same steps thirty-two words at a time, lane for lane: in every
// 128-bit lane the sixteen-word path's shuffles, unpacks and packs, so the
// quotients are QuotientModel's again. The pack order spreads the words'
// 64-bit quarters 0, 4, 1, 5, 2, 6, 3, 7 over the lanes, so that the low
// halves widen to words 0-15 (the cells of c0) and the high halves to words
// 16-31 (c1). A row's tail is loaded and stored under a mask.
#define KAFX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline
// GCC 12's own AVX-512 headers start conversions from an undefined register
// and warn about it where they are inlined (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct Constants512 {
  __m512i zero, one16, max8, cellRedGreen, cellBlue, levels, toPackOrder, fromPackOrder;
  __m512 widen, perHundred;
};

KAFX_AVX512 __m512i Lanes(__m128i lane) { return _mm512_broadcast_i32x4(lane); }

KAFX_AVX512 Constants512 MakeConstants512(int level) {
  Constants512 k;
  k.zero = _mm512_setzero_si512();
  k.one16 = _mm512_set1_epi16(1);
  k.max8 = _mm512_set1_epi16(255);
  // As MakeConstants, in every 128-bit lane.
  k.cellRedGreen = Lanes(_mm_setr_epi8(0, -128, 4, -128, 8, -128, 12, -128, 1, -128, 5, -128, 9, -128, 13, -128));
  k.cellBlue = Lanes(_mm_setr_epi8(2, -128, 6, -128, 10, -128, 14, -128, -128, -128, -128, -128, -128, -128, -128,
                                   -128));
  k.levels = _mm512_set1_epi32(level);  // level | 0 as 16-bit halves (levels 0 to 100 here)
  k.toPackOrder = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
  k.fromPackOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  k.widen = _mm512_set1_ps(kWiden);
  k.perHundred = _mm512_set1_ps(kPerHundred);
  return k;
}

// As Channels and Widen: the widened channels in 16-bit lanes.
struct Channels512 {
  __m512i red, green, blue, sum;
};

KAFX_AVX512 __m512i Widen512(__m512i atTop, int factor) {
  return _mm512_mulhi_epu16(atTop, _mm512_set1_epi16(std::int16_t(factor)));
}
KAFX_AVX512 Channels512 WithSum512(__m512i red, __m512i green, __m512i blue) {
  return {red, green, blue, _mm512_add_epi16(_mm512_add_epi16(red, green), blue)};
}

struct Format565x512 {
  static constexpr bool kTopBit = false;
  KAFX_AVX512 static Channels512 Unpack(__m512i w) {
    return WithSum512(Widen512(_mm512_and_si512(w, _mm512_set1_epi16(std::int16_t(0xF800))), 33 << 3),
                      Widen512(_mm512_and_si512(w, _mm512_set1_epi16(0x07E0)), 65 << 7),
                      Widen512(_mm512_slli_epi16(w, 11), 33 << 3));
  }
  KAFX_AVX512 static __m512i Pack(__m512i r, __m512i g, __m512i b) {
    const __m512i red = _mm512_and_si512(_mm512_slli_epi16(r, 8), _mm512_set1_epi16(std::int16_t(0xF800)));
    const __m512i green = _mm512_and_si512(_mm512_slli_epi16(g, 3), _mm512_set1_epi16(0x07E0));
    return _mm512_or_si512(_mm512_or_si512(red, green), _mm512_srli_epi16(b, 3));
  }
};

struct Format555x512 {
  static constexpr bool kTopBit = true;
  KAFX_AVX512 static Channels512 Unpack(__m512i w) {
    return WithSum512(Widen512(_mm512_and_si512(w, _mm512_set1_epi16(0x7C00)), 33 << 4),
                      Widen512(_mm512_and_si512(w, _mm512_set1_epi16(0x03E0)), 33 << 9),
                      Widen512(_mm512_slli_epi16(w, 11), 33 << 3));
  }
  KAFX_AVX512 static __m512i Pack(__m512i r, __m512i g, __m512i b) {
    const __m512i red = _mm512_and_si512(_mm512_slli_epi16(r, 7), _mm512_set1_epi16(0x7C00));
    const __m512i green = _mm512_and_si512(_mm512_slli_epi16(g, 2), _mm512_set1_epi16(0x03E0));
    return _mm512_or_si512(_mm512_or_si512(red, green), _mm512_srli_epi16(b, 3));
  }
};

// As Quotients, for thirty-two products in pack order.
template <bool kDimmed>
KAFX_AVX512 __m512i Quotients512(__m512i product, __m512 perLow, __m512 perHigh, const Constants512& k) {
  __m512i low =
      _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_unpacklo_epi16(product, k.zero)), perLow));
  __m512i high =
      _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_unpackhi_epi16(product, k.zero)), perHigh));
  if (kDimmed) {
    low = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_madd_epi16(low, k.levels)), k.perHundred));
    high = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_madd_epi16(high, k.levels)), k.perHundred));
  }
  return _mm512_packus_epi32(low, high);
}

// As PerHalfSum: words 0-15 (low) and 16-31 (high).
struct Reciprocals512 {
  __m512 low, high;
};

KAFX_AVX512 Reciprocals512 PerHalfSum512(const Channels512& p, const Constants512& k) {
  const __m512i s = _mm512_max_epu16(_mm512_srli_epi16(p.sum, 1), k.one16);
  return {_mm512_div_ps(k.widen, _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(s, k.zero))),
          _mm512_div_ps(k.widen, _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(s, k.zero)))};
}

// As LitGroup, thirty-two words.
template <class Format, bool kDimmed>
KAFX_AVX512 __m512i LitGroup512(__m512i w, const Channels512& p, const Reciprocals512& per, __m512i c0, __m512i c1,
                                const Constants512& k) {
  const __m512i rg0 = _mm512_shuffle_epi8(c0, k.cellRedGreen), rg1 = _mm512_shuffle_epi8(c1, k.cellRedGreen);
  const __m512i lightRed = _mm512_unpacklo_epi64(rg0, rg1), lightGreen = _mm512_unpackhi_epi64(rg0, rg1);
  const __m512i lightBlue =
      _mm512_unpacklo_epi64(_mm512_shuffle_epi8(c0, k.cellBlue), _mm512_shuffle_epi8(c1, k.cellBlue));
  const __m512i qr = Quotients512<kDimmed>(_mm512_mullo_epi16(p.red, lightRed), per.low, per.high, k);
  const __m512i qg = Quotients512<kDimmed>(_mm512_mullo_epi16(p.green, lightGreen), per.low, per.high, k);
  const __m512i qb = Quotients512<kDimmed>(_mm512_mullo_epi16(p.blue, lightBlue), per.low, per.high, k);
  const __m512i red = _mm512_min_epu16(_mm512_add_epi16(p.red, qr), k.max8);
  const __m512i green = _mm512_min_epu16(_mm512_add_epi16(p.green, qg), k.max8);
  const __m512i blue = _mm512_min_epu16(_mm512_add_epi16(p.blue, qb), k.max8);
  const __m512i packed = Format::Pack(red, green, blue);
  if (!Format::kTopBit) return packed;
  const __mmask32 same = _mm512_cmpeq_epi16_mask(_mm512_add_epi16(_mm512_add_epi16(red, green), blue), p.sum);
  return _mm512_mask_blend_epi16(same, packed, w);
}

// Words are lit in runs of kRun512, the reciprocals of a run's lit groups
// first, as the sixteen-word path does.
constexpr int kRun512 = 128;

// count words (at most kRun512) at words under cells; only those count
// words and cells are read or written.
template <class Format, bool kDimmed>
KAFX_AVX512 void LightRun512(std::uint16_t* words, const int* cells, int count, const Constants512& k) {
  __m512i w[kRun512 / 32], c0[kRun512 / 32], c1[kRun512 / 32];
  __mmask32 masks[kRun512 / 32];
  Channels512 p[kRun512 / 32];
  Reciprocals512 per[kRun512 / 32];
  bool lit[kRun512 / 32];
  const int groups = (count + 31) / 32;
  for (int g = 0; g < groups; ++g) {
    const int n = std::min(32, count - 32 * g);
    masks[g] = __mmask32(0xFFFFFFFFu >> (32 - n));
    const __mmask16 first = __mmask16(masks[g]), second = __mmask16(masks[g] >> 16);
    // -1: outside the light; 0: no light falls there; lanes past count: 0.
    c0[g] = _mm512_max_epi32(_mm512_maskz_loadu_epi32(first, cells + 32 * g), k.zero);
    c1[g] = _mm512_max_epi32(_mm512_maskz_loadu_epi32(second, cells + 32 * g + 16), k.zero);
    lit[g] = _mm512_test_epi32_mask(_mm512_or_si512(c0[g], c1[g]), _mm512_or_si512(c0[g], c1[g])) != 0;
    if (!lit[g]) continue;
    w[g] = _mm512_permutexvar_epi64(k.toPackOrder, _mm512_maskz_loadu_epi16(masks[g], words + 32 * g));
    p[g] = Format::Unpack(w[g]);
    per[g] = PerHalfSum512(p[g], k);
  }
  for (int g = 0; g < groups; ++g) {
    if (!lit[g]) continue;
    const __m512i v = LitGroup512<Format, kDimmed>(w[g], p[g], per[g], c0[g], c1[g], k);
    _mm512_mask_storeu_epi16(words + 32 * g, masks[g], _mm512_permutexvar_epi64(k.fromPackOrder, v));
  }
}

template <class Format, bool kDimmed>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void LightRowsAvx512(std::uint16_t* words,
                                                                         std::ptrdiff_t wordPitch, const int* cells,
                                                                         std::ptrdiff_t cellPitch, int width,
                                                                         int height, int level) {
  const Constants512 k = MakeConstants512(level);
  for (int y = 0; y < height; ++y) {
    std::uint16_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    if (y + 1 < height) {
      // The next row's words and cells, as the sixteen-word path asks for them.
      const char* nextWords = reinterpret_cast<const char*>(words + (y + 1) * wordPitch);
      const char* nextCells = reinterpret_cast<const char*>(cells + (y + 1) * cellPitch);
      for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(width) * 2; b += 64) _mm_prefetch(nextWords + b, _MM_HINT_T0);
      for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(width) * 4; b += 64) _mm_prefetch(nextCells + b, _MM_HINT_T0);
    }
    for (int x = 0; x < width; x += kRun512) {
      LightRun512<Format, kDimmed>(row + x, rowCells + x, std::min(kRun512, width - x), k);
    }
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef KAFX_AVX512

template <class Codec, class Format>
void LightRowsAnyLevelAvx512(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells,
                             std::ptrdiff_t cellPitch, int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRowsAvx512<Format, false>(words, wordPitch, cells, cellPitch, width, height, level);
  if (level >= 0 && level <= 100) {
    return LightRowsAvx512<Format, true>(words, wordPitch, cells, cellPitch, width, height, level);
  }
  LightRowsPlain<Codec>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}
#endif

}  // namespace

void LightWords565Plain(std::uint16_t* words, const int* cells, int n, bool dimmed, int level) {
  LightWordsPlain<Rgb565Codec>(words, cells, n, dimmed, level);
}

void LightWords555Plain(std::uint16_t* words, const int* cells, int n, bool dimmed, int level) {
  LightWordsPlain<Rgb555Codec>(words, cells, n, dimmed, level);
}

void LightRows565Plain(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level) {
  LightRowsPlain<Rgb565Codec>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows555Plain(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level) {
  LightRowsPlain<Rgb555Codec>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

#if defined(__x86_64__) && defined(__GNUC__)
void LightRows565Avx2(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                      int width, int height, bool dimmed, int level) {
  LightRowsAnyLevelAvx2<Rgb565Codec, Format565>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows555Avx2(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                      int width, int height, bool dimmed, int level) {
  LightRowsAnyLevelAvx2<Rgb555Codec, Format555>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows565Avx512(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level) {
  LightRowsAnyLevelAvx512<Rgb565Codec, Format565x512>(words, wordPitch, cells, cellPitch, width, height, dimmed,
                                                      level);
}

void LightRows555Avx512(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level) {
  LightRowsAnyLevelAvx512<Rgb555Codec, Format555x512>(words, wordPitch, cells, cellPitch, width, height, dimmed,
                                                      level);
}
#endif

void LightRows565(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                  int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  ActiveKernels().light_rows565(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows555(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                  int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  ActiveKernels().light_rows555(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

}  // namespace kafx::detail
