#include "kafx/paint/detail/rotation_rows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {

namespace {

// Copies of at least this many bytes go through the processor's string move
// rather than memcpy: on the machine measured (AMD EPYC, Zen 4), a 512 x 512
// block of 32-bit pixels copied row by row took 16.4 us that way against
// 17.9 us through memcpy's vector loop, and 13.5 us as one move of the whole
// megabyte (memcpy: 17 us; it leaves the string move alone beyond the size
// of the level-2 cache). Shorter copies start it up for too little.
constexpr std::size_t kStringMove = 2048;

inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (n >= kStringMove) {
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
    return;
  }
#endif
  std::memcpy(to, from, n);
}

}  // namespace

void CopyBlock(std::uint8_t* to, std::ptrdiff_t toPitch, const std::uint8_t* from, std::ptrdiff_t fromPitch,
               std::size_t n, int rows) {
  if (rows <= 0 || n == 0) return;
  if (toPitch >= 0 && std::size_t(toPitch) == n && fromPitch == toPitch &&
      std::size_t(rows) <= SIZE_MAX / n) {
    CopyBytes(to, from, n * std::size_t(rows));
    return;
  }
  for (int y = 0; y < rows; ++y, to += toPitch, from += fromPitch) CopyBytes(to, from, n);
}

// Gathered offsets are 32-bit and relative to the source's pixel (0, 0):
// the bounds must lie on the source's side of origin, within 2^31 pixels of
// it, and their first column and row above INT_MIN (the vector forms'
// comparisons are "greater than one before").
bool RotationRows::Gatherable(const CRect& bounds, CPoint origin, std::ptrdiff_t pitch) const {
  const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
  const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
  const std::int64_t lastRow = std::min<std::int64_t>(bottom_, bounds.bottom) - origin.y;
  return pitch > 0 && pitch < (std::int64_t(1) << 31) && lowX > INT_MIN && lowY > INT_MIN && lowX >= origin.x &&
         lowY >= origin.y && lastRow * pitch < (std::int64_t(1) << 31);
}

void RotationRows::Row32At(int y, int x0, int x1, const CRect& bounds, CPoint origin, const std::uint32_t* source,
                           std::ptrdiff_t pitch, std::uint32_t* out) const {
  const int first = x0;
#if defined(__x86_64__) && defined(__GNUC__)
  if ((ActiveKernels().simd & kSimdAvx2) != 0 && Gatherable(bounds, origin, pitch)) {
    x0 = origin.x == 0 && origin.y == 0 ? Row32Avx2<false>(y, x0, x1, bounds, origin, source, int(pitch), out)
                                        : Row32Avx2<true>(y, x0, x1, bounds, origin, source, int(pitch), out);
  }
#endif
#if defined(__wasm_simd128__)
  if ((ActiveKernels().simd & kSimdWasm128) != 0 && Gatherable(bounds, origin, pitch)) {
    x0 = Row32Simd128(y, x0, x1, bounds, origin, source, int(pitch), out);
  }
#endif
  const std::ptrdiff_t ox = origin.x, oy = origin.y;
  Row(y, x0, x1, bounds, [&](int x, int sx, int sy) {
    out[x - first] = source[(std::ptrdiff_t(sy) - oy) * pitch + (std::ptrdiff_t(sx) - ox)];
  });
}

