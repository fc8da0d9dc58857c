#include "kafx/base/detail/crowd_rows.h"

#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {

namespace {

// Per 16-bit half: 0 <= q - corner <= extent, unsigned.
inline bool Holds(std::uint32_t corner, std::uint32_t extent, std::uint32_t q) {
  return ((q & 0xFFFF) - (corner & 0xFFFF)) <= (extent & 0xFFFF) && ((q >> 16) - (corner >> 16)) <= (extent >> 16);
}

}  // namespace

int CrowdRun32(const CrowdRun& run, int& stepped) {
  int held = 0;
  stepped = 0;
  for (int k = 0; k < run.count; ++k) {
    const std::uint32_t p = run.points[k];
    const std::uint32_t q = p == kCrowdNone ? run.own + std::uint32_t(k) : p;
    std::uint8_t* const to = run.target + std::size_t(k) * 4;
    int n = 0;
    while (n < run.neighbours && !Holds(run.corners[n], run.extents[n], q)) ++n;
    if (n == run.neighbours) {
      if (p != kCrowdNone) {
        std::memcpy(to, run.source + std::ptrdiff_t(p >> 16) * run.pitch + std::ptrdiff_t(p & 0xFFFF) * 4, 4);
      }
      continue;
    }
    const CrowdStep& s = run.steps[n];
    std::uint32_t e = kCrowdNone;
    if (s.points) {
      const std::ptrdiff_t x = std::ptrdiff_t(q & 0xFFFF) - s.dx, y = std::ptrdiff_t(q >> 16) - s.dy;
      e = s.points[y * std::ptrdiff_t(s.width) + x];
    }
    if (e == kCrowdNone || Holds(s.spanCorner, s.spanExtent, e)) {
      run.held[held++] = std::uint32_t(k) | std::uint32_t(n) << 16;
      continue;
    }
    ++stepped;
    const std::ptrdiff_t x = std::ptrdiff_t(e & 0xFFFF) + s.dx, y = std::ptrdiff_t(e >> 16) + s.dy;
    std::memcpy(to, run.source + y * run.pitch + x * 4, 4);
  }
  return held;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,popcnt"))) int CrowdRun32Avx2(const CrowdRun& run, int& stepped) {
  if (!run.narrow) return CrowdRun32(run, stepped);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i pitch = _mm256_set1_epi32(int(run.pitch));
  const int* const source = reinterpret_cast<const int*>(run.source);
  int held = 0, through = 0;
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
    hit = _mm256_and_si256(hit, in);
    // The lanes painted, and each one's source relative to the buffer's
    // pixel (0, 0), as x and y.
    __m256i put = _mm256_andnot_si256(_mm256_or_si256(hit, none), in);
    __m256i sx = _mm256_and_si256(p, low), sy = _mm256_srli_epi32(p, 16);
    __m256i back = _mm256_setzero_si256();
    if (!_mm256_testz_si256(hit, hit)) {
      const __m256i qx = _mm256_and_si256(q, low), qy = _mm256_srli_epi32(q, 16);
      // Few neighbours: the branches here follow the layout, not the cells.
      for (int n = 0; n < run.neighbours; ++n) {
        const __m256i mine = _mm256_and_si256(hit, _mm256_cmpeq_epi32(first, _mm256_set1_epi32(n << 16)));
        if (_mm256_testz_si256(mine, mine)) continue;
        const CrowdStep& s = run.steps[n];
        if (!s.points) {
          back = _mm256_or_si256(back, mine);
          continue;
        }
        const __m256i dx = _mm256_set1_epi32(s.dx), dy = _mm256_set1_epi32(s.dy);
        const __m256i cell = _mm256_add_epi32(
            _mm256_mullo_epi32(_mm256_sub_epi32(qy, dy), _mm256_set1_epi32(int(s.width))), _mm256_sub_epi32(qx, dx));
        const __m256i e = _mm256_mask_i32gather_epi32(ones, reinterpret_cast<const int*>(s.points), cell, mine, 4);
        const __m256i d = _mm256_sub_epi16(e, _mm256_set1_epi32(int(s.spanCorner)));
        const __m256i spanned =
            _mm256_cmpeq_epi32(_mm256_cmpeq_epi16(_mm256_min_epu16(d, _mm256_set1_epi32(int(s.spanExtent))), d), ones);
        const __m256i again = _mm256_and_si256(mine, _mm256_or_si256(_mm256_cmpeq_epi32(e, ones), spanned));
        const __m256i done = _mm256_andnot_si256(again, mine);
        back = _mm256_or_si256(back, again);
        put = _mm256_or_si256(put, done);
        sx = _mm256_blendv_epi8(sx, _mm256_add_epi32(_mm256_and_si256(e, low), dx), done);
        sy = _mm256_blendv_epi8(sy, _mm256_add_epi32(_mm256_srli_epi32(e, 16), dy), done);
      }
      through += __builtin_popcount(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(back, hit)))));
    }
    // Every source lies in the source, so its offset from the buffer's
    // pixel (0, 0) fits 31 bits (narrow).
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(sy, pitch), _mm256_slli_epi32(sx, 2));
    const __m256i pixels = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), source, at, put, 1);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(run.target + std::size_t(k) * 4), put, pixels);
    unsigned bits = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(back)));
    if (bits) {
      alignas(32) std::uint32_t named[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(named), first);
      while (bits) {
        const int m = __builtin_ctz(bits);
        run.held[held++] = std::uint32_t(k + m) | named[m];
        bits &= bits - 1;
      }
    }
  }
  stepped = through;
  return held;
}
#endif

int PaintCrowdRun(const CrowdRun& run, int& stepped) { return ActiveKernels().crowd_run32(run, stepped); }

}  // namespace kafx::detail
