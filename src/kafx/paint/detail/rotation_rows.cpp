#include "kafx/paint/detail/rotation_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {

void RotationRows::Row32(int y, int x0, int x1, const CRect& bounds, const std::uint32_t* source,
                         std::ptrdiff_t pitch, std::uint32_t* row) const {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  // Gathered offsets are 32-bit: the bounds must lie within 2^31 pixels.
  const std::int64_t lastRow = std::min<std::int64_t>(bottom_, bounds.bottom);
  if (avx2 && pitch > 0 && pitch < (std::int64_t(1) << 31) && lastRow * pitch < (std::int64_t(1) << 31)) {
    x0 = Row32Avx2(y, x0, x1, bounds, source, int(pitch), row);
  }
#endif
  Row(y, x0, x1, bounds, [&](int x, int sx, int sy) { row[x] = source[sy * pitch + sx]; });
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// To float as static_cast<float> does, back to double, then
// truncate(v + copysign(0.5, v)): RoundSmall, four lanes.
__attribute__((target("avx2"))) inline __m128i RoundSmall4(__m256d v, __m256d sign, __m256d half) {
  const __m256d f = _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
  return _mm256_cvttpd_epi32(_mm256_add_pd(f, _mm256_or_pd(_mm256_and_pd(f, sign), half)));
}

}  // namespace

// Answers the first pixel it left to Row: batches whose values are not all
// small, and the last few pixels.
__attribute__((target("avx2"))) int RotationRows::Row32Avx2(int y, int x0, int x1, const CRect& bounds,
                                                             const std::uint32_t* source, int pitch,
                                                             std::uint32_t* row) const {
  const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
  const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
  const std::int64_t highX = std::min<std::int64_t>(right_, bounds.right);
  const std::int64_t highY = std::min<std::int64_t>(bottom_, bounds.bottom);
  if (highX <= lowX || highY <= lowY || lowX < 0 || lowY < 0) return x0;
  const double dy = double(std::int64_t(y) - top_) - double(axisY_);
  const double cosine = cos_, sine = sin_;
  const __m256d sign = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
  // Valid: firstX <= px < highX and firstY <= py < highY, as signed
  // comparisons (all of them lie within 0 .. 2^31).
  const __m256i firstX = _mm256_set1_epi32(int(lowX) - 1), endX = _mm256_set1_epi32(int(highX));
  const __m256i firstY = _mm256_set1_epi32(int(lowY) - 1), endY = _mm256_set1_epi32(int(highY));
  const __m256i rowPitch = _mm256_set1_epi32(pitch);
  if (!stepping_) {
    // Map's formula lane by lane: the same double operations in the same
    // order, so the same roundings. The products with dy are the same in
    // every lane and computed once.
    const double dySine = dy * sine, topDyCosine = top_ + dy * cosine;
    const __m256d vCos = _mm256_set1_pd(cosine), vSin = _mm256_set1_pd(sine);
    const __m256d vDySine = _mm256_set1_pd(dySine), vTopDyCosine = _mm256_set1_pd(topDyCosine);
    const __m256d vLeft = _mm256_set1_pd(double(left_)), vAxisX = _mm256_set1_pd(axisX_), vAxisY = _mm256_set1_pd(axisY_);
    const __m256d limit = _mm256_set1_pd(1073741824.0);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    int begin = x0;
    for (; begin + 8 <= x1; begin += 8) {
      __m256d sxs[2], sys[2];
      bool small = true;
      for (int h = 0; h < 2; ++h) {
        // x - left fits an int: x lies in the piece, inside Area.
        const __m256d dx = _mm256_sub_pd(
            _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(int(begin + 4 * h - left_)), steps)), vAxisX);
        sxs[h] = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, vCos), vDySine), vLeft), vAxisX);
        sys[h] = _mm256_add_pd(_mm256_add_pd(vTopDyCosine, _mm256_mul_pd(dx, vSin)), vAxisY);
        const __m256d big = _mm256_or_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, sxs[h]), limit, _CMP_NLT_UQ),
                                         _mm256_cmp_pd(_mm256_andnot_pd(sign, sys[h]), limit, _CMP_NLT_UQ));
        small = small && _mm256_movemask_pd(big) == 0;
      }
      if (!small) return begin;
      const __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(RoundSmall4(sxs[0], sign, half)),
                                                 RoundSmall4(sxs[1], sign, half), 1);
      const __m256i py = _mm256_inserti128_si256(_mm256_castsi128_si256(RoundSmall4(sys[0], sign, half)),
                                                 RoundSmall4(sys[1], sign, half), 1);
      const __m256i valid = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(px, firstX), _mm256_cmpgt_epi32(endX, px)),
          _mm256_and_si256(_mm256_cmpgt_epi32(py, firstY), _mm256_cmpgt_epi32(endY, py)));
      const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(py, rowPitch), px);
      std::uint32_t* to = row + begin;
      const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
      // Lanes without a source keep the target's pixel and read nothing.
      const __m256i pixels =
          _mm256_mask_i32gather_epi32(kept, reinterpret_cast<const int*>(source), offsets, valid, 4);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
    }
    return begin;
  }
  int begin = x0;
  for (; begin + 8 <= x1; begin += kBatch) {
    const int n = std::min(kBatch, x1 - begin) & ~7;
    const double dx = double(std::int64_t(begin) - left_) - double(axisX_);
    const double sx = ((dx * cosine - dy * sine) + left_) + axisX_;
    const double sy = ((top_ + dy * cosine) + dx * sine) + axisY_;
    if (!(Small(sx) && Small(sy) && Small(sx + (n - 1) * cosine) && Small(sy + (n - 1) * sine))) return begin;
    const __m256d vx = _mm256_set1_pd(sx), vy = _mm256_set1_pd(sy);
    for (int k = 0; k < n; k += 8) {
      const __m128i x03 = RoundSmall4(_mm256_add_pd(vx, _mm256_loadu_pd(cosSteps_ + k)), sign, half);
      const __m128i x47 = RoundSmall4(_mm256_add_pd(vx, _mm256_loadu_pd(cosSteps_ + k + 4)), sign, half);
      const __m128i y03 = RoundSmall4(_mm256_add_pd(vy, _mm256_loadu_pd(sinSteps_ + k)), sign, half);
      const __m128i y47 = RoundSmall4(_mm256_add_pd(vy, _mm256_loadu_pd(sinSteps_ + k + 4)), sign, half);
      const __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(x03), x47, 1);
      const __m256i py = _mm256_inserti128_si256(_mm256_castsi128_si256(y03), y47, 1);
      const __m256i valid = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(px, firstX), _mm256_cmpgt_epi32(endX, px)),
          _mm256_and_si256(_mm256_cmpgt_epi32(py, firstY), _mm256_cmpgt_epi32(endY, py)));
      const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(py, rowPitch), px);
      std::uint32_t* to = row + begin + k;
      const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
      // Lanes without a source keep the target's pixel and read nothing.
      const __m256i pixels =
          _mm256_mask_i32gather_epi32(kept, reinterpret_cast<const int*>(source), offsets, valid, 4);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
    }
    if (n < kBatch) return begin + n;
  }
  return begin;
}
#endif

}  // namespace kafx::detail