void RotationRows::Block32At(const CRect& block, const CRect& bounds, CPoint origin, const std::uint32_t* source,
                             std::ptrdiff_t pitch, std::uint32_t* out, std::ptrdiff_t outPitch) const {
  if (block.left >= block.right || block.top >= block.bottom) return;
  int tiled = block.left;  // the columns before it are painted
#if defined(__x86_64__) && defined(__GNUC__)
  if (stepping_ && (ActiveKernels().simd & kSimdAvx2) != 0 && Gatherable(bounds, origin, pitch)) {
    tiled = origin.x == 0 && origin.y == 0
                ? Tiles32Avx2<false>(block, bounds, origin, source, int(pitch), out, outPitch)
                : Tiles32Avx2<true>(block, bounds, origin, source, int(pitch), out, outPitch);
  }
#endif
  const std::int64_t strip = steep_ ? kStrip : std::int64_t(block.right) - tiled;
  for (std::int64_t x0 = tiled; x0 < block.right; x0 += strip) {
    const int x1 = int(std::min<std::int64_t>(block.right, x0 + strip));
    for (int y = block.top; y < block.bottom; ++y) {
      Row32At(y, int(x0), x1, bounds, origin, source, pitch,
              out + std::ptrdiff_t(y - block.top) * outPitch + std::ptrdiff_t(x0 - block.left));
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// To float as static_cast<float> does, back to double, then
// truncate(v + copysign(0.5, v)): RoundSmall, four lanes.
__attribute__((target("avx2"))) inline __m128i RoundSmall4(__m256d v, __m256d sign, __m256d half) {
  const __m256d f = _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
  return _mm256_cvttpd_epi32(_mm256_add_pd(f, _mm256_or_pd(_mm256_and_pd(f, sign), half)));
}

// The e with 2^(e - 1) <= v < 2^e, for a finite v of at least 1; frexp's
// exponent, without the library call.
inline int BinaryExponent(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return int((bits >> 52) & 0x7FF) - 1022;
}

// Copies the eight source pixels (px, py) that lie in the bounds to to[0..7];
// lanes without a source keep the target's pixel and read nothing. Where all
// eight have one, plain loads beat the gather.
// kPlaced: the source's pixel (0, 0) lies at an origin other than (0, 0),
// shift being origin.y * pitch + origin.x modulo 2^32: py * pitch + px less
// it, in wrapping 32-bit lanes, is the offset from that pixel exactly
// wherever there is a source (the offset lies within 0 .. 2^31).
template <bool kPlaced>
__attribute__((target("avx2"))) inline void CopyGroup(__m256i px, __m256i py, __m256i firstX, __m256i endX,
                                                      __m256i firstY, __m256i endY, __m256i rowPitch,
                                                      __m256i shift, const std::uint32_t* source,
                                                      std::uint32_t* to) {
  const __m256i valid =
      _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(px, firstX), _mm256_cmpgt_epi32(endX, px)),
                       _mm256_and_si256(_mm256_cmpgt_epi32(py, firstY), _mm256_cmpgt_epi32(endY, py)));
  __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(py, rowPitch), px);
  if (kPlaced) offsets = _mm256_sub_epi32(offsets, shift);
  if (_mm256_testc_si256(valid, _mm256_set1_epi32(-1))) {
    alignas(32) int at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    for (int m = 0; m < 8; ++m) to[m] = source[at[m]];
    return;
  }
  const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
  const __m256i pixels = _mm256_mask_i32gather_epi32(kept, reinterpret_cast<const int*>(source), offsets, valid, 4);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
}

}  // namespace

