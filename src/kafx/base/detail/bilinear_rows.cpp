#include "kafx/base/detail/bilinear_rows.h"

#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {
namespace {

// Pixel k of the run (0: its first).
template <int kBytes>
inline void BlendOne(const BilinearRun& run, std::size_t k) {
  const BYTE* p = run.source + (run.base + std::ptrdiff_t(run.offsets[run.begin + k]));
  const std::uint32_t w = BilinearWeightsOf(run.weights, run.begin + k);
  const std::uint32_t ax = w & 255u, ay = w >> 8;
  StorePixel<kBytes>(run.target + k * kBytes,
                BlendBytes(LoadPixel<kBytes>(p), LoadPixel<kBytes>(p + kBytes), LoadPixel<kBytes>(p + run.pitch),
                           LoadPixel<kBytes>(p + run.pitch + kBytes), ax, ay));
}

template <int kBytes>
void BlendRunBytes(const BilinearRun& run) {
  for (std::size_t k = 0; k < run.count; ++k) {
    if (run.offsets[run.begin + k] < kBilinearMarks) BlendOne<kBytes>(run, k);
  }
}

template <int kBytes>
void BlendRunPlainBytes(const BilinearRun& run) {
  for (std::size_t k = 0; k < run.count; ++k) {
    const std::uint32_t offset = run.offsets[run.begin + k];
    if (offset >= kBilinearMarks) continue;
    const BYTE* p = run.source + (run.base + std::ptrdiff_t(offset));
    const std::uint32_t both = BilinearWeightsOf(run.weights, run.begin + k);
    const std::uint32_t ax = both & 255u, ay = both >> 8;
    const std::uint32_t w[4] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay};
    const BYTE* c[4] = {p, p + kBytes, p + run.pitch, p + run.pitch + kBytes};
    BYTE* to = run.target + k * kBytes;
    for (int b = 0; b < kBytes; ++b) {
      std::uint32_t sum = 32768;
      for (int n = 0; n < 4; ++n) sum += w[n] * c[n][b];
      to[b] = BYTE(sum >> 16);
    }
  }
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

#define KAFX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The top or bottom pairs (c0, c1) of pixels a, b (low lane) and c, d (high
// lane), 8 bytes each, their bytes interleaved c0.0 c1.0 c0.1 c1.1 ...
KAFX_AVX2 __m256i Pairs(const BYTE* a, const BYTE* b, const BYTE* c, const BYTE* d, __m256i interleave) {
  const __m128i low = _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))), reinterpret_cast<const double*>(b)));
  const __m128i high = _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c))), reinterpret_cast<const double*>(d)));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), interleave);
}

// Four pixels p0..p3 (addresses of their top-left neighbours) blended, as
// 16-bit fields: p0 p1 in the low lane, p2 p3 in the high one. wx, wy: per
// pixel (256 - a) | a << 16 for its four lanes, p0 | p2 and p1 | p3.
KAFX_AVX2 __m256i BlendFour(const BYTE* const* p, std::ptrdiff_t pitch, __m256i wx02, __m256i wx13, __m256i wy02,
                            __m256i wy13, __m256i interleave) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = Pairs(p[0], p[1], p[2], p[3], interleave);
  const __m256i bottom = Pairs(p[0] + pitch, p[1] + pitch, p[2] + pitch, p[3] + pitch, interleave);
  // Across: (256 - ax) c0 + ax c1 per field, at most 65280, in 32-bit lanes
  // (blue green red alpha of p0 | of p2, and of p1 | of p3).
  const __m256i t02 = _mm256_madd_epi16(_mm256_unpacklo_epi8(top, zero), wx02);
  const __m256i t13 = _mm256_madd_epi16(_mm256_unpackhi_epi8(top, zero), wx13);
  const __m256i b02 = _mm256_madd_epi16(_mm256_unpacklo_epi8(bottom, zero), wx02);
  const __m256i b13 = _mm256_madd_epi16(_mm256_unpackhi_epi8(bottom, zero), wx13);
  // Down: top | bottom << 16, each less 32768 so that it is a signed 16-bit
  // value (the xor), then (256 - ay) top + ay bottom in one madd; the
  // 32768 * 256 taken off comes back with the rounding half.
  const __m256i flip = _mm256_set1_epi32(int(0x80008000u));
  const __m256i back = _mm256_set1_epi32(32768 * 256 + 32768);
  const __m256i v02 = _mm256_madd_epi16(_mm256_xor_si256(_mm256_or_si256(t02, _mm256_slli_epi32(b02, 16)), flip), wy02);
  const __m256i v13 = _mm256_madd_epi16(_mm256_xor_si256(_mm256_or_si256(t13, _mm256_slli_epi32(b13, 16)), flip), wy13);
  const __m256i r02 = _mm256_srli_epi32(_mm256_add_epi32(v02, back), 16);
  const __m256i r13 = _mm256_srli_epi32(_mm256_add_epi32(v13, back), 16);
  return _mm256_packus_epi32(r02, r13);  // p0 p1 | p2 p3
}

}  // namespace

