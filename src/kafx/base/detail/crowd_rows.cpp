#include "kafx/base/detail/crowd_rows.h"

#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {

namespace {

inline const std::uint8_t* SourceOf(const CrowdRun& run, std::uint32_t point) {
  return run.source + std::ptrdiff_t(point >> 16) * run.pitch + std::ptrdiff_t(point & 0xFFFF) * 4;
}

}  // namespace

int CrowdRun32(const CrowdRun& run) {
  int held = 0;
  for (int k = 0; k < run.count; ++k) {
    const std::uint32_t p = run.points[k];
    const std::uint32_t q = p == kCrowdNone ? run.own + std::uint32_t(k) : p;
    int n = 0;
    for (; n < run.neighbours; ++n) {
      // Per 16-bit half: 0 <= q - corner <= extent, unsigned.
      const std::uint32_t c = run.corners[n], e = run.extents[n];
      if (((q & 0xFFFF) - (c & 0xFFFF)) <= (e & 0xFFFF) && ((q >> 16) - (c >> 16)) <= (e >> 16)) break;
    }
    if (n < run.neighbours) {
      run.held[held++] = std::uint32_t(k) | std::uint32_t(n) << 16;
    } else if (p != kCrowdNone) {
      std::memcpy(run.target + std::size_t(k) * 4, SourceOf(run, p), 4);
    }
  }
  return held;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) int CrowdRun32Avx2(const CrowdRun& run) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i ones = _mm256_set1_epi32(-1);
  int held = 0;
  for (int k = 0; k < run.count; k += 8) {
    // The tail's lanes beyond the run are neither read nor written.
    const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(run.count - k), lanes);
    const __m256i p = _mm256_maskload_epi32(reinterpret_cast<const int*>(run.points + k), in);
    const __m256i none = _mm256_cmpeq_epi32(p, ones);
    const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(int(run.own + std::uint32_t(k))), lanes);
    const __m256i q = _mm256_blendv_epi8(p, own, none);
    __m256i hit = _mm256_setzero_si256(), first = _mm256_setzero_si256();
    // Last rectangle first, so that the first holding a cell is the one named.
    for (int n = run.neighbours; n-- > 0;) {
      // x | y, each 0 <= q - corner <= extent unsigned; a cell is held when
      // both halves are.
      const __m256i d = _mm256_sub_epi16(q, _mm256_set1_epi32(int(run.corners[n])));
      const __m256i inside =
          _mm256_cmpeq_epi32(_mm256_cmpeq_epi16(_mm256_min_epu16(d, _mm256_set1_epi32(int(run.extents[n]))), d), ones);
      hit = _mm256_or_si256(hit, inside);
      first = _mm256_blendv_epi8(first, _mm256_set1_epi32(n << 16), inside);
    }
    alignas(32) std::uint32_t named[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(named), first);
    hit = _mm256_and_si256(hit, in);
    // The free cells copied one by one: as fast as a gather and a masked
    // store here, and no limit on the offsets.
    unsigned put = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(_mm256_or_si256(hit, none), in))));
    const std::uint32_t* points = run.points + k;
    std::uint8_t* to = run.target + std::size_t(k) * 4;
    if (put == 0xFF) {
      for (int m = 0; m < 8; ++m) std::memcpy(to + m * 4, SourceOf(run, points[m]), 4);
    } else {
      while (put) {
        const int m = __builtin_ctz(put);
        std::memcpy(to + m * 4, SourceOf(run, points[m]), 4);
        put &= put - 1;
      }
    }
    unsigned bits = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
    while (bits) {
      const int m = __builtin_ctz(bits);
      run.held[held++] = std::uint32_t(k + m) | named[m];
      bits &= bits - 1;
    }
  }
  return held;
}
#endif

int PaintCrowdRun(const CrowdRun& run) { return ActiveKernels().crowd_run32(run); }

}  // namespace kafx::detail
