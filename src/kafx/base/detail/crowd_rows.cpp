#include "kafx/base/detail/crowd_rows.h"

#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {

namespace {

// Per 16-bit half: 0 <= q - corner <= extent, unsigned.
inline bool Holds(const CrowdStep& s, std::uint32_t q) {
  return ((q & 0xFFFF) - (s.corner & 0xFFFF)) <= (s.extent & 0xFFFF) && ((q >> 16) - (s.corner >> 16)) <= (s.extent >> 16);
}

inline int FirstHolding(const CrowdStep* steps, int count, std::uint32_t q) {
  int n = 0;
  while (n < count && !Holds(steps[n], q)) ++n;
  return n;
}

}  // namespace

int CrowdRun32(const CrowdRun& run, int& stepped) {
  int held = 0;
  stepped = 0;
  for (int k = 0; k < run.count; ++k) {
    const std::uint32_t p = run.points[k];
    std::uint32_t q = p == kCrowdNone ? run.own + std::uint32_t(k) : p;
    std::uint8_t* const to = run.target + std::size_t(k) * 4;
    const int n = FirstHolding(run.steps, run.neighbours, q);
    if (n == run.neighbours) {
      if (p != kCrowdNone) {
        std::memcpy(to, run.source + std::ptrdiff_t(p >> 16) * run.pitch + std::ptrdiff_t(p & 0xFFFF) * 4, 4);
      }
      continue;
    }
    // Through the neighbours, q relative to the current one's buffer, at
    // (ox, oy) from the member's.
    const CrowdStep* s = run.steps + n;
    std::ptrdiff_t ox = 0, oy = 0;
    for (int depth = 1;; ++depth) {
      std::uint32_t e = kCrowdNone;
      if (s->points && depth <= kCrowdDeepest) {
        e = s->points[(std::ptrdiff_t(q >> 16) - s->dy) * std::ptrdiff_t(s->width) + std::ptrdiff_t(q & 0xFFFF) - s->dx];
      }
      if (e == kCrowdNone) {
        run.held[held++] = std::uint32_t(k) | std::uint32_t(n) << 16;
        break;
      }
      ox += s->dx, oy += s->dy;
      const int t = FirstHolding(s->later, s->laters, e);
      if (t == s->laters) {
        ++stepped;
        std::memcpy(to, run.source + (std::ptrdiff_t(e >> 16) + oy) * run.pitch + (std::ptrdiff_t(e & 0xFFFF) + ox) * 4, 4);
        break;
      }
      s = s->later + t, q = e;
    }
  }
  return held;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The lanes of eight cells as they go through the steps.
struct Lanes {
  __m256i put, back;  // painted, handed back
  __m256i sx, sy;     // the painted ones' sources from the member's buffer's pixel (0, 0)
};

// In each lane of in, the index of the first of the steps holding q (x | y
// relative to their member's buffer), and the lanes held by one.
__attribute__((target("avx2"))) inline __m256i FirstHolding8(const CrowdStep* steps, int count, __m256i q, __m256i in,
                                                             __m256i& hit) {
  const __m256i ones = _mm256_set1_epi32(-1);
  __m256i first = _mm256_setzero_si256();
  hit = _mm256_setzero_si256();
  // Last one first, so that the first holding a cell is the one named.
  for (int n = count; n-- > 0;) {
    // x | y, each 0 <= q - corner <= extent unsigned; a cell is held when
    // both halves are.
    const __m256i d = _mm256_sub_epi16(q, _mm256_set1_epi32(int(steps[n].corner)));
    const __m256i inside =
        _mm256_cmpeq_epi32(_mm256_cmpeq_epi16(_mm256_min_epu16(d, _mm256_set1_epi32(int(steps[n].extent))), d), ones);
    hit = _mm256_or_si256(hit, inside);
    first = _mm256_blendv_epi8(first, _mm256_set1_epi32(n), inside);
  }
  hit = _mm256_and_si256(hit, in);
  return first;
}

// The lanes `mine` (held by step s, q relative to its member's buffer at
// (ox, oy) from the run's member) through s and the steps after it. The
// branches here follow the crowd's layout, a few steps per eight cells.
__attribute__((target("avx2"))) void Through(const CrowdStep& s, __m256i mine, __m256i q, int ox, int oy, int depth,
                                             Lanes& lanes) {
  if (!s.points || depth > kCrowdDeepest) {
    lanes.back = _mm256_or_si256(lanes.back, mine);
    return;
  }
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i cell = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_srli_epi32(q, 16), _mm256_set1_epi32(s.dy)),
                         _mm256_set1_epi32(int(s.width))),
      _mm256_sub_epi32(_mm256_and_si256(q, low), _mm256_set1_epi32(s.dx)));
  const __m256i e = _mm256_mask_i32gather_epi32(ones, reinterpret_cast<const int*>(s.points), cell, mine, 4);
  const __m256i none = _mm256_and_si256(mine, _mm256_cmpeq_epi32(e, ones));
  lanes.back = _mm256_or_si256(lanes.back, none);
  mine = _mm256_andnot_si256(none, mine);
  ox += s.dx, oy += s.dy;
  __m256i hit;
  const __m256i first = FirstHolding8(s.later, s.laters, e, mine, hit);
  const __m256i done = _mm256_andnot_si256(hit, mine);
  lanes.put = _mm256_or_si256(lanes.put, done);
  lanes.sx = _mm256_blendv_epi8(lanes.sx, _mm256_add_epi32(_mm256_and_si256(e, low), _mm256_set1_epi32(ox)), done);
  lanes.sy = _mm256_blendv_epi8(lanes.sy, _mm256_add_epi32(_mm256_srli_epi32(e, 16), _mm256_set1_epi32(oy)), done);
  if (_mm256_testz_si256(hit, hit)) return;
  for (int t = 0; t < s.laters; ++t) {
    const __m256i next = _mm256_and_si256(hit, _mm256_cmpeq_epi32(first, _mm256_set1_epi32(t)));
    if (!_mm256_testz_si256(next, next)) Through(s.later[t], next, e, ox, oy, depth + 1, lanes);
  }
}

}  // namespace

