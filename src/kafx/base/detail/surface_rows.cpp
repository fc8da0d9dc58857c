#include "kafx/base/detail/surface_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {
namespace {

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// x / 255 rounded to nearest for x <= 255 * 255: (t + (t >> 8)) >> 8 with
// t = x + 128, which is also the high half of t * 257.
inline unsigned Div255(unsigned x) {
  const unsigned t = x + 128;
  return (t + (t >> 8)) >> 8;
}

std::uint32_t BlendOne(std::uint32_t s, std::uint32_t d, unsigned alpha) {
  const unsigned a = Div255((s >> 24) * alpha);
  std::uint32_t out = Div255(255 * a + (d >> 24) * (255 - a)) << 24;
  for (int shift = 0; shift < 24; shift += 8) out |= Div255((s >> shift & 255) * a + (d >> shift & 255) * (255 - a)) << shift;
  return out;
}

std::uint32_t Pack565(std::uint32_t p) { return (p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F); }

void StretchAcrossOne(const std::uint8_t* row, std::int32_t lower, std::int32_t upper, int a, std::int16_t* out) {
  const std::uint32_t c0 = Load32(row + std::ptrdiff_t(lower) * 4), c1 = Load32(row + std::ptrdiff_t(upper) * 4);
  for (int b = 0; b < 4; ++b) {
    out[b] = std::int16_t(int((256 - a) * (c0 >> (8 * b) & 255) + a * (c1 >> (8 * b) & 255)) - 32768);
  }
}

void StretchDownOne(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, std::uint8_t* out) {
  for (int b = 0; b < 4; ++b) out[b] = std::uint8_t((int(256 - ay) * h0[b] + int(ay) * h1[b] + 32768 * 257) >> 16);
}

}  // namespace

// ---- The plain forms: SSE2, which every x86-64 has; scalar elsewhere ----

#if defined(__SSE2__)
namespace {
inline __m128i Div255x8(__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257)); }
}  // namespace
#endif

void BlendRow32Plain(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i alphaLane = _mm_set1_epi32(int(0xFF000000));
  const __m128i callAlpha = _mm_set1_epi16(short(alpha));
  const __m128i opaqueSource = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i sa = _mm_and_si128(s, alphaLane);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;  // four transparent
    __m128i* to = reinterpret_cast<__m128i*>(dst + 4 * i);
    if (alpha == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaLane)) == 0xFFFF) {
      _mm_storeu_si128(to, s);  // four opaque
      continue;
    }
    const __m128i d = _mm_loadu_si128(to);
    auto half = [&](__m128i s16, __m128i d16) {
      // Each pixel's alpha in its four lanes; the source's alpha lane read as 255.
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
      if (alpha != 255) a = Div255x8(_mm_mullo_epi16(a, callAlpha));
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_or_si128(s16, opaqueSource), a),
                                        _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
      return Div255x8(sum);
    };
    const __m128i low = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i high = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(to, _mm_packus_epi16(low, high));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t s = Load32(src + 4 * i);
    if (s >> 24) Store32(dst + 4 * i, BlendOne(s, Load32(dst + 4 * i), alpha));
  }
}

void KeyRow32Plain(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i keys = _mm_set1_epi32(int(key)), masks = _mm_set1_epi32(int(mask));
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    __m128i* to = reinterpret_cast<__m128i*>(dst + 4 * i);
    const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(s, masks), keys);
    _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(keyed, _mm_loadu_si128(to)), _mm_andnot_si128(keyed, s)));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t s = Load32(src + 4 * i);
    if ((s & mask) != key) Store32(dst + 4 * i, s);
  }
}

void PackRow565Plain(const std::uint8_t* src, std::uint8_t* dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Each field cut from its byte, then the words sign-folded into 16 bits
  // so that the signed pack keeps them.
  const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x07E0), blue = _mm_set1_epi32(0x001F);
  auto pack = [&](__m128i p) {
    const __m128i w = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), red),
                                                _mm_and_si128(_mm_srli_epi32(p, 5), green)),
                                   _mm_and_si128(_mm_srli_epi32(p, 3), blue));
    return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_packs_epi32(pack(a), pack(b)));
  }