// Aligned to a cache line: where code added elsewhere in the library moved
// it to 16 bytes past one, the smooth bend at 1920 x 1080 ran 14 % slower.
__attribute__((target("avx2"), aligned(64))) void BlendRun32Avx2(const BilinearRun& run) {
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                              3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i marks = _mm256_set1_epi32(int(kBilinearMarks));
  const __m256i byteMask = _mm256_set1_epi32(255), full = _mm256_set1_epi32(256);
  const __m256i pick02 = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), pick13 = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  const __m256i pick46 = _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6), pick57 = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  const std::uint32_t* offsets = run.offsets + run.begin;
  std::size_t k = 0;
  // One pixel first where the run begins on the second of a weight word, so
  // that each group's weights are four whole words.
  if ((run.begin & 1) && run.count > 0) {
    if (offsets[0] < kBilinearMarks) BlendOne<4>(run, 0);
    k = 1;
  }
  for (; k + 8 <= run.count; k += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + k));
    // A mark is an offset of at least kBilinearMarks (unsigned).
    const __m256i marked = _mm256_cmpeq_epi32(_mm256_max_epu32(at, marks), at);
    if (!_mm256_testz_si256(marked, marked)) {
      for (std::size_t m = k; m < k + 8; ++m) {
        if (offsets[m] < kBilinearMarks) BlendOne<4>(run, m);
      }
      continue;
    }
    const __m256i w = _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.weights + ((run.begin + k) >> 1))));
    const __m256i ax = _mm256_and_si256(w, byteMask), ay = _mm256_srli_epi32(w, 8);
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(full, ax), _mm256_slli_epi32(ax, 16));
    const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(full, ay), _mm256_slli_epi32(ay, 16));
    const BYTE* p[8];
    for (int m = 0; m < 8; ++m) p[m] = run.source + (run.base + std::ptrdiff_t(offsets[k + std::size_t(m)]));
    const __m256i first =
        BlendFour(p, run.pitch, _mm256_permutevar8x32_epi32(wx, pick02), _mm256_permutevar8x32_epi32(wx, pick13),
                  _mm256_permutevar8x32_epi32(wy, pick02), _mm256_permutevar8x32_epi32(wy, pick13), interleave);
    const __m256i second =
        BlendFour(p + 4, run.pitch, _mm256_permutevar8x32_epi32(wx, pick46), _mm256_permutevar8x32_epi32(wx, pick57),
                  _mm256_permutevar8x32_epi32(wy, pick46), _mm256_permutevar8x32_epi32(wy, pick57), interleave);
    // p0 p1 p4 p5 | p2 p3 p6 p7, as bytes, back in order.
    const __m256i pixels = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.target + k * 4), pixels);
  }
  for (; k < run.count; ++k) {
    if (offsets[k] < kBilinearMarks) BlendOne<4>(run, k);
  }
}
#undef KAFX_AVX2
#endif

void BlendRun32(const BilinearRun& run) { BlendRunBytes<4>(run); }

void BlendRun(const BilinearRun& run, int bytes) {
  if (bytes == 3) return BlendRunBytes<3>(run);
  ActiveKernels().blend_run32(run);
}

void BlendRunPlain(const BilinearRun& run, int bytes) {
  if (bytes == 3) return BlendRunPlainBytes<3>(run);
  BlendRunPlainBytes<4>(run);
}

}  // namespace kafx::detail
