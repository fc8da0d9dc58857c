#include "kafx/paint/detail/light_words.h"

#include "kafx/lighting/buffered_lighting_effect.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Answers how many words it lit: whole groups of eight.
__attribute__((target("avx2"))) int LightWords32Avx2(std::uint32_t* words, const int* cells, int n, bool dimmed,
                                                     int level) {
  const __m256i bytes = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1), top = _mm256_set1_epi32(255);
  const __m256 widen = _mm256_set1_ps(kWiden);
  const __m256 perHundred = _mm256_set1_ps(kPerHundred);
  const __m256i levels = _mm256_set1_epi32(level);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i));
    // Surface order: blue | green << 8 | red << 16; the cell is colour order.
    const __m256i pb = _mm256_and_si256(v, bytes);
    const __m256i pg = _mm256_and_si256(_mm256_srli_epi32(v, 8), bytes);
    const __m256i pr = _mm256_and_si256(_mm256_srli_epi32(v, 16), bytes);
    const __m256i lr = _mm256_and_si256(c, bytes);
    const __m256i lg = _mm256_and_si256(_mm256_srli_epi32(c, 8), bytes);
    const __m256i lb = _mm256_and_si256(_mm256_srli_epi32(c, 16), bytes);
    const __m256i s = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(pb, pg), pr), 1);
    const __m256i active = _mm256_andnot_si256(_mm256_cmpeq_epi32(s, zero), _mm256_cmpgt_epi32(c, zero));
    if (_mm256_testz_si256(active, active)) continue;
    // 1 / s, widened a little: see QuotientModel.
    const __m256 perHalfSum = _mm256_mul_ps(
        _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(_mm256_max_epi32(s, one))), widen);
    __m256i lit = zero;
    const __m256i pixel[3] = {pb, pg, pr}, light[3] = {lb, lg, lr};
    for (int k = 0; k < 3; ++k) {
      // Bytes in the low halves of the lanes: a 16-bit product (at most
      // 255 * 255) is the whole product.
      const __m256 product = _mm256_cvtepi32_ps(_mm256_mullo_epi16(light[k], pixel[k]));
      __m256i add = _mm256_cvttps_epi32(_mm256_mul_ps(product, perHalfSum));
      if (dimmed) {
        add = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(add, levels)), perHundred));
      }
      const __m256i channel = _mm256_min_epi32(_mm256_add_epi32(pixel[k], add), top);
      lit = _mm256_or_si256(lit, _mm256_slli_epi32(channel, 8 * k));
    }
    const __m256i same = _mm256_cmpeq_epi32(lit, _mm256_and_si256(v, _mm256_set1_epi32(0xFFFFFF)));
    const __m256i changed = _mm256_andnot_si256(same, active);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), _mm256_blendv_epi8(v, lit, changed));
  }
  return i;
}
#endif

}  // namespace

void LightWords32Plain(std::uint32_t* words, const int* cells, int n, bool dimmed, int level) {
  for (int i = 0; i < n; ++i) {
    const int cell = cells[i];
    if (cell <= 0) continue;  // -1: outside the light; 0: no light falls there
    const std::uint32_t v = words[i];
    // The surface's 0x00RRGGBB as the formula's 0x00BBGGRR, and back.
    const DWORD color = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    const DWORD lit = KaBufferedLightingEffect::LightColor(color, cell, dimmed, level);
    if (lit != color) words[i] = ((lit & 0xFF) << 16) | (lit & 0xFF00) | ((lit >> 16) & 0xFF);
  }
}

void LightWords32(std::uint32_t* words, const int* cells, int n, bool dimmed, int level) {
  int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && (!dimmed || (level >= 0 && level <= 100))) done = LightWords32Avx2(words, cells, n, dimmed, level);
#endif
  LightWords32Plain(words + done, cells + done, n - done, dimmed, level);
}

}  // namespace kafx::detail