#endif
  for (; i < n; ++i) {
    const std::uint16_t w = std::uint16_t(Pack565(Load32(src + 4 * i)));
    std::memcpy(dst + 2 * i, &w, 2);
  }
}

void FillRow32Plain(std::uint8_t* dst, int n, std::uint32_t value) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int(value));
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 32), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 48), v);
  }
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
#endif
  for (; i < n; ++i) Store32(dst + 4 * i, value);
}

void StretchAcross32(const std::uint8_t* row, const std::int32_t* lower, const std::int32_t* upper,
                     const std::uint8_t* weight, int n, std::int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), flip = _mm_set1_epi32(32768);
  for (; i + 2 <= n; i += 2) {
    __m128i h[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i c0 = _mm_cvtsi32_si128(int(Load32(row + std::ptrdiff_t(lower[i + k]) * 4)));
      const __m128i c1 = _mm_cvtsi32_si128(int(Load32(row + std::ptrdiff_t(upper[i + k]) * 4)));
      const int a = weight[i + k];
      // bytes c0.b c1.b c0.g c1.g ... as 16-bit pairs, against (256 - a, a)
      const __m128i w = _mm_set1_epi32(a << 16 | (256 - a));
      h[k] = _mm_sub_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(c0, c1), zero), w), flip);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packs_epi32(h[0], h[1]));
  }
#endif
  for (; i < n; ++i) StretchAcrossOne(row, lower[i], upper[i], weight[i], out + 4 * i);
}

void StretchDown32Plain(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n, std::uint8_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi32(int(ay << 16 | (256 - ay)));
  const __m128i back = _mm_set1_epi32(32768 * 257);
  // pairs: one pixel's fields, each top | bottom.
  auto down = [&](__m128i pairs) { return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, w), back), 16); };
  for (; i + 4 <= n; i += 4) {
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + 4 * i + 8));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 4 * i));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + 4 * i + 8));
    const __m128i p0 = _mm_packs_epi32(down(_mm_unpacklo_epi16(t0, b0)), down(_mm_unpackhi_epi16(t0, b0)));
    const __m128i p1 = _mm_packs_epi32(down(_mm_unpacklo_epi16(t1, b1)), down(_mm_unpackhi_epi16(t1, b1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(p0, p1));
  }
#endif
  for (; i < n; ++i) StretchDownOne(h0 + 4 * i, h1 + 4 * i, ay, out + 4 * i);
}

// ---- AVX2 ----

#if defined(__x86_64__) && defined(__GNUC__)
#define KAFX_AVX2 __attribute__((target("avx2")))

namespace {
KAFX_AVX2 inline __m256i Div255x16(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

template <bool kWhole>
KAFX_AVX2 void BlendRow32Avx2Of(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  const __m256i alphaLane = _mm256_set1_epi32(int(0xFF000000));
  const __m256i callAlpha = _mm256_set1_epi16(short(alpha));
  const __m256i opaqueSource = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i sa = _mm256_and_si256(s, alphaLane);
    if (_mm256_testz_si256(sa, sa)) continue;  // eight transparent
    __m256i* to = reinterpret_cast<__m256i*>(dst + 4 * i);
    if (kWhole && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaLane)) == -1) {
      _mm256_storeu_si256(to, s);  // eight opaque
      continue;
    }
    const __m256i d = _mm256_loadu_si256(to);
    auto half = [&](__m256i s16, __m256i d16) KAFX_AVX2 {
      __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
      if (!kWhole) a = Div255x16(_mm256_mullo_epi16(a, callAlpha));
      const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_or_si256(s16, opaqueSource), a),
                                           _mm256_mullo_epi16(d16, _mm256_sub_epi16(full, a)));
      return Div255x16(sum);
    };
    const __m256i low = half(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i high = half(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(to, _mm256_packus_epi16(low, high));
  }
  // The upper halves cleared before SSE code runs again: left dirty they
  // slowed the SSE2 code after them (ours, pixman's, SDL's) 3 to 5 times.
  _mm256_zeroupper();
  BlendRow32Plain(src + 4 * i, dst + 4 * i, n - i, alpha);
}
}  // namespace