// Answers the first pixel it left to Row: batches whose values are not all
// small, and the last few pixels.
template <bool kPlaced>
__attribute__((target("avx2"))) int RotationRows::Row32Avx2(int y, int x0, int x1, const CRect& bounds,
                                                             CPoint origin, const std::uint32_t* source, int pitch,
                                                             std::uint32_t* out) const {
  // out is pixel x0: row[x] below is out[x - x0], formed only for x >= x0.
  const int first = x0;
  auto row = [out, first](int x) { return out + (x - first); };
  const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
  const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
  const std::int64_t highX = std::min<std::int64_t>(right_, bounds.right);
  const std::int64_t highY = std::min<std::int64_t>(bottom_, bounds.bottom);
  if (highX <= lowX || highY <= lowY) return x0;
  const double dy = double(std::int64_t(y) - top_) - double(axisY_);
  const double cosine = cos_, sine = sin_;
  const __m256d sign = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
  const __m256i originShift = _mm256_set1_epi32(
      int(std::uint32_t(std::int64_t(origin.y) * pitch) + std::uint32_t(std::int64_t(origin.x))));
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
    const __m256d steps = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    int begin = x0;
    for (; begin + 8 <= x1; begin += 8) {
      __m256d sxs[2], sys[2];
      bool small = true;
      for (int h = 0; h < 2; ++h) {
        // x - left, as Map takes it: in 64 bits (it reaches 2^32 - 1 in an
        // Area from INT_MIN), then exactly in double, lane steps included.
        const __m256d ax = _mm256_add_pd(_mm256_set1_pd(double(std::int64_t(begin) + 4 * h - left_)), steps);
        const __m256d dx = _mm256_sub_pd(ax, vAxisX);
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
      CopyGroup<kPlaced>(px, py, firstX, endX, firstY, endY, rowPitch, originShift, source, row(begin));
    }
    return begin;
  }
  // Stepping: the sums are exact, so k pixels on the source is sx + k cos,
  // sy + k sin. Map rounds such a value v to float, then to the nearest int;
  // away from the halves that is floor(v + 0.5): a half below 2^22 is a
  // float, and rounding to float cannot carry v across one unless v lies
  // within half a float step of it. So each batch steps v in 32-bit fixed
  // point, f fractional bits chosen so the batch's values fit, and a group of
  // eight goes through the exact double evaluation instead whenever a value
  // lies within reach of a half: the float step's half (below 2^(e - 24) for
  // values below 2^e) plus the fixed point's own error (below kBatch / 2
  // units: half a unit at the batch's start and for each later step).
  const __m256i all = _mm256_set1_epi32(-1);
  int begin = x0;
  for (; begin + 8 <= x1; begin += kBatch) {
    const int n = std::min(kBatch, x1 - begin) & ~7;
    const double dx = double(std::int64_t(begin) - left_) - double(axisX_);
    const double sx = ((dx * cosine - dy * sine) + left_) + axisX_;
    const double sy = ((top_ + dy * cosine) + dx * sine) + axisY_;
    const double lastX = sx + (n - 1) * cosine, lastY = sy + (n - 1) * sine;
    if (!(Small(sx) && Small(sy) && Small(lastX) && Small(lastY))) return begin;
    const __m256d vx = _mm256_set1_pd(sx), vy = _mm256_set1_pd(sy);
    // Every value of the batch lies between its first and last: below 2^e.
    const int e = BinaryExponent(std::max({std::fabs(sx), std::fabs(sy), std::fabs(lastX), std::fabs(lastY), 1.0}));
    const bool fixed = e <= 22;
    const int f = 30 - std::min(e, 22);  // defined even where unused
    // Running values plus a half, in units of 2^-f; lanes wrap as they step,
    // which leaves each lane's true value (below 2^31 in magnitude).
    const double unit = double(1 << f);
    const int halfUnit = 1 << (f - 1);
    const std::int64_t stepX = std::int64_t(std::nearbyint(cosine * unit));
    const std::int64_t stepY = std::int64_t(std::nearbyint(sine * unit));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int firstUnitsX = fixed ? int(std::nearbyint(sx * unit)) + halfUnit : 0;
    const int firstUnitsY = fixed ? int(std::nearbyint(sy * unit)) + halfUnit : 0;
    __m256i tx = _mm256_add_epi32(_mm256_set1_epi32(firstUnitsX),
                                  _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(std::uint32_t(stepX)))));
    __m256i ty = _mm256_add_epi32(_mm256_set1_epi32(firstUnitsY),
                                  _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(std::uint32_t(stepY)))));
    const __m256i groupX = _mm256_set1_epi32(int(std::uint32_t(8 * stepX)));
    const __m256i groupY = _mm256_set1_epi32(int(std::uint32_t(8 * stepY)));
    const __m128i shift = _mm_cvtsi32_si128(f);
    const int reach = (1 << (std::min(e, 22) + f - 24)) + kBatch / 2 + 1;
    const __m256i vReach = _mm256_set1_epi32(reach), vTwiceReach = _mm256_set1_epi32(2 * reach);
    const __m256i fraction = _mm256_set1_epi32((1 << f) - 1);
    for (int k = 0; k < n; k += 8) {
      __m256i px, py;
      bool clear = false;
      if (fixed) {
        // Clear of every half: the fraction of v + 1/2 is farther than
        // reach from 0 (mod 1).
        const __m256i ux = _mm256_and_si256(_mm256_add_epi32(tx, vReach), fraction);
        const __m256i uy = _mm256_and_si256(_mm256_add_epi32(ty, vReach), fraction);
        const __m256i ok = _mm256_and_si256(_mm256_cmpgt_epi32(ux, vTwiceReach), _mm256_cmpgt_epi32(uy, vTwiceReach));
        clear = _mm256_testc_si256(ok, all);
        px = _mm256_sra_epi32(tx, shift);
        py = _mm256_sra_epi32(ty, shift);
        tx = _mm256_add_epi32(tx, groupX);
        ty = _mm256_add_epi32(ty, groupY);
      }
      if (!clear) {
        const __m128i x03 = RoundSmall4(_mm256_add_pd(vx, _mm256_loadu_pd(cosSteps_ + k)), sign, half);
        const __m128i x47 = RoundSmall4(_mm256_add_pd(vx, _mm256_loadu_pd(cosSteps_ + k + 4)), sign, half);
        const __m128i y03 = RoundSmall4(_mm256_add_pd(vy, _mm256_loadu_pd(sinSteps_ + k)), sign, half);
        const __m128i y47 = RoundSmall4(_mm256_add_pd(vy, _mm256_loadu_pd(sinSteps_ + k + 4)), sign, half);
        px = _mm256_inserti128_si256(_mm256_castsi128_si256(x03), x47, 1);
        py = _mm256_inserti128_si256(_mm256_castsi128_si256(y03), y47, 1);
      }
      CopyGroup<kPlaced>(px, py, firstX, endX, firstY, endY, rowPitch, originShift, source, row(begin + k));
    }
    if (n < kBatch) return begin + n;
  }
  return begin;
}