__attribute__((target("avx2,popcnt"))) int CrowdRun32Avx2(const CrowdRun& run, int& stepped) {
  if (!run.narrow) return CrowdRun32(run, stepped);
  const __m256i lanes8 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i pitch = _mm256_set1_epi32(int(run.pitch));
  const int* const source = reinterpret_cast<const int*>(run.source);
  int held = 0, through = 0;
  for (int k = 0; k < run.count; k += 8) {
    // The tail's lanes beyond the run are neither read nor written.
    const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(run.count - k), lanes8);
    const __m256i p = _mm256_maskload_epi32(reinterpret_cast<const int*>(run.points + k), in);
    const __m256i none = _mm256_cmpeq_epi32(p, ones);
    const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(int(run.own + std::uint32_t(k))), lanes8);
    const __m256i q = _mm256_blendv_epi8(p, own, none);
    __m256i hit;
    const __m256i first = FirstHolding8(run.steps, run.neighbours, q, in, hit);
    Lanes l{_mm256_andnot_si256(_mm256_or_si256(hit, none), in), _mm256_setzero_si256(), _mm256_and_si256(p, low),
            _mm256_srli_epi32(p, 16)};
    if (!_mm256_testz_si256(hit, hit)) {
      for (int n = 0; n < run.neighbours; ++n) {
        const __m256i mine = _mm256_and_si256(hit, _mm256_cmpeq_epi32(first, _mm256_set1_epi32(n)));
        if (!_mm256_testz_si256(mine, mine)) Through(run.steps[n], mine, q, 0, 0, 1, l);
      }
      through += __builtin_popcount(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(l.back, hit)))));
    }
    // Every source lies in the source, so its offset from the buffer's
    // pixel (0, 0) fits 31 bits (narrow).
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(l.sy, pitch), _mm256_slli_epi32(l.sx, 2));
    const __m256i pixels = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), source, at, l.put, 1);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(run.target + std::size_t(k) * 4), l.put, pixels);
    unsigned bits = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(l.back)));
    if (bits) {
      alignas(32) std::uint32_t named[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(named), first);
      while (bits) {
        const int m = __builtin_ctz(bits);
        run.held[held++] = std::uint32_t(k + m) | named[m] << 16;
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