KAFX_AVX2 void BlendRow32Avx2(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha) {
  if (alpha == 255) return BlendRow32Avx2Of<true>(src, dst, n, alpha);
  BlendRow32Avx2Of<false>(src, dst, n, alpha);
}

KAFX_AVX2 void KeyRow32Avx2(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask) {
  const __m256i keys = _mm256_set1_epi32(int(key)), masks = _mm256_set1_epi32(int(mask));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    __m256i* to = reinterpret_cast<__m256i*>(dst + 4 * i);
    const __m256i keyed = _mm256_cmpeq_epi32(_mm256_and_si256(s, masks), keys);
    _mm256_storeu_si256(to, _mm256_blendv_epi8(s, _mm256_loadu_si256(to), keyed));
  }
  _mm256_zeroupper();
  KeyRow32Plain(src + 4 * i, dst + 4 * i, n - i, key, mask);
}

KAFX_AVX2 void PackRow565Avx2(const std::uint8_t* src, std::uint8_t* dst, int n) {
  const __m256i red = _mm256_set1_epi32(0xF800), green = _mm256_set1_epi32(0x07E0), blue = _mm256_set1_epi32(0x001F);
  auto pack = [&](__m256i p) KAFX_AVX2 {
    const __m256i w = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, 8), red),
                                                      _mm256_and_si256(_mm256_srli_epi32(p, 5), green)),
                                      _mm256_and_si256(_mm256_srli_epi32(p, 3), blue));
    return _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
  };
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32));
    // The pack works within 128-bit lanes: a0-3 b0-3 | a4-7 b4-7, put in order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(pack(a), pack(b)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), words);
  }
  _mm256_zeroupper();
  PackRow565Plain(src + 4 * i, dst + 2 * i, n - i);
}

KAFX_AVX2 void FillRow32Avx2(std::uint8_t* dst, int n, std::uint32_t value) {
  const __m256i v = _mm256_set1_epi32(int(value));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i + 32), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i + 64), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i + 96), v);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
  _mm256_zeroupper();
  FillRow32Plain(dst + 4 * i, n - i, value);
}

KAFX_AVX2 void StretchDown32Avx2(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n,
                                 std::uint8_t* out) {
  const __m256i w = _mm256_set1_epi32(int(ay << 16 | (256 - ay)));
  const __m256i back = _mm256_set1_epi32(32768 * 257);
  auto down = [&](__m256i pairs) KAFX_AVX2 {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, w), back), 16);
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Four pixels a register: 0 1 | 2 3, and 4 5 | 6 7.
    const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + 4 * i));
    const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + 4 * i + 16));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + 4 * i));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + 4 * i + 16));
    const __m256i p0 = _mm256_packs_epi32(down(_mm256_unpacklo_epi16(t0, b0)), down(_mm256_unpackhi_epi16(t0, b0)));
    const __m256i p1 = _mm256_packs_epi32(down(_mm256_unpacklo_epi16(t1, b1)), down(_mm256_unpackhi_epi16(t1, b1)));
    // 0 1 4 5 | 2 3 6 7 as pixels, put in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(p0, p1), 0xD8));
  }
  _mm256_zeroupper();
  StretchDown32Plain(h0 + 4 * i, h1 + 4 * i, ay, n - i, out + 4 * i);
}
#undef KAFX_AVX2
#endif

}  // namespace kafx::detail