// A steep turn's row of targets reads the source down a column, one cache
// line a pixel, and at such pitches as 2048 bytes the lines of one column
// fall in a few cache sets: rows of 64 pixels evict each other's lines before
// the next row comes back to them. Tiles of kTileWidth columns read only as
// many lines a row, and the next rows of the tile read on along the same
// source rows, so that the source is read along its rows a tile at a time
// (512 x 512 at 60 to 120 degrees: 900-1250 Mpixel/s in strips, 2500-2700
// in tiles). Shallow turns gain too (2100-2250 in whole rows, 2400-2650).
// Each tile is stepped as a batch of Row32Avx2 is, in both directions: the
// sums are exact (stepping_), so the value at row i and column k of a tile
// is v + k * step - i * turn exactly, whichever way it is reached, and the
// fixed-point values carry at most half a unit of error for the start and
// for each step taken, (1 + (w - 1) + (h - 1)) / 2 units in all; reach
// covers that and the float step's half, as in Row32Avx2, so a group clear
// of every half gives Map's source, and any other group is evaluated
// exactly from the tile's first value. Answers the first column it left to
// Row32: the last columns of block short of a group of eight.
template <bool kPlaced>
__attribute__((target("avx2"))) int RotationRows::Tiles32Avx2(const CRect& block, const CRect& bounds,
                                                               CPoint origin, const std::uint32_t* source, int pitch,
                                                               std::uint32_t* out, std::ptrdiff_t outPitch) const {
  const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
  const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
  const std::int64_t highX = std::min<std::int64_t>(right_, bounds.right);
  const std::int64_t highY = std::min<std::int64_t>(bottom_, bounds.bottom);
  if (highX <= lowX || highY <= lowY) return block.left;
  const double cosine = cos_, sine = sin_;
  const __m256d sign = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
  const __m256i originShift = _mm256_set1_epi32(
      int(std::uint32_t(std::int64_t(origin.y) * pitch) + std::uint32_t(std::int64_t(origin.x))));
  const __m256i firstX = _mm256_set1_epi32(int(lowX) - 1), endX = _mm256_set1_epi32(int(highX));
  const __m256i firstY = _mm256_set1_epi32(int(lowY) - 1), endY = _mm256_set1_epi32(int(highY));
  const __m256i rowPitch = _mm256_set1_epi32(pitch);
  const __m256i all = _mm256_set1_epi32(-1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int right = int(block.left + ((std::int64_t(block.right) - block.left) & ~std::int64_t(7)));
  for (int x0 = block.left; x0 < right; x0 += std::min(kTileWidth, right - x0)) {
    const int w = std::min(kTileWidth, right - x0);
    for (std::int64_t top = block.top; top < block.bottom; top += kTileHeight) {
      const int y0 = int(top), h = int(std::min<std::int64_t>(kTileHeight, block.bottom - top));
      // Map's values at the tile's corners; all others lie between them.
      const double dx = double(std::int64_t(x0) - left_) - double(axisX_);
      const double dy = double(std::int64_t(y0) - top_) - double(axisY_);
      const double sx = ((dx * cosine - dy * sine) + left_) + axisX_;
      const double sy = ((top_ + dy * cosine) + dx * sine) + axisY_;
      const double acrossX = (w - 1) * cosine, acrossY = (w - 1) * sine;
      const double downX = -(h - 1) * sine, downY = (h - 1) * cosine;
      const double corners[] = {sx,           sx + acrossX,           sx + downX,           sx + acrossX + downX,
                                sy,           sy + acrossY,           sy + downY,           sy + acrossY + downY};
      double most = 1.0;
      bool small = true;
      for (double c : corners) {
        small = small && Small(c);
        most = std::max(most, std::fabs(c));
      }
      const int e = BinaryExponent(most);
      if (!small || e > 22) {
        for (int y = y0; y < y0 + h; ++y) {
          Row32At(y, x0, x0 + w, bounds, origin, source, pitch,
                  out + std::ptrdiff_t(y - block.top) * outPitch + (x0 - block.left));
        }
        continue;
      }
      // Values plus a half in units of 2^-f, as in Row32Avx2.
      const int f = 30 - e;
      const double unit = double(1 << f);
      const int halfUnit = 1 << (f - 1);
      const std::int64_t stepX = std::int64_t(std::nearbyint(cosine * unit));
      const std::int64_t stepY = std::int64_t(std::nearbyint(sine * unit));
      // One row down: x by -sin, y by +cos.
      const __m256i rowX = _mm256_set1_epi32(int(std::uint32_t(-stepY)));
      const __m256i rowY = _mm256_set1_epi32(int(std::uint32_t(stepX)));
      const __m256i groupX = _mm256_set1_epi32(int(std::uint32_t(8 * stepX)));
      const __m256i groupY = _mm256_set1_epi32(int(std::uint32_t(8 * stepY)));
      __m256i lineX = _mm256_add_epi32(_mm256_set1_epi32(int(std::nearbyint(sx * unit)) + halfUnit),
                                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(std::uint32_t(stepX)))));
      __m256i lineY = _mm256_add_epi32(_mm256_set1_epi32(int(std::nearbyint(sy * unit)) + halfUnit),
                                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(std::uint32_t(stepY)))));
      const __m128i shift = _mm_cvtsi32_si128(f);
      const int reach = (1 << (e + f - 24)) + (w + h) / 2 + 1;
      const __m256i vReach = _mm256_set1_epi32(reach), vTwiceReach = _mm256_set1_epi32(2 * reach);
      const __m256i fraction = _mm256_set1_epi32((1 << f) - 1);
      std::uint32_t* const tile = out + std::ptrdiff_t(y0 - block.top) * outPitch + (x0 - block.left);
      for (int i = 0; i < h; ++i) {
        std::uint32_t* row = tile + std::ptrdiff_t(i) * outPitch;
        __m256i tx = lineX, ty = lineY;
        for (int k = 0; k < w; k += 8) {
          const __m256i ux = _mm256_and_si256(_mm256_add_epi32(tx, vReach), fraction);
          const __m256i uy = _mm256_and_si256(_mm256_add_epi32(ty, vReach), fraction);
          const __m256i ok =
              _mm256_and_si256(_mm256_cmpgt_epi32(ux, vTwiceReach), _mm256_cmpgt_epi32(uy, vTwiceReach));
          __m256i px, py;
          if (_mm256_testc_si256(ok, all)) {
            px = _mm256_sra_epi32(tx, shift);
            py = _mm256_sra_epi32(ty, shift);
          } else {
            // Map's exact values at row i: the tile's first less i sines
            // (x) or plus i cosines (y), then k cosines or sines on.
            const __m256d vx = _mm256_set1_pd(sx - i * sine), vy = _mm256_set1_pd(sy + i * cosine);
            const __m128i x03 = RoundSmall4(_mm256_add_pd(vx, _mm256_loadu_pd(cosSteps_ + k)), sign, half);
            const __m128i x47 = RoundSmall4(_mm256_add_pd(vx, _mm256_loadu_pd(cosSteps_ + k + 4)), sign, half);
            const __m128i y03 = RoundSmall4(_mm256_add_pd(vy, _mm256_loadu_pd(sinSteps_ + k)), sign, half);
            const __m128i y47 = RoundSmall4(_mm256_add_pd(vy, _mm256_loadu_pd(sinSteps_ + k + 4)), sign, half);
            px = _mm256_inserti128_si256(_mm256_castsi128_si256(x03), x47, 1);
            py = _mm256_inserti128_si256(_mm256_castsi128_si256(y03), y47, 1);
          }
          CopyGroup<kPlaced>(px, py, firstX, endX, firstY, endY, rowPitch, originShift, source, row + k);
          tx = _mm256_add_epi32(tx, groupX);
          ty = _mm256_add_epi32(ty, groupY);
        }
        lineX = _mm256_add_epi32(lineX, rowX);
        lineY = _mm256_add_epi32(lineY, rowY);
      }
    }
  }
  return right;
}
#endif

}  // namespace kafx::detail
