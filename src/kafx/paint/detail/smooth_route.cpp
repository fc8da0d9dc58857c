#include "kafx/paint/detail/smooth_route.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "kafx/framework/op_list.h"
#include "kafx/base/rounding.h"
#include "kafx/base/detail/bilinear_rows.h"
#include "kafx/paint/detail/kept_tables.h"
#include "kafx/paint/detail/shared_work.h"
#include "kafx/paint/detail/walk.h"
#include "kafx/base/detail/kernels.h"

namespace kafx {
namespace detail {
namespace {

// The fields of a pixel word: up to four, each (word >> shift) & mask.
struct Fields {
  int count = 0;
  int shift[4] = {};
  std::uint32_t mask[4] = {};
};

Fields FieldsOf(KaSurface::FORMAT format, int bytes) {
  Fields f;
  if (bytes != 2) {
    f.count = bytes;
    for (int k = 0; k < bytes; ++k) f.shift[k] = 8 * k, f.mask[k] = 0xFF;
    return f;
  }
  const KaPixelLayout& layout = KaSurface::Layout(format);
  std::uint32_t rest = 0xFFFF;
  for (std::uint32_t m : {layout.redMask, layout.greenMask, layout.blueMask}) {
    m &= 0xFFFF;
    if (!m) continue;
    f.shift[f.count] = __builtin_ctz(m);
    f.mask[f.count] = m >> f.shift[f.count];
    ++f.count;
    rest &= ~m;
  }
  // Bits outside the masks (the top bit of 5-5-5) as one more field, so
  // that nothing of the word is lost; a word with no masks is one field.
  if (rest) {
    f.shift[f.count] = __builtin_ctz(rest);
    f.mask[f.count] = rest >> f.shift[f.count];
    ++f.count;
  }
  return f;
}

// What one paint reads from: the surface, and the fields of its pixels.
struct Source {
  const BYTE* bits;
  std::ptrdiff_t pitch;
  int width;
  int height;
  Fields fields;
};

// Where neighbours may be read: an answer's Box on the source surface.
struct Limits {
  std::int64_t left, top, right, bottom;
  Limits(const Source& s, const KaRect& box)
      : left(std::max<std::int64_t>(box.left, 0)),
        top(std::max<std::int64_t>(box.top, 0)),
        right(std::min<std::int64_t>(box.right, s.width)),
        bottom(std::min<std::int64_t>(box.bottom, s.height)) {}
  Limits(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) : left(l), top(t), right(r), bottom(b) {}
  // The same moved by (dx, dy).
  Limits Moved(std::int64_t dx, std::int64_t dy) const { return Limits(left + dx, top + dy, right + dx, bottom + dy); }
  // The box moved by (-dx, -dy) first: a sprite's coordinates.
  Limits(const Source& s, const KaRect& box, std::int64_t dx, std::int64_t dy)
      : left(std::max<std::int64_t>(box.left - dx, 0)),
        top(std::max<std::int64_t>(box.top - dy, 0)),
        right(std::min<std::int64_t>(box.right - dx, s.width)),
        bottom(std::min<std::int64_t>(box.bottom - dy, s.height)) {}
};

// The neighbours of (fx, fy) that count, their words and weights; their
// number (0: none counts).
template <int kBytes>
inline int Gather(const Source& s, std::int64_t fx, std::int64_t fy, const Limits& limits, std::uint32_t (&word)[5],
                  std::uint32_t (&weight)[5]) {
  const std::int64_t x0 = fx >> 8, y0 = fy >> 8;  // floor
  const std::uint32_t ax = std::uint32_t(fx & 255), ay = std::uint32_t(fy & 255);
  const std::int64_t left = limits.left, top = limits.top, right = limits.right, bottom = limits.bottom;
  const std::uint32_t wx[2] = {256 - ax, ax}, wy[2] = {256 - ay, ay};
  int n = 0;
  for (int dy = 0; dy < 2; ++dy) {
    const std::int64_t y = y0 + dy;
    if (y < top || y >= bottom || wy[dy] == 0) continue;
    for (int dx = 0; dx < 2; ++dx) {
      const std::int64_t x = x0 + dx;
      if (x < left || x >= right || wx[dx] == 0) continue;
      word[n] = LoadPixel<kBytes>(s.bits + std::ptrdiff_t(y) * s.pitch + std::ptrdiff_t(x) * kBytes);
      weight[n] = wx[dx] * wy[dy];
      ++n;
    }
  }
  return n;
}

// The integer blend of the fast path.
template <int kBytes>
inline std::uint32_t BlendInteger(const Fields& f, const std::uint32_t (&word)[5], const std::uint32_t (&weight)[5],
                                  int n) {
  std::uint32_t total = 0;
  for (int k = 0; k < n; ++k) total += weight[k];
  std::uint32_t out = 0;
  for (int c = 0; c < f.count; ++c) {
    std::uint64_t sum = 0;
    for (int k = 0; k < n; ++k) sum += std::uint64_t(weight[k]) * ((word[k] >> f.shift[c]) & f.mask[c]);
    const std::uint32_t value = total == 65536 ? std::uint32_t((sum + 32768) >> 16)
                                               : std::uint32_t((2 * sum + total) / (2 * std::uint64_t(total)));
    out |= value << f.shift[c];
  }
  return out;
}

// The reference's blend, in double precision.
template <int kBytes>
inline std::uint32_t BlendDouble(const Fields& f, const std::uint32_t (&word)[5], const std::uint32_t (&weight)[5],
                                 int n) {
  double total = 0.0;
  for (int k = 0; k < n; ++k) total += weight[k] / 65536.0;
  std::uint32_t out = 0;
  for (int c = 0; c < f.count; ++c) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += (weight[k] / 65536.0) * double((word[k] >> f.shift[c]) & f.mask[c]);
    out |= std::uint32_t(std::floor(sum / total + 0.5)) << f.shift[c];
  }
  return out;
}

// The fast path's blend or the reference's.
template <int kBytes, bool kFast>
inline std::uint32_t Blend(const Fields& f, const std::uint32_t (&word)[5], const std::uint32_t (&weight)[5], int n) {
  return kFast ? BlendInteger<kBytes>(f, word, weight, n) : BlendDouble<kBytes>(f, word, weight, n);
}

// A soft edge: the weight of the neighbours that do not count goes to the
// target pixel (its coverage), as a fifth neighbour.
template <int kBytes>
inline void AddTargetShare(std::uint32_t (&word)[5], std::uint32_t (&weight)[5], int& n, const BYTE* to) {
  std::uint32_t total = 0;
  for (int k = 0; k < n; ++k) total += weight[k];
  if (total != 65536) {
    word[n] = LoadPixel<kBytes>(to);
    weight[n] = 65536 - total;
    ++n;
  }
}

// The general case: gathering the neighbours that count.
template <int kBytes, bool kFast>
[[gnu::noinline]] void PaintGathered(const Source& s, std::int64_t fx, std::int64_t fy, const Limits& limits,
                                     CPoint nearest, bool soft, BYTE* to) {
  // Gather fills the first n; zeroed so that the compiler sees every read set.
  std::uint32_t word[5] = {}, weight[5] = {};
  int n = Gather<kBytes>(s, fx, fy, limits, word, weight);
  if (soft) {
    if (n == 0) return;
    AddTargetShare<kBytes>(word, weight, n, to);
  } else if (n == 0) {
    std::memcpy(to, s.bits + std::ptrdiff_t(nearest.y) * s.pitch + std::ptrdiff_t(nearest.x) * kBytes, kBytes);
    return;
  }
  StorePixel<kBytes>(to, Blend<kBytes, kFast>(s.fields, word, weight, n));
}

// soft: the weight of the neighbours that do not count goes to the target
// pixel (coverage), which stays as it is when none counts; otherwise they
// are renormalised and, when none counts, the nearest pixel is copied. The
// fast path blends a point whose four neighbours all lie inside at once.
template <int kBytes, bool kFast>
[[gnu::always_inline]] inline void PaintFine(const Source& s, std::int64_t fx, std::int64_t fy,
                                             const Limits& limits, CPoint nearest, bool soft, BYTE* to) {
  if (kFast) {
    const std::int64_t x0 = fx >> 8, y0 = fy >> 8;
    if (x0 >= limits.left && x0 + 1 < limits.right && y0 >= limits.top && y0 + 1 < limits.bottom) {
      const BYTE* p = s.bits + std::ptrdiff_t(y0) * s.pitch + std::ptrdiff_t(x0) * kBytes;
      const std::uint32_t c00 = LoadPixel<kBytes>(p), c10 = LoadPixel<kBytes>(p + kBytes);
      const std::uint32_t c01 = LoadPixel<kBytes>(p + s.pitch), c11 = LoadPixel<kBytes>(p + s.pitch + kBytes);
      const std::uint32_t ax = std::uint32_t(fx & 255), ay = std::uint32_t(fy & 255);
      if (kBytes != 2) {
        StorePixel<kBytes>(to, BlendBytes(c00, c10, c01, c11, ax, ay));
      } else {
        const std::uint32_t word[5] = {c00, c10, c01, c11, 0};
        const std::uint32_t weight[5] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay, 0};
        StorePixel<kBytes>(to, BlendInteger<kBytes>(s.fields, word, weight, 4));
      }
      return;
    }
  }
  PaintGathered<kBytes, kFast>(s, fx, fy, limits, nearest, soft, to);
}

// std::round (halves away from zero) of a float, or of a float times 256,
// without the library call and without branches: v + 0.5 (v - 0.5 below
// 0) is exact in double for such values (at most 24 significant bits;
// those far below 1/2 round to 0 either way), so truncating it rounds as
// std::round does. Finite values only; beyond 2^53 they are clamped, far
// outside any surface either way.
inline std::int64_t Round(double v) {
  const double c = std::min(std::max(v, -9.0e15), 9.0e15);
  return std::int64_t(c + std::copysign(0.5, c));
}



// A rotation's sums (KaRotation::Map's, with the formula's shift for the
// point blended) row by row, and what each pixel of a row is for the smooth
// route: the offset of its top-left neighbour when all four lie in the
// Limits, kBilinearGeneral when it is painted by the general rule (hard
// edges: its rounded point lies in the Area and on the source; soft: one of
// its neighbours lies in the Limits), else kBilinearSkip.
class RowSums {
 public:
  struct Row {
    double dy, dyShifted;
  };

  // origin: the offset the point (0, 0) would have from the source's first
  // pixel, less which the offsets are that pixel's (a sprite placed at p:
  // p.y * pitch + p.x * bytes); limits then in the points' coordinates.
  RowSums(const KaRowFormula& r, const Limits& limits, std::ptrdiff_t pitch, int bytes, bool soft,
          std::int64_t origin = 0)
      : cosine_(r.CosAngle), sine_(r.SinAngle), axisX_(r.AxisX), axisY_(r.AxisY), shiftX_(r.ShiftX),
        shiftY_(r.ShiftY), left_(r.Area.left), top_(r.Area.top), shifted_(r.ShiftX != 0.0 || r.ShiftY != 0.0),
        soft_(soft), limits_(limits), pitch_(pitch), bytes_(bytes), origin_(origin) {}

  Row RowOf(std::int64_t y) const {
    return Row{double(y - std::int64_t(top_)) - axisY_, (double(y - std::int64_t(top_)) - shiftY_) - axisY_};
  }

  // Map's sums for the pixel dx = ax - AxisX (ax from the Area's left) of
  // the row dy.
  void Sums(double ax, double dy, float& sx, float& sy) const {
    const double dx = ax - axisX_;
    sx = static_cast<float>(((dx * cosine_ - dy * sine_) + left_) + axisX_);
    sy = static_cast<float>(((top_ + dy * cosine_) + dx * sine_) + axisY_);
  }

  // The point blended (fx, fy, 1/256 pixel) and the pixel Map names (rx,
  // ry) for pixel ax (from the Area's left; exact in double, as Map's ax is).
  void Point(const Row& row, std::int64_t ax, std::int64_t& fx, std::int64_t& fy, std::int64_t& rx,
             std::int64_t& ry) const {
    float sx, sy;
    Sums(double(ax) - shiftX_, row.dyShifted, sx, sy);
    fx = Round(double(sx) * 256.0);
    fy = Round(double(sy) * 256.0);
    if (shifted_) Sums(double(ax), row.dy, sx, sy);
    rx = Round(double(sx));
    ry = Round(double(sy));
  }

  std::uint32_t Kind(std::int64_t fx, std::int64_t fy, std::int64_t rx, std::int64_t ry) const {
    const Limits& l = limits_;
    const std::int64_t px = fx >> 8, py = fy >> 8;  // floor
    const bool painted = soft_ ? px + 1 >= l.left && px < l.right && py + 1 >= l.top && py < l.bottom
                               : rx >= l.left && rx < l.right && ry >= l.top && ry < l.bottom;
    if (!painted) return kBilinearSkip;
    if (px >= l.left && px + 1 < l.right && py >= l.top && py + 1 < l.bottom) {
      return std::uint32_t(py * pitch_ + px * std::int64_t(bytes_) - origin_);
    }
    return kBilinearGeneral;
  }

#if defined(__x86_64__) && defined(__GNUC__)
  // Kind and the weights of pixels first .. first + n - 1 eight at a time
  // (offsets[k] for pixel first + k); answers how many it did, a multiple
  // of 8. The Area must lie within +-2^21.
  __attribute__((target("avx2"))) int KindsOfEight(const Row& row, std::int64_t first, int n, std::uint32_t* offsets,
                                            std::uint32_t* weights) const;
#endif
#if defined(__wasm_simd128__)
  // The same four at a time in WebAssembly SIMD; a multiple of 4.
  int KindsOfFour(const Row& row, std::int64_t first, int n, std::uint32_t* offsets, std::uint32_t* weights) const;
#endif

 private:
  double cosine_, sine_, axisX_, axisY_, shiftX_, shiftY_, left_, top_;
  bool shifted_, soft_;
  Limits limits_;
  std::ptrdiff_t pitch_;
  int bytes_;
  std::int64_t origin_;
};

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// The sums of four pixels ax .. ax + 3 (ax: double(first + k), exact) in
// the row dy, less shift, as floats widened back to double: Sums, four lanes.
__attribute__((target("avx2"), always_inline)) inline void SumsFour(__m256d ax, double dy, double shift, double cosine,
                                                                     double sine, double axisX, double axisY,
                                                                     double left, double top, __m256d& sx,
                                                                     __m256d& sy) {
  const __m256d dx = _mm256_sub_pd(_mm256_sub_pd(ax, _mm256_set1_pd(shift)), _mm256_set1_pd(axisX));
  const __m256d dySine = _mm256_set1_pd(dy * sine), topPlus = _mm256_set1_pd(top + dy * cosine);
  sx = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(
      _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, _mm256_set1_pd(cosine)), dySine), _mm256_set1_pd(left)),
      _mm256_set1_pd(axisX))));
  sy = _mm256_cvtps_pd(
      _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(topPlus, _mm256_mul_pd(dx, _mm256_set1_pd(sine))), _mm256_set1_pd(axisY))));
}

// Round for four values, truncated to 32 bits after adding 0.5 with the
// value's sign: Round's result where it fits, else INT_MIN (the processor's
// answer for what does not fit), which lies outside every Area and Limits
// as the value itself does.
__attribute__((target("avx2"), always_inline)) inline __m128i RoundFour(__m256d v) {
  const __m256d half = _mm256_or_pd(_mm256_and_pd(v, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
  return _mm256_cvttpd_epi32(_mm256_add_pd(v, half));
}
}  // namespace

__attribute__((target("avx2"))) int RowSums::KindsOfEight(const Row& row, std::int64_t first, int n, std::uint32_t* offsets,
                                                    std::uint32_t* weights) const {
  const Limits& l = limits_;
  // The Limits lie within 0 .. 2^31 - 1.
  const __m256i left = _mm256_set1_epi32(int(l.left)), right = _mm256_set1_epi32(int(l.right));
  const __m256i top = _mm256_set1_epi32(int(l.top)), bottom = _mm256_set1_epi32(int(l.bottom));
  const __m256i one = _mm256_set1_epi32(1), byteMask = _mm256_set1_epi32(255);
  const __m256i rowPitch = _mm256_set1_epi32(int(pitch_));
  const __m256i skip = _mm256_set1_epi32(int(kBilinearSkip)), general = _mm256_set1_epi32(int(kBilinearGeneral));
  const __m256d scale = _mm256_set1_pd(256.0), steps = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  const __m256i pixelBytes = _mm256_set1_epi32(bytes_);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256d a0 = _mm256_add_pd(_mm256_set1_pd(double(first + k)), steps);
    const __m256d a1 = _mm256_add_pd(_mm256_set1_pd(double(first + k + 4)), steps);
    __m256d sx0, sy0, sx1, sy1;
    SumsFour(a0, row.dyShifted, shiftX_, cosine_, sine_, axisX_, axisY_, left_, top_, sx0, sy0);
    SumsFour(a1, row.dyShifted, shiftX_, cosine_, sine_, axisX_, axisY_, left_, top_, sx1, sy1);
    const __m256i fx = _mm256_set_m128i(RoundFour(_mm256_mul_pd(sx1, scale)), RoundFour(_mm256_mul_pd(sx0, scale)));
    const __m256i fy = _mm256_set_m128i(RoundFour(_mm256_mul_pd(sy1, scale)), RoundFour(_mm256_mul_pd(sy0, scale)));
    if (shifted_) {
      SumsFour(a0, row.dy, 0.0, cosine_, sine_, axisX_, axisY_, left_, top_, sx0, sy0);
      SumsFour(a1, row.dy, 0.0, cosine_, sine_, axisX_, axisY_, left_, top_, sx1, sy1);
    }
    const __m256i px = _mm256_srai_epi32(fx, 8), py = _mm256_srai_epi32(fy, 8);  // floor
    __m256i painted;
    if (soft_) {
      // px + 1 >= left, px < right (likewise py): px + 1 > left - 1.
      const __m256i qx = _mm256_add_epi32(px, one), qy = _mm256_add_epi32(py, one);
      painted = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(qx, _mm256_sub_epi32(left, one)), _mm256_cmpgt_epi32(right, px)),
          _mm256_and_si256(_mm256_cmpgt_epi32(qy, _mm256_sub_epi32(top, one)), _mm256_cmpgt_epi32(bottom, py)));
    } else {
      const __m256i rx = _mm256_set_m128i(RoundFour(sx1), RoundFour(sx0));
      const __m256i ry = _mm256_set_m128i(RoundFour(sy1), RoundFour(sy0));
      painted = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(rx, _mm256_sub_epi32(left, one)), _mm256_cmpgt_epi32(right, rx)),
          _mm256_and_si256(_mm256_cmpgt_epi32(ry, _mm256_sub_epi32(top, one)), _mm256_cmpgt_epi32(bottom, ry)));
    }
    // px >= left, px + 1 < right (likewise py).
    const __m256i qx = _mm256_add_epi32(px, one), qy = _mm256_add_epi32(py, one);
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(px, _mm256_sub_epi32(left, one)), _mm256_cmpgt_epi32(right, qx)),
        _mm256_and_si256(_mm256_cmpgt_epi32(py, _mm256_sub_epi32(top, one)), _mm256_cmpgt_epi32(bottom, qy)));
    // Modulo 2^32 where not inside, where it is not used.
    // Less the origin, modulo 2^32 too: where inside, the offset exactly.
    const __m256i at = _mm256_sub_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(py, rowPitch), _mm256_mullo_epi32(px, pixelBytes)),
        _mm256_set1_epi32(int(std::uint32_t(std::uint64_t(origin_)))));
    const __m256i kind = _mm256_blendv_epi8(skip, _mm256_blendv_epi8(general, at, inside), painted);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + k), kind);
    // ax | ay << 8, packed to 16 bits in order.
    const __m256i w = _mm256_or_si256(_mm256_and_si256(fx, byteMask), _mm256_slli_epi32(_mm256_and_si256(fy, byteMask), 8));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + k / 2), _mm256_castsi256_si128(packed));
  }
  return k;
}
#endif

#if defined(__wasm_simd128__)
namespace {
// Sums for two pixels ax (exact doubles) of the row dy, less shift, as
// floats widened back to double: Sums, two lanes.
inline void SumsTwo(v128_t ax, double dy, double shift, double cosine, double sine, double axisX, double axisY,
                    double left, double top, v128_t& sx, v128_t& sy) {
  const v128_t dx = wasm_f64x2_sub(wasm_f64x2_sub(ax, wasm_f64x2_splat(shift)), wasm_f64x2_splat(axisX));
  const v128_t dySine = wasm_f64x2_splat(dy * sine), topPlus = wasm_f64x2_splat(top + dy * cosine);
  const v128_t x = wasm_f64x2_add(
      wasm_f64x2_add(wasm_f64x2_sub(wasm_f64x2_mul(dx, wasm_f64x2_splat(cosine)), dySine), wasm_f64x2_splat(left)),
      wasm_f64x2_splat(axisX));
  const v128_t y = wasm_f64x2_add(wasm_f64x2_add(topPlus, wasm_f64x2_mul(dx, wasm_f64x2_splat(sine))), wasm_f64x2_splat(axisY));
  sx = wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(x));
  sy = wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(y));
}

// Round of two values and two more, as four 32-bit lanes: truncated after
// adding 0.5 with the value's sign, and INT_MIN where that does not fit (or
// is NaN), as the x86 conversion answers, which lies outside every Area and
// Limits as the value itself does.
inline v128_t RoundTwo(v128_t v) {
  const v128_t t = wasm_f64x2_add(v, wasm_v128_or(wasm_v128_and(v, wasm_f64x2_splat(-0.0)), wasm_f64x2_splat(0.5)));
  const v128_t fits = wasm_v128_and(wasm_f64x2_lt(t, wasm_f64x2_splat(2147483648.0)),
                                    wasm_f64x2_gt(t, wasm_f64x2_splat(-2147483649.0)));
  // The low two lanes: the rounded values, INT_MIN where they do not fit.
  return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(t), wasm_i32x4_splat(INT32_MIN),
                             wasm_i32x4_shuffle(fits, wasm_i32x4_splat(0), 0, 2, 4, 4));
}
inline v128_t RoundFour(v128_t low, v128_t high) {
  return wasm_i32x4_shuffle(RoundTwo(low), RoundTwo(high), 0, 1, 4, 5);
}
}  // namespace

int RowSums::KindsOfFour(const Row& row, std::int64_t first, int n, std::uint32_t* offsets,
                         std::uint32_t* weights) const {
  const Limits& l = limits_;
  // The Limits lie within 0 .. 2^31 - 1.
  const v128_t left = wasm_i32x4_splat(int(l.left)), right = wasm_i32x4_splat(int(l.right));
  const v128_t top = wasm_i32x4_splat(int(l.top)), bottom = wasm_i32x4_splat(int(l.bottom));
  const v128_t one = wasm_i32x4_splat(1), byteMask = wasm_i32x4_splat(255);
  const v128_t rowPitch = wasm_i32x4_splat(int(pitch_)), pixelBytes = wasm_i32x4_splat(bytes_);
  const v128_t skip = wasm_i32x4_splat(int(kBilinearSkip)), general = wasm_i32x4_splat(int(kBilinearGeneral));
  const v128_t scale = wasm_f64x2_splat(256.0), steps = wasm_f64x2_make(0.0, 1.0);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const v128_t a0 = wasm_f64x2_add(wasm_f64x2_splat(double(first + k)), steps);
    const v128_t a1 = wasm_f64x2_add(wasm_f64x2_splat(double(first + k + 2)), steps);
    v128_t sx0, sy0, sx1, sy1;
    SumsTwo(a0, row.dyShifted, shiftX_, cosine_, sine_, axisX_, axisY_, left_, top_, sx0, sy0);
    SumsTwo(a1, row.dyShifted, shiftX_, cosine_, sine_, axisX_, axisY_, left_, top_, sx1, sy1);
    const v128_t fx = RoundFour(wasm_f64x2_mul(sx0, scale), wasm_f64x2_mul(sx1, scale));
    const v128_t fy = RoundFour(wasm_f64x2_mul(sy0, scale), wasm_f64x2_mul(sy1, scale));
    if (shifted_) {
      SumsTwo(a0, row.dy, 0.0, cosine_, sine_, axisX_, axisY_, left_, top_, sx0, sy0);
      SumsTwo(a1, row.dy, 0.0, cosine_, sine_, axisX_, axisY_, left_, top_, sx1, sy1);
    }
    const v128_t px = wasm_i32x4_shr(fx, 8), py = wasm_i32x4_shr(fy, 8);  // floor
    const v128_t qx = wasm_i32x4_add(px, one), qy = wasm_i32x4_add(py, one);
    v128_t painted;
    if (soft_) {
      // px + 1 >= left, px < right (likewise py): px + 1 > left - 1.
      painted = wasm_v128_and(
          wasm_v128_and(wasm_i32x4_gt(qx, wasm_i32x4_sub(left, one)), wasm_i32x4_gt(right, px)),
          wasm_v128_and(wasm_i32x4_gt(qy, wasm_i32x4_sub(top, one)), wasm_i32x4_gt(bottom, py)));
    } else {
      const v128_t rx = RoundFour(sx0, sx1), ry = RoundFour(sy0, sy1);
      painted = wasm_v128_and(
          wasm_v128_and(wasm_i32x4_gt(rx, wasm_i32x4_sub(left, one)), wasm_i32x4_gt(right, rx)),
          wasm_v128_and(wasm_i32x4_gt(ry, wasm_i32x4_sub(top, one)), wasm_i32x4_gt(bottom, ry)));
    }
    // px >= left, px + 1 < right (likewise py).
    const v128_t inside = wasm_v128_and(
        wasm_v128_and(wasm_i32x4_gt(px, wasm_i32x4_sub(left, one)), wasm_i32x4_gt(right, qx)),
        wasm_v128_and(wasm_i32x4_gt(py, wasm_i32x4_sub(top, one)), wasm_i32x4_gt(bottom, qy)));
    // Modulo 2^32 where not inside, where it is not used.
    const v128_t at = wasm_i32x4_sub(wasm_i32x4_add(wasm_i32x4_mul(py, rowPitch), wasm_i32x4_mul(px, pixelBytes)),
                                     wasm_i32x4_splat(int(std::uint32_t(std::uint64_t(origin_)))));
    wasm_v128_store(offsets + k, wasm_v128_bitselect(wasm_v128_bitselect(at, general, inside), skip, painted));
    // ax | ay << 8, two pixels a word.
    const v128_t w = wasm_v128_or(wasm_v128_and(fx, byteMask), wasm_i32x4_shl(wasm_v128_and(fy, byteMask), 8));
    wasm_v128_store64_lane(weights + k / 2, wasm_u16x8_narrow_i32x4(w, w), 0);
  }
  return k;
}
#endif

template <int kBytes>
class Route {
 public:
  Route(const SmoothView& view, KaPaintStats& stats, bool soft, KeptTables* tables, PaintBatch& batch)
      : soft_(soft),
        view_(view),
        stats_(stats),
        tables_(tables),
        batch_(batch),
        source_{view.source, view.sourcePitch, view.sourceWidth, view.sourceHeight, FieldsOf(view.format, kBytes)},
        plain_(view.Plain()) {}

  // The reference, or the fallback of the fast path: MapFine pixel by pixel.
  template <bool kFast>
  void Mapped(const KaTransform& transform, const CRect& piece) {
    const KaTransform* effect = &transform;
    Share(piece, kMap, [this, effect](const CRect& band) {
      const KaTransform& t = *effect;
      for (int y = band.top; y < band.bottom; ++y) {
        BYTE* to = Target(band.left, y);
        for (int x = band.left; x < band.right; ++x, to += kBytes) {
          CPoint s;
          KaFinePoint f;
          if (soft_) {
            if (t.Map(x, y, s) ? !t.MapFine(x, y, f) : !t.MapEdge(x, y, f)) continue;
          } else if (!t.Map(x, y, s) || !OnSprite(s) || !t.MapFine(x, y, f)) {
            continue;
          }
          if (plain_) {
            PaintFine<kBytes, kFast>(source_, f.x, f.y, Limits(source_, f.Box), s, soft_, to);
          } else {
            Composited<kFast>(f, s, to);
          }
        }
      }
    });
    stats_.Mapped += piece.Width64() * piece.Height64();
  }

  // A pixel of a sprite placed elsewhere than (0, 0), or composited other
  // than by copying: the point, its box and its nearest pixel moved into
  // the sprite's coordinates, blended as PaintFine blends (colour key: the
  // neighbours of the key's colour do not count), the blend put on the
  // target by the composite.
  template <bool kFast>
  void Composited(const KaFinePoint& f, CPoint nearest, BYTE* to) {
    const std::int64_t dx = view_.at.x, dy = view_.at.y;
    CompositedAt<kFast>(f.x - 256 * dx, f.y - 256 * dy, Limits(source_, f.Box, dx, dy), nearest.x - dx,
                        nearest.y - dy, to);
  }
  // The same for the point (fx, fy), the limits and the nearest pixel in
  // the sprite's coordinates.
  template <bool kFast>
  void CompositedAt(std::int64_t fx, std::int64_t fy, const Limits& limits, std::int64_t nearestX,
                    std::int64_t nearestY, BYTE* to) const {
    const CompositeRule& rule = view_.composite;
    // Gather fills the first n; zeroed so that the compiler sees every read set.
    std::uint32_t word[5] = {}, weight[5] = {};
    int n = Gather<kBytes>(source_, fx, fy, limits, word, weight);
    const int gathered = n;
    if (rule.mode == Compose::KEY) {
      int kept = 0;
      for (int k = 0; k < n; ++k) {
        if (!rule.Keyed(word[k])) word[kept] = word[k], weight[kept] = weight[k], ++kept;
      }
      n = kept;
    }
    std::uint32_t value;
    if (soft_) {
      if (n == 0) return;
      AddTargetShare<kBytes>(word, weight, n, to);
      value = Blend<kBytes, kFast>(source_.fields, word, weight, n);
    } else if (gathered == 0) {
      value = LoadPixel<kBytes>(source_.bits + std::ptrdiff_t(nearestY) * source_.pitch +
                                std::ptrdiff_t(nearestX) * kBytes);
      if (rule.mode == Compose::KEY && rule.Keyed(value)) return;
    } else {
      if (n == 0) return;
      value = Blend<kBytes, kFast>(source_.fields, word, weight, n);
    }
    if (rule.mode == Compose::OVER) {
      PutValue<kBytes>(rule, to, value);
    } else {
      StorePixel<kBytes>(to, value);  // a blend that happens to be the key's colour is painted
    }
  }

  bool Plain() const { return plain_; }

  // The pixels of an overlapping list's members (crowd.pieces, each of
  // its member crowd.owners[k]) as the list composes them. A still list
  // (keep: its description made; one clip) is painted again from a kept
  // table of its blends, keyed on the description; otherwise pixel by pixel
  // from the members' cells.
  void Crowd(const SmoothCrowd& crowd, bool keep) {
    if (keep && CrowdTabled(crowd)) return;
    const SmoothCrowdMember* members = crowd.members.data();
    std::uint32_t looked = UINT32_MAX;
    const std::uint32_t* table = nullptr;
    for (std::size_t p = 0; p < crowd.pieces.size(); ++p) {
      const std::uint32_t index = crowd.owners[p];
      if (index != looked) looked = index, table = MemberTable(members[index]);
      if (table) {
        MemberRows(members, index, table, crowd.pieces[p]);
        continue;
      }
      // Counted as painted, by the parts: an earlier neighbour's pixels are not its own.
      batch_.Add(crowd.pieces[p], kSmooth, [this, members, index](const CRect& band, KaPaintStats& stats) {
        const SmoothCrowdMember& m = members[index];
        std::int64_t own = 0;
        for (int y = band.top; y < band.bottom; ++y) {
          BYTE* to = Target(band.left, y);
          for (int x = band.left; x < band.right; ++x, to += kBytes) {
            if (Earlier(m, x, y)) continue;
            ++own;
            CrowdPixel(members, index, x, y, to);
          }
        }
        stats.Spanned += own;
      });
    }
  }

  int SourceWidth() const { return view_.sourceWidth; }
  int SourceHeight() const { return view_.sourceHeight; }

  struct Row {
    int offer;  // the kind of offer it takes, or kAnyOffer
    bool (*takes)(const KaTransformOffer&);
    // Paints the piece; false when it turns out not to take it after all
    // (no kept table for it), and the next row is tried.
    bool (Route::*paint)(const KaTransform&, const KaTransformOffer&, const CRect&);
    // The statistic the route's pixels count as; null where the route
    // counts them itself.
    std::int64_t KaPaintStats::*counts;
  };
  static bool Always(const KaTransformOffer&) { return true; }
  static bool NoCells(const KaTransformOffer& o) { return !o.Cells; }
  // Every way a pixel of one effect is painted smooth, in the order tried;
  // MapFine last.
  static const Row kRows[];  // defined below the class

  // The fast path for one effect (not a list) over a piece of its Covered.
  void Leaf(const KaTransform& t, const KaTransformOffer& offer, const CRect& piece) {
    for (const Row& row : kRows) {
      if (!Takes(row.offer, offer.Kind) || !row.takes(offer) || !(this->*row.paint)(t, offer, piece)) continue;
      if (row.counts) stats_.*row.counts += piece.Width64() * piece.Height64();
      return;
    }
  }

 private:
  // paint(band) for bands of whole rows of piece, recorded in the paint's
  // batch (painted at once without an executor). Each band writes only its
  // own pixels and reads what every band reads; paint keeps by value what
  // it reads of the caller's. The paint's stats are counted by the caller,
  // for the whole piece.
  template <class Paint>
  void Share(const CRect& piece, PixelCost weight, const Paint& paint) {
    batch_.Add(piece, weight, [paint](const CRect& band, KaPaintStats&) { paint(band); });
  }

  // Before the kept tables may let one go: a recorded piece may read it.
  void BeforeFind(std::size_t words) {
    if (batch_.Pending() && tables_->MayEvict(words)) batch_.Run();
  }

  BYTE* Target(int x, int y) const {
    return view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(x) * kBytes;
  }
  bool OnSource(const CPoint& s) const {
    return unsigned(s.x) < unsigned(view_.sourceWidth) && unsigned(s.y) < unsigned(view_.sourceHeight);
  }
  // The same for a point in the target's coordinates, the sprite at view_.at.
  bool OnSprite(const CPoint& s) const {
    return std::uint64_t(std::int64_t(s.x) - view_.at.x) < std::uint64_t(view_.sourceWidth) &&
           std::uint64_t(std::int64_t(s.y) - view_.at.y) < std::uint64_t(view_.sourceHeight);
  }

  // One pixel of a buffered effect from its cell and fine cell (column and
  // fineColumn: the cells' columns, fineColumn null without fine cells).
  // kPlain: a copy from a sprite at (0, 0); otherwise limits are in the
  // sprite's coordinates and the blend goes through CompositedAt.
  template <bool kPlain = true>
  [[gnu::always_inline]] inline void CellPixel(const CPoint* column, const CPoint* fineColumn, std::int64_t j,
                                               std::int64_t ox, std::int64_t oy, unsigned cx, unsigned cy,
                                               const Limits& limits, BYTE* to) {
    const CPoint e = column[j];
    const bool valid = unsigned(e.x) < cx && unsigned(e.y) < cy;
    const std::int64_t sx = ox + e.x, sy = oy + e.y;
    if constexpr (!kPlain) {
      const std::int64_t dx = view_.at.x, dy = view_.at.y;
      if (soft_) {
        if (!valid) {
          if (!fineColumn) return;
          const CPoint f = fineColumn[j];
          CompositedAt<true>(ox * 256 + f.x - 256 * dx, oy * 256 + f.y - 256 * dy, limits, 0, 0, to);
          return;
        }
      } else if (!valid || std::uint64_t(sx - dx) >= std::uint64_t(view_.sourceWidth) ||
                 std::uint64_t(sy - dy) >= std::uint64_t(view_.sourceHeight)) {
        return;
      }
      std::int64_t fx = sx * 256, fy = sy * 256;
      if (fineColumn) {
        const CPoint f = fineColumn[j];
        fx = ox * 256 + f.x;
        fy = oy * 256 + f.y;
      }
      CompositedAt<true>(fx - 256 * dx, fy - 256 * dy, limits, sx - dx, sy - dy, to);
      return;
    }
    if (soft_) {
      // An edge: the fine cell of a cell that is no source.
      if (!valid) {
        if (!fineColumn) return;
        const CPoint f = fineColumn[j];
        PaintFine<kBytes, true>(source_, ox * 256 + f.x, oy * 256 + f.y, limits, CPoint(), true, to);
        return;
      }
    } else if (!valid || sx < 0 || sy < 0 || sx >= view_.sourceWidth || sy >= view_.sourceHeight) {
      return;
    }
    std::int64_t fx = sx * 256, fy = sy * 256;
    if (fineColumn) {
      const CPoint f = fineColumn[j];
      fx = ox * 256 + f.x;
      fy = oy * 256 + f.y;
    }
    PaintFine<kBytes, true>(source_, fx, fy, limits, CPoint(int(sx), int(sy)), soft_, to);
  }

  static KaRect BoxOf(const KaTransformOffer& offer) {
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    return KaRect(int(ox), int(oy), int(std::min<std::int64_t>(ox + offer.Cells->cx, INT32_MAX)),
                  int(std::min<std::int64_t>(oy + offer.Cells->cy, INT32_MAX)));
  }

  // A buffered effect's cells (coverage and the nearest pixel) and fine
  // cells (the point blended): from a kept table where one can be kept and
  // holds for this paint, else read directly, in strips of columns row by
  // row so that the column-major cells are read a few lines at a time.
  bool NoSource(const KaTransform&, const KaTransformOffer&, const CRect&) { return true; }
  bool FromTable(const KaTransform&, const KaTransformOffer& offer, const CRect& piece) { return Tabled(offer, piece); }
  bool FromCells(const KaTransform&, const KaTransformOffer& offer, const CRect& piece) {
    Cells(offer, piece);
    return true;
  }
  bool FromFormula(const KaTransform& t, const KaTransformOffer& offer, const CRect& piece) {
    const KaRowFormula& r = offer.Rows;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const bool sums = std::isfinite(r.CosAngle) && std::isfinite(r.SinAngle) && std::isfinite(r.AxisX) &&
                      std::isfinite(r.AxisY) && std::isfinite(r.ShiftX) && std::isfinite(r.ShiftY) && pitch > 0 &&
                      std::int64_t(view_.sourceHeight) * pitch < std::int64_t(kBilinearMarks);
    if (!plain_ && !sums) {
      Mapped<true>(t, piece);  // the pixel-by-pixel formula reads a sprite at (0, 0) only
      return true;
    }
    Rotation(r, piece);
    return true;
  }
  bool ByMapFine(const KaTransform& t, const KaTransformOffer&, const CRect& piece) {
    Mapped<true>(t, piece);
    return true;
  }

  // Cells a crowd member's table describes the sources of together: 8 cost
  // a table half a word a pixel more than whole rows.
  static constexpr std::size_t kChunk = 8;

  // Whether an earlier neighbour of m holds (x, y): the pixel is then its.
  static bool Earlier(const SmoothCrowdMember& m, int x, int y) {
    for (std::uint32_t k = 0; k < m.earlier; ++k) {
      if (m.nearAreas[k].PtInRect(CPoint(x, y))) return true;
    }
    return false;
  }

  // The point blended for pixel (x, y) of crowd member index (whose pixel
  // it is), the Box around it and the nearest pixel, as the list answers
  // them: its Map's chain followed through the members' cells, the last
  // member that answered blending from its fine cell at the point it was
  // asked (MapFine); soft, where the member has no source there and no
  // later one holds the pixel, from its fine cell there (MapEdge). False
  // where the pixel is not painted.
  bool CrowdPoint(const SmoothCrowdMember* crowd, std::uint32_t index, int x, int y, std::int64_t& fx,
                  std::int64_t& fy, KaRect& box, CPoint& nearest) const {
    // The chain: at holds the current point (cx, cy), asked there.
    std::uint32_t at = index;
    int cx = x, cy = y, askedX = x, askedY = y;
    bool answer = false;
    for (;;) {
      const SmoothCrowdMember& n = crowd[at];
      const CPoint e = n.buffer->Columns[cx - n.origin.x][cy - n.origin.y];
      answer = unsigned(e.x) < unsigned(n.buffer->cx) && unsigned(e.y) < unsigned(n.buffer->cy);
      askedX = cx, askedY = cy;
      if (answer) cx = n.origin.x + e.x, cy = n.origin.y + e.y;
      std::uint32_t k = n.earlier;
      while (k < n.count && !n.nearAreas[k].PtInRect(CPoint(cx, cy))) ++k;
      if (k == n.count) break;
      at = n.near[k];
    }
    const SmoothCrowdMember& last = crowd[at];
    if (!answer) {
      // A point that did not move: only the first member held it.
      if (!soft_ || at != index || !last.fine) return false;
    } else if (!soft_ && !OnSource(CPoint(cx, cy))) {
      return false;
    }
    fx = std::int64_t(cx) * 256, fy = std::int64_t(cy) * 256;
    if (last.fine) {
      const CPoint f = last.fine->Columns[askedX - last.origin.x][askedY - last.origin.y];
      fx = std::int64_t(last.origin.x) * 256 + f.x;
      fy = std::int64_t(last.origin.y) * 256 + f.y;
    }
    box = KaRect(last.origin.x, last.origin.y, last.origin.x + last.buffer->cx, last.origin.y + last.buffer->cy);
    nearest = CPoint(cx, cy);
    return true;
  }

  // One pixel of a crowd, by the general rule.
  void CrowdPixel(const SmoothCrowdMember* crowd, std::uint32_t index, int x, int y, BYTE* to) const {
    std::int64_t fx, fy;
    KaRect box;
    CPoint nearest;
    if (!CrowdPoint(crowd, index, x, y, fx, fy, box, nearest)) return;
    PaintFine<kBytes, true>(source_, fx, fy, Limits(source_, box), nearest, soft_, to);
  }

  // A crowd member's own blends, kept as a buffered effect's piece is (Build,
  // all of its cells), with after them, for each run of kChunk cells of a
  // row, the rectangle their sources span relative to its origin (empty:
  // none): the table holds wherever the member moves. Null when there is
  // none, or the source does not hold what it blends.
  const std::uint32_t* MemberTable(const SmoothCrowdMember& m) {
    const PIXEL_OP_BUFFER<CPoint>& cells = *m.buffer;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    if (!tables_ || !m.fine || pitch <= 0 || cells.cx <= 0 || cells.cy <= 0) return nullptr;
    // Offsets stay below the marks.
    if (std::int64_t(cells.cy) * pitch + std::int64_t(cells.cx) * kBytes >= std::int64_t(kBilinearMarks)) {
      return nullptr;
    }
    const std::size_t width = std::size_t(cells.cx), height = std::size_t(cells.cy);
    const std::size_t pixels = width * height, chunks = (width + kChunk - 1) / kChunk;
    SmoothMemberKey key;
    key.cells = cells.Serial;
    key.fine = m.fine->Serial;
    key.pitch = pitch;
    key.bytes = kBytes;
    key.soft = soft_;
    const std::size_t words = pixels + (pixels + 1) / 2 + height + 4 + 4 * chunks * height;
    bool toFill = false;
    BeforeFind(words);
    KeptTables::Table* table = tables_->Find(key, words, toFill);
    if (!table) return nullptr;
    std::uint32_t* data = table->words.data();
    if (toFill) {
      KaTransformOffer offer;
      offer.Kind = KaTransformOffer::CELLS;
      offer.Cells = m.buffer;
      offer.Fine = m.fine;
      offer.Origin = m.origin;
      Build(offer, CRect(m.origin.x, m.origin.y, int(m.origin.x + width), int(m.origin.y + height)), data);
      std::uint32_t* spans = data + pixels + (pixels + 1) / 2 + height + 4;
      for (std::size_t r = 0; r < height; ++r) {
        for (std::size_t c = 0; c < chunks; ++c) {
          std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
          for (std::size_t i = c * kChunk; i < std::min(width, (c + 1) * kChunk); ++i) {
            const CPoint e = cells.Columns[i][r];
            if (unsigned(e.x) >= unsigned(cells.cx) || unsigned(e.y) >= unsigned(cells.cy)) continue;
            minX = std::min(minX, e.x), maxX = std::max(maxX, e.x);
            minY = std::min(minY, e.y), maxY = std::max(maxY, e.y);
          }
          std::uint32_t* at = spans + 4 * (r * chunks + c);
          at[0] = std::uint32_t(minX), at[1] = std::uint32_t(minY), at[2] = std::uint32_t(maxX), at[3] = std::uint32_t(maxY);
        }
      }
    }
    const std::uint32_t* span = data + pixels + (pixels + 1) / 2 + height;
    const std::int64_t minX = std::int32_t(span[0]), minY = std::int32_t(span[1]);
    const std::int64_t maxX = std::int32_t(span[2]), maxY = std::int32_t(span[3]);
    const std::int64_t ox = m.origin.x, oy = m.origin.y;
    if (minX <= maxX && (ox + minX < 0 || oy + minY < 0 || ox + maxX >= view_.sourceWidth ||
                         oy + maxY >= view_.sourceHeight)) {
      return nullptr;
    }
    return data;
  }

  // A moving crowd member's piece from its own table (MemberTable), run by
  // run of kChunk cells: its pixels an earlier neighbour holds left to that
  // one, and a run whose pixels or whose cells' sources a later neighbour
  // may hold (the composition goes on there) painted by the general rule.
  void MemberRows(const SmoothCrowdMember* crowd, std::uint32_t index, const std::uint32_t* table,
                  const CRect& piece) {
    batch_.Add(piece, kSmooth, [this, crowd, index, table](const CRect& band, KaPaintStats& stats) {
      const SmoothCrowdMember& m = crowd[index];
      const PIXEL_OP_BUFFER<CPoint>& cells = *m.buffer;
      const std::size_t width = std::size_t(cells.cx), height = std::size_t(cells.cy);
      const std::size_t pixels = width * height, chunks = (width + kChunk - 1) / kChunk;
      const std::uint32_t* weights = table + pixels;
      const std::uint32_t* general = weights + (pixels + 1) / 2;
      const std::int32_t* spans = reinterpret_cast<const std::int32_t*>(general + height + 4);
      const int ox = m.origin.x, oy = m.origin.y;
      const std::ptrdiff_t base = std::ptrdiff_t(oy) * view_.sourcePitch + std::ptrdiff_t(ox) * kBytes;
      const KaRect box(ox, oy, int(std::int64_t(ox) + cells.cx), int(std::int64_t(oy) + cells.cy));
      const Limits limits(source_, box);
      std::int64_t tabled = 0, spanned = 0;
      for (int y = band.top; y < band.bottom; ++y) {
        const std::size_t r = std::size_t(y - oy);
        BYTE* row = Target(0, y);
        const std::uint32_t* kinds = table + r * width;
        // Pixels x0 .. x1 - 1 from the table.
        auto own = [&](int x0, int x1) {
          const std::size_t from = std::size_t(x0 - ox), to = std::size_t(x1 - ox);
          BlendRow(base, table, weights, r * width + from, to - from, row + std::ptrdiff_t(x0) * kBytes);
          for (std::size_t k = general[r]; k < to; k += kinds[k] & ~kBilinearMarks) {
            if (k < from) continue;
            CellPixel(cells.Columns[k], m.fine->Columns[k], std::int64_t(r), ox, oy, unsigned(cells.cx),
                      unsigned(cells.cy), limits, row + (std::ptrdiff_t(ox) + std::ptrdiff_t(k)) * kBytes);
          }
          tabled += x1 - x0;
        };
        // Whether the composition ends with the member for all of chunk c.
        auto ends = [&](std::size_t c) {
          const std::int32_t* at = spans + 4 * (r * chunks + c);
          const int left = ox + int(c * kChunk), right = int(std::min<std::int64_t>(left + kChunk, box.right));
          CRect reach(left, y, right, y + 1);
          if (at[0] <= at[2]) reach.UnionRect(reach, CRect(ox + at[0], oy + at[1], ox + at[2] + 1, oy + at[3] + 1));
          for (std::uint32_t k = m.earlier; k < m.count; ++k) {
            CRect meet;
            if (meet.IntersectRect(m.nearAreas[k], reach)) return false;
          }
          return true;
        };
        // The runs of the row no earlier neighbour holds.
        for (int x = band.left; x < band.right;) {
          int end = band.right;
          bool held = false;
          for (std::uint32_t k = 0; k < m.earlier; ++k) {
            const CRect& a = m.nearAreas[k];
            if (y < a.top || y >= a.bottom || a.right <= x) continue;
            if (a.left <= x) {
              held = true;
              end = std::max(x + 1, std::min(band.right, int(a.right)));
              break;
            }
            end = std::min(end, int(a.left));
          }
          if (held) {
            // Past one earlier Area holding x; the next run is looked at anew.
            x = end;
            continue;
          }
          // Chunk by chunk, consecutive ones the member ends painted together.
          for (int at = x; at < end;) {
            const std::size_t c = std::size_t(at - ox) / kChunk;
            const int next = std::min(end, ox + int((c + 1) * kChunk));
            if (ends(c)) {
              int stop = next;
              while (stop < end && ends(std::size_t(stop - ox) / kChunk)) {
                stop = std::min(end, ox + int((std::size_t(stop - ox) / kChunk + 1) * kChunk));
              }
              own(at, stop);
              at = stop;
            } else {
              for (int i = at; i < next; ++i) CrowdPixel(crowd, index, i, y, row + std::ptrdiff_t(i) * kBytes);
              spanned += next - at;
              at = next;
            }
          }
          x = end;
        }
      }
      stats.Tabled += tabled;
      stats.Spanned += spanned;
    });
  }

  // A still crowd painted again: from a kept table of its pieces' blends
  // (laid out as a buffered effect's, the offsets relative to the source's
  // first pixel; after the pixels' offsets and weights each piece row's
  // first general pixel, the count of the pixels the pieces own, then the
  // description), its general pixels by the chain again. False when there
  // is no table.
  bool CrowdTabled(const SmoothCrowd& crowd) {
    const std::ptrdiff_t pitch = view_.sourcePitch;
    if (!tables_ || pitch <= 0 || std::int64_t(view_.sourceHeight) * pitch >= std::int64_t(kBilinearMarks)) {
      return false;
    }
    std::size_t pixels = 0, rows = 0;
    for (const CRect& piece : crowd.pieces) {
      pixels += std::size_t(piece.Width()) * std::size_t(piece.Height());
      rows += std::size_t(piece.Height());
    }
    const std::vector<std::uint32_t>& description = crowd.description;
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::uint32_t w : description) hash = (hash ^ w) * 0x100000001B3ull;
    ListBlendsKey key;
    key.description = hash;
    key.pitch = pitch;
    key.words = int(description.size());
    key.bytes = kBytes;
    key.soft = soft_;
    const std::size_t weightWords = (pixels + 1) / 2;
    const std::size_t words = pixels + weightWords + rows + 1 + description.size();
    bool toFill = false;
    BeforeFind(words);
    KeptTables::Table* table = tables_->Find(key, words, toFill);
    if (!table) return false;
    std::uint32_t* offsets = table->words.data();
    std::uint32_t* weights = offsets + pixels;
    std::uint32_t* general = weights + weightWords;
    std::uint32_t* own = general + rows;
    // A hash alone could take another list for this one.
    if (!toFill && !std::equal(description.begin(), description.end(), own + 1)) return false;
    if (toFill) {
      std::fill(weights, general, 0u);
      BuildCrowd(crowd, offsets, weights, general, own);
      std::copy(description.begin(), description.end(), own + 1);
    }
    const SmoothCrowdMember* members = crowd.members.data();
    std::size_t first = 0, row = 0;
    for (std::size_t p = 0; p < crowd.pieces.size(); ++p) {
      const CRect piece = crowd.pieces[p];
      const std::uint32_t index = crowd.owners[p];
      const std::size_t width = std::size_t(piece.Width());
      Share(piece, kSmooth, [this, members, index, piece, width, first, row, offsets, weights, general](const CRect& band) {
        for (int y = band.top; y < band.bottom; ++y) {
          const std::size_t r = std::size_t(y - piece.top), at = first + r * width;
          BYTE* to = Target(piece.left, y);
          BlendRow(0, offsets, weights, at, width, to);
          const std::uint32_t* kinds = offsets + at;
          for (std::size_t k = general[row + r]; k < width; k += kinds[k] & ~kBilinearMarks) {
            CrowdPixel(members, index, piece.left + int(k), y, to + k * kBytes);
          }
        }
      });
      first += width * std::size_t(piece.Height());
      row += std::size_t(piece.Height());
    }
    stats_.Tabled += *own;
    return true;
  }

  // Fills a crowd's table: each pixel of each piece skipped (an earlier
  // neighbour's, or not painted), blended from its four neighbours where
  // they all lie in the Box and on the source, else painted by the general
  // rule; then each row's general pixels chained, and the pixels owned.
  void BuildCrowd(const SmoothCrowd& crowd, std::uint32_t* offsets, std::uint32_t* weights, std::uint32_t* general,
                  std::uint32_t* own) const {
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const SmoothCrowdMember* members = crowd.members.data();
    std::size_t first = 0, row = 0;
    std::uint32_t owned = 0;
    for (std::size_t p = 0; p < crowd.pieces.size(); ++p) {
      const CRect& piece = crowd.pieces[p];
      const std::uint32_t index = crowd.owners[p];
      const SmoothCrowdMember& m = members[index];
      const std::size_t width = std::size_t(piece.Width()), height = std::size_t(piece.Height());
      for (std::size_t r = 0; r < height; ++r) {
        const int y = piece.top + int(r);
        for (std::size_t k = 0; k < width; ++k) {
          const std::size_t at = first + r * width + k;
          const int x = piece.left + int(k);
          offsets[at] = kBilinearSkip;
          if (Earlier(m, x, y)) continue;
          ++owned;
          std::int64_t fx, fy;
          KaRect box;
          CPoint nearest;
          if (!CrowdPoint(members, index, x, y, fx, fy, box, nearest)) continue;
          const Limits limits(source_, box);
          const std::int64_t x0 = fx >> 8, y0 = fy >> 8;  // floor
          if (x0 >= limits.left && x0 + 1 < limits.right && y0 >= limits.top && y0 + 1 < limits.bottom) {
            offsets[at] = std::uint32_t(y0 * pitch + x0 * kBytes);
            weights[at >> 1] |= std::uint32_t(BilinearWeights(std::uint32_t(fx & 255), std::uint32_t(fy & 255)))
                                << (16 * (at & 1));
          } else {
            offsets[at] = kBilinearGeneral;
          }
        }
      }
      ChainGeneral(offsets + first, width, height, general + row);
      first += width * height;
      row += height;
    }
    *own = owned;
  }

  // The cells read directly (counted by the caller).
  void Cells(const KaTransformOffer& offer, const CRect& piece) {
    const PIXEL_OP_BUFFER<CPoint>& cells = *offer.Cells;
    const PIXEL_OP_BUFFER<CPoint>* fine = offer.Fine;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const Limits limits(source_, BoxOf(offer), view_.at.x, view_.at.y);  // the sprite's coordinates
    const unsigned cx = unsigned(cells.cx), cy = unsigned(cells.cy);
    // Eight columns a strip: at 1920 x 1080 the cells of 32 columns ran 1.2
    // times slower, their 64 streams of lines outrunning the prefetcher.
    constexpr int kStrip = 8;
    const PIXEL_OP_BUFFER<CPoint>* buffer = &cells;
    Share(piece, kSmooth, [this, buffer, fine, ox, oy, limits, cx, cy](const CRect& band) {
      const PIXEL_OP_BUFFER<CPoint>& cells = *buffer;
      for (std::int64_t x0 = band.left; x0 < band.right; x0 += kStrip) {
        const int n = int(std::min<std::int64_t>(kStrip, band.right - x0));
        const CPoint* column[kStrip];
        const CPoint* fineColumn[kStrip];
        for (int k = 0; k < n; ++k) {
          const std::int64_t i = x0 + k - ox;
          const bool inside = i >= 0 && i < cells.cx;
          column[k] = inside ? cells.Columns[i] : nullptr;
          fineColumn[k] = inside && fine ? fine->Columns[i] : nullptr;
        }
        for (int y = band.top; y < band.bottom; ++y) {
          const std::int64_t j = y - oy;
          if (j < 0 || j >= cells.cy) continue;
          BYTE* to = Target(int(x0), y);
          if (plain_) {
            for (int k = 0; k < n; ++k, to += kBytes) {
              if (column[k]) CellPixel(column[k], fineColumn[k], j, ox, oy, cx, cy, limits, to);
            }
          } else {
            for (int k = 0; k < n; ++k, to += kBytes) {
              if (column[k]) CellPixel<false>(column[k], fineColumn[k], j, ox, oy, cx, cy, limits, to);
            }
          }
        }
      }
    });
  }

  // The kept smooth table of a piece (smooth_route.h has its layout): made
  // from the cells and fine cells relative to the buffer's origin, so it
  // holds wherever the effect moves, as long as the source surface holds
  // every neighbour it blends (checked here, every paint, against the
  // rectangle they span). False when there is none to paint from.
  bool Tabled(const KaTransformOffer& offer, const CRect& piece) {
    const PIXEL_OP_BUFFER<CPoint>& cells = *offer.Cells;
    const PIXEL_OP_BUFFER<CPoint>* fine = offer.Fine;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    if (!tables_ || !fine || pitch <= 0) return false;
    // Offsets stay below the marks.
    if (std::int64_t(cells.cy) * pitch + std::int64_t(cells.cx) * kBytes >= std::int64_t(kBilinearMarks)) return false;
    if (ox + cells.cx > INT32_MAX || oy + cells.cy > INT32_MAX) return false;  // the Box would be cut short
    const std::int64_t left = piece.left - ox, top = piece.top - oy;
    if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return false;
    const std::size_t width = std::size_t(piece.Width64()), height = std::size_t(piece.Height64());
    const std::size_t pixels = width * height;
    SmoothCellsKey key;
    key.cells = cells.Serial;
    key.fine = fine->Serial;
    key.soft = soft_;
    key.pitch = pitch;
    key.bytes = kBytes;
    key.x = int(left);
    key.y = int(top);
    key.width = int(width);
    key.height = int(height);
    bool toFill = false;
    BeforeFind(pixels + (pixels + 1) / 2 + height + 4);
    KeptTables::Table* table = tables_->Find(key, pixels + (pixels + 1) / 2 + height + 4, toFill);
    if (!table) return false;
    std::uint32_t* words = table->words.data();
    const std::uint32_t* weights = words + pixels;
    const std::uint32_t* general = weights + (pixels + 1) / 2;
    const std::uint32_t* span = general + height;
    if (toFill) Build(offer, piece, words);
    // The rectangle the blended neighbours and nearest pixels span, relative
    // to the origin (empty when nothing is blended).
    const std::int64_t minX = std::int32_t(span[0]), minY = std::int32_t(span[1]);
    const std::int64_t maxX = std::int32_t(span[2]), maxY = std::int32_t(span[3]);
    // The origin on the sprite.
    const std::int64_t sx = ox - view_.at.x, sy = oy - view_.at.y;
    if (minX <= maxX && (sx + minX < 0 || sy + minY < 0 || sx + maxX >= view_.sourceWidth ||
                         sy + maxY >= view_.sourceHeight)) {
      return false;
    }
    const Limits limits(source_, BoxOf(offer), view_.at.x, view_.at.y);  // the sprite's coordinates
    const unsigned cx = unsigned(cells.cx), cy = unsigned(cells.cy);
    const std::ptrdiff_t base = std::ptrdiff_t(sy) * pitch + std::ptrdiff_t(sx) * kBytes;
    const PIXEL_OP_BUFFER<CPoint>* buffer = &cells;
    Share(piece, kSmooth,
          [this, buffer, fine, piece, width, words, weights, general, base, ox, oy, limits, cx, cy](const CRect& band) {
      const PIXEL_OP_BUFFER<CPoint>& cells = *buffer;
      for (std::size_t r = std::size_t(band.top - piece.top); r < std::size_t(band.bottom - piece.top); ++r) {
        const int y = piece.top + int(r);
        BYTE* to = Target(piece.left, y);
        const std::size_t first = r * width;
        const std::uint32_t* offsets = words + first;
        const std::int64_t j = y - oy;
        if (!plain_) {
          // Placed or composited: the interior pixels one by one, the keyed
          // ones among them and the general ones by the general rule.
          for (std::size_t k = 0; k < width; ++k) {
            const std::uint32_t offset = offsets[k];
            if (offset == kBilinearSkip) continue;
            BYTE* pixel = to + k * kBytes;
            if (offset < kBilinearMarks &&
                PutInterior(view_.source + (base + std::ptrdiff_t(offset)), BilinearWeightsOf(weights, first + k),
                            pixel)) {
              continue;
            }
            const std::int64_t i = piece.left + std::int64_t(k) - ox;
            CellPixel<false>(cells.Columns[i], fine->Columns[i], j, ox, oy, cx, cy, limits, pixel);
          }
          continue;
        }
        BlendRow(base, words, weights, first, width, to);
        for (std::size_t k = general[r]; k < width; k += offsets[k] & ~kBilinearMarks) {
          const std::int64_t i = piece.left + std::int64_t(k) - ox;
          CellPixel(cells.Columns[i], fine->Columns[i], j, ox, oy, cx, cy, limits, to + k * kBytes);
        }
      }
    });
    return true;
  }

  // Fills a smooth table for piece (pixels, their weights, each row's first
  // general pixel, or its width for none; the rectangle spanned), reading
  // the cells as Cells does. A pixel is blended
  // from the table where its four neighbours lie in the Box (the source
  // surface is checked when painting), general where some do not, else
  // skipped: hard, its cell names no source; soft, none of its neighbours
  // lies in the Box.
  void Build(const KaTransformOffer& offer, const CRect& piece, std::uint32_t* words) {
    const PIXEL_OP_BUFFER<CPoint>& cells = *offer.Cells;
    const PIXEL_OP_BUFFER<CPoint>& fine = *offer.Fine;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const std::size_t width = std::size_t(piece.Width64()), height = std::size_t(piece.Height64());
    const std::size_t pixels = width * height;
    std::uint32_t* weights = words + pixels;
    std::uint32_t* general = weights + (pixels + 1) / 2;
    std::uint32_t* span = general + height;
    std::fill(weights, general, 0u);
    const std::int64_t cx = cells.cx, cy = cells.cy;
    std::int64_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    constexpr int kStrip = 8;
    for (std::int64_t x0 = piece.left; x0 < piece.right; x0 += kStrip) {
      const int n = int(std::min<std::int64_t>(kStrip, piece.right - x0));
      for (std::size_t r = 0; r < height; ++r) {
        const std::int64_t j = piece.top + std::int64_t(r) - oy;
        const std::size_t first = r * width + std::size_t(x0 - piece.left);
        for (int k = 0; k < n; ++k) {
          const std::size_t at = first + std::size_t(k);
          const std::int64_t i = x0 + k - ox;
          words[at] = kBilinearSkip;
          if (i < 0 || i >= cx || j < 0 || j >= cy) continue;
          const CPoint e = cells.Columns[i][j];
          const bool valid = e.x >= 0 && e.x < cx && e.y >= 0 && e.y < cy;
          if (!valid && !soft_) continue;
          const CPoint f = fine.Columns[i][j];
          const std::int64_t px = f.x >> 8, py = f.y >> 8;  // floor
          if (px >= 0 && px + 1 < cx && py >= 0 && py + 1 < cy) {
            words[at] = std::uint32_t(py * pitch + px * kBytes);
            weights[at >> 1] |= std::uint32_t(BilinearWeights(std::uint32_t(f.x & 255), std::uint32_t(f.y & 255)))
                                << (16 * (at & 1));
            std::int64_t loX = px, hiX = px + 1, loY = py, hiY = py + 1;
            if (!soft_) {
              loX = std::min<std::int64_t>(loX, e.x), hiX = std::max<std::int64_t>(hiX, e.x);
              loY = std::min<std::int64_t>(loY, e.y), hiY = std::max<std::int64_t>(hiY, e.y);
            }
            minX = std::min(minX, loX), maxX = std::max(maxX, hiX);
            minY = std::min(minY, loY), maxY = std::max(maxY, hiY);
            continue;
          }
          if (soft_ && (px + 1 < 0 || px >= cx || py + 1 < 0 || py >= cy)) continue;
          words[at] = kBilinearGeneral;
        }
      }
    }
    ChainGeneral(words, width, height, general);
    span[0] = std::uint32_t(std::int32_t(minX));
    span[1] = std::uint32_t(std::int32_t(minY));
    span[2] = std::uint32_t(std::int32_t(maxX));
    span[3] = std::uint32_t(std::int32_t(maxY));
  }

  // A rotation's Map and MapFine arithmetic, inline, in runs of pixels:
  // first, for the whole run, the sums, their roundings and what each pixel
  // is (blended from its four neighbours, painted by the general rule, or
  // left alone), eight pixels at a time in AVX2; then the blends
  // (BlendRun), then the general pixels, their sums formed again. The row's
  // own terms are the same products Map forms, so the sums are Map's to the
  // bit. With a shift, the point blended is the formula's at (x - ShiftX,
  // y - ShiftY) while the pixels painted (hard edges) are still Map's: both
  // sums are formed.
  void Rotation(const KaRowFormula& r, const CRect& piece) {
    const KaRect& a = r.Area;
    // Where neighbours may be read, in the sprite's coordinates, and (for
    // the sums' kinds) in the points'.
    const Limits limits(source_, a, view_.at.x, view_.at.y);
    const Limits pointLimits = limits.Moved(view_.at.x, view_.at.y);
    const std::int64_t pixels = piece.Width64() * piece.Height64();
    const std::ptrdiff_t pitch = view_.sourcePitch;
    if (!std::isfinite(r.CosAngle) || !std::isfinite(r.SinAngle) || !std::isfinite(r.AxisX) ||
        !std::isfinite(r.AxisY) || !std::isfinite(r.ShiftX) || !std::isfinite(r.ShiftY) ||
        // offsets of neighbours on the source stay below the marks
        pitch <= 0 || std::int64_t(view_.sourceHeight) * pitch >= std::int64_t(kBilinearMarks)) {
      stats_.Rows += pixels;
      return RotationByPixel(r, piece, limits);
    }
    const std::int64_t x0 = std::max<std::int64_t>(piece.left, a.left);
    const std::int64_t x1 = std::min<std::int64_t>(piece.right, a.right);
    constexpr int kRun = 64;
    const std::int64_t origin = std::int64_t(view_.at.y) * pitch + std::int64_t(view_.at.x) * kBytes;
    const RowSums sums(r, pointLimits, pitch, kBytes, soft_, origin);
    bool avx2 = false;
#if defined(__x86_64__) && defined(__GNUC__)
    // The vector roundings truncate to 32 bits: only for an Area whose
    // points times 256 stay far inside that range (a value that does not
    // fit lies outside the Area, as its 64-bit self does).
    constexpr std::int64_t kNarrow = std::int64_t(1) << 21;
    avx2 = a.left > -kNarrow && a.top > -kNarrow && a.right < kNarrow && a.bottom < kNarrow &&
           (ActiveKernels().simd & kSimdAvx2) != 0;
#elif defined(__wasm_simd128__)
    // The same bound for the WebAssembly SIMD form (avx2: the vector form).
    constexpr std::int64_t kNarrow = std::int64_t(1) << 21;
    avx2 = a.left > -kNarrow && a.top > -kNarrow && a.right < kNarrow && a.bottom < kNarrow &&
           (ActiveKernels().simd & kSimdWasm128) != 0;
#endif
    if (plain_ && x0 < x1 &&
        RotationTabled(r, sums, avx2, CRect(int(x0), std::max(piece.top, a.top), int(x1),
                                            std::min(piece.bottom, a.bottom)))) {
      stats_.Tabled += pixels;
      return;
    }
    stats_.Rows += pixels;
    Share(piece, kSmooth, [this, a, sums, limits, avx2, x0, x1](const CRect& band) {
      std::uint32_t offsets[kRun], weights[kRun / 2];
      const std::int64_t y0 = std::max<std::int64_t>(band.top, a.top);
      const std::int64_t y1 = std::min<std::int64_t>(band.bottom, a.bottom);
      for (std::int64_t y = y0; y < y1; ++y) {
        const RowSums::Row row = sums.RowOf(y);
        for (std::int64_t run = x0; run < x1; run += kRun) {
          const int n = int(std::min<std::int64_t>(kRun, x1 - run));
          const std::int64_t first = run - a.left;
          RunKinds(sums, row, first, n, avx2, offsets, weights);
          BYTE* to = Target(int(run), int(y));
          if (!plain_) {
            PutRun(sums, row, first, n, offsets, weights, limits, to);
            continue;
          }
          BlendRow(0, offsets, weights, 0, std::size_t(n), to);
          for (int k = 0; k < n; ++k) {
            if (offsets[k] != kBilinearGeneral) continue;
            std::int64_t fx, fy, rx, ry;
            sums.Point(row, first + k, fx, fy, rx, ry);
            PaintGathered<kBytes, true>(source_, fx, fy, limits, CPoint(int(rx), int(ry)), soft_, to + k * kBytes);
          }
        }
      }
    });
  }

  // A run of a rotation's pixels (RunKinds' offsets and weights) from a
  // sprite placed elsewhere than (0, 0) or by a composite other than copy:
  // interior pixels blended from their four neighbours and put by the
  // composite (keyed, only where no neighbour that counts has the key's
  // colour), the others by the general rule (CompositedAt). limits: in the
  // sprite's coordinates.
  void PutRun(const RowSums& sums, const RowSums::Row& row, std::int64_t first, int n, const std::uint32_t* offsets,
              const std::uint32_t* weights, const Limits& limits, BYTE* to) const {
    const std::int64_t dx = view_.at.x, dy = view_.at.y;
    for (int k = 0; k < n; ++k) {
      const std::uint32_t offset = offsets[k];
      if (offset == kBilinearSkip) continue;
      BYTE* pixel = to + std::ptrdiff_t(k) * kBytes;
      if (offset < kBilinearMarks && PutInterior(view_.source + offset, BilinearWeightsOf(weights, std::size_t(k)), pixel)) {
        continue;
      }
      std::int64_t fx, fy, rx, ry;
      sums.Point(row, first + k, fx, fy, rx, ry);
      CompositedAt<true>(fx - 256 * dx, fy - 256 * dy, limits, rx - dx, ry - dy, pixel);
    }
  }

  // An interior pixel (its top-left neighbour at p, its weights w) blended
  // from its four neighbours and put on pixel by the composite; false,
  // nothing done, where keyed and a neighbour that counts has the key's
  // colour (the general rule then paints it).
  bool PutInterior(const BYTE* p, std::uint32_t w, BYTE* pixel) const {
    const CompositeRule& rule = view_.composite;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const std::uint32_t c00 = LoadPixel<kBytes>(p), c10 = LoadPixel<kBytes>(p + kBytes);
    const std::uint32_t c01 = LoadPixel<kBytes>(p + pitch), c11 = LoadPixel<kBytes>(p + pitch + kBytes);
    const std::uint32_t ax = w & 255, ay = w >> 8;
    if (rule.mode == Compose::KEY && (rule.Keyed(c00) || (ax && rule.Keyed(c10)) || (ay && rule.Keyed(c01)) ||
                                      (ax && ay && rule.Keyed(c11)))) {
      return false;
    }
    std::uint32_t value;
    if (kBytes != 2) {
      value = BlendBytes(c00, c10, c01, c11, ax, ay);
    } else {
      const std::uint32_t word[5] = {c00, c10, c01, c11, 0};
      const std::uint32_t weight[5] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay, 0};
      value = BlendInteger<kBytes>(source_.fields, word, weight, 4);
    }
    if (rule.mode == Compose::OVER) {
      PutValue<kBytes>(rule, pixel, value);
    } else {
      StorePixel<kBytes>(pixel, value);  // a blend that happens to be the key's colour is painted
    }
    return true;
  }

  // What the pixels first .. first + n - 1 of a row are and their weights
  // (offsets[k], weights of k, for pixel first + k), from the formula.
  static void RunKinds(const RowSums& sums, const RowSums::Row& row, std::int64_t first, int n, bool avx2,
                       std::uint32_t* offsets, std::uint32_t* weights) {
    int k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (avx2) k = sums.KindsOfEight(row, first, n, offsets, weights);
#elif defined(__wasm_simd128__)
    if (avx2) k = sums.KindsOfFour(row, first, n, offsets, weights);
#else
    (void)avx2;
#endif
    if (k < n) std::fill(weights + k / 2, weights + (n + 1) / 2, 0u);
    for (; k < n; ++k) {
      std::int64_t fx, fy, rx, ry;
      sums.Point(row, first + k, fx, fy, rx, ry);
      offsets[k] = sums.Kind(fx, fy, rx, ry);
      weights[k >> 1] |= BilinearWeights(std::uint32_t(fx & 255), std::uint32_t(fy & 255)) << (16 * (k & 1));
    }
  }

  // The interior pixels begin .. begin + count - 1 of a table or a run,
  // blended into to onwards.
  void BlendRow(std::ptrdiff_t base, const std::uint32_t* offsets, const std::uint32_t* weights, std::size_t begin,
                std::size_t count, BYTE* to) const {
    const std::ptrdiff_t pitch = view_.sourcePitch;
    if (kBytes != 2) return BlendRun(BilinearRun{view_.source, base, pitch, offsets, weights, begin, count, to}, kBytes);
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t offset = offsets[begin + k];
      if (offset >= kBilinearMarks) continue;
      const BYTE* p = view_.source + (base + std::ptrdiff_t(offset));
      const std::uint32_t w = BilinearWeightsOf(weights, begin + k);
      const std::uint32_t ax = w & 255, ay = w >> 8;
      const std::uint32_t word[5] = {LoadPixel<2>(p), LoadPixel<2>(p + 2), LoadPixel<2>(p + pitch), LoadPixel<2>(p + pitch + 2), 0};
      const std::uint32_t weight[5] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay, 0};
      StorePixel<2>(to + k * 2, BlendInteger<2>(source_.fields, word, weight, 4));
    }
  }

  // Each row's general pixels chained: a row's first, and in each the step
  // to the next (to the row's end from its last).
  static void ChainGeneral(std::uint32_t* words, std::size_t width, std::size_t height, std::uint32_t* general) {
    for (std::size_t r = 0; r < height; ++r) {
      std::uint32_t* row = words + r * width;
      std::size_t next = width;
      for (std::size_t k = width; k-- > 0;) {
        if (row[k] != kBilinearGeneral) continue;
        row[k] = kBilinearMarks | std::uint32_t(next - k);
        next = k;
      }
      general[r] = std::uint32_t(next);
    }
  }

  // A still rotation painted again (the same formula, piece, source pitch
  // and size, and edges): from a kept table of what the formula made of
  // each pixel, as a buffered effect is, instead of forming the sums again.
  // A turning rotation never repeats its key, so it only leaves notes.
  // part: the piece within the Area. False when there is no table.
  bool RotationTabled(const KaRowFormula& r, const RowSums& sums, bool avx2, const CRect& part) {
    if (!tables_ || part.IsRectEmpty()) return false;
    const KaRect& a = r.Area;
    auto bits = [](float v) {
      std::uint32_t b;
      std::memcpy(&b, &v, 4);
      return b;
    };
    auto bits64 = [](double v) {
      std::uint64_t b;
      std::memcpy(&b, &v, 8);
      return b;
    };
    RotationBlendsKey key;
    key.soft = soft_;
    key.pitch = view_.sourcePitch;
    key.bytes = kBytes;
    key.x = part.left;
    key.y = part.top;
    key.width = part.Width();
    key.height = part.Height();
    key.cosAngle = bits(r.CosAngle);
    key.sinAngle = bits(r.SinAngle);
    key.axisX = bits(r.AxisX);
    key.axisY = bits(r.AxisY);
    key.shiftX = bits64(r.ShiftX);
    key.shiftY = bits64(r.ShiftY);
    key.areaLeft = a.left;
    key.areaTop = a.top;
    key.areaRight = a.right;
    key.areaBottom = a.bottom;
    key.sourceWidth = view_.sourceWidth;
    key.sourceHeight = view_.sourceHeight;
    const std::size_t width = std::size_t(part.Width()), height = std::size_t(part.Height());
    const std::size_t pixels = width * height;
    bool toFill = false;
    BeforeFind(pixels + (pixels + 1) / 2 + height);
    KeptTables::Table* table = tables_->Find(key, pixels + (pixels + 1) / 2 + height, toFill);
    if (!table) return false;
    std::uint32_t* words = table->words.data();
    std::uint32_t* weights = words + pixels;
    std::uint32_t* general = weights + (pixels + 1) / 2;
    if (toFill) {
      std::fill(weights, general, 0u);
      constexpr int kRun = 64;
      std::uint32_t offsets[kRun], runWeights[kRun / 2];
      for (std::size_t row = 0; row < height; ++row) {
        const RowSums::Row sumsRow = sums.RowOf(part.top + std::int64_t(row));
        for (std::size_t run = 0; run < width; run += kRun) {
          const int n = int(std::min<std::size_t>(kRun, width - run));
          RunKinds(sums, sumsRow, std::int64_t(part.left) - a.left + std::int64_t(run), n, avx2, offsets, runWeights);
          const std::size_t at = row * width + run;
          std::memcpy(words + at, offsets, std::size_t(n) * sizeof(std::uint32_t));
          for (int k = 0; k < n; ++k) {
            weights[(at + k) >> 1] |= BilinearWeightsOf(runWeights, std::size_t(k)) << (16 * ((at + k) & 1));
          }
        }
      }
      ChainGeneral(words, width, height, general);
    }
    const Limits limits(source_, a);
    Share(part, kSmooth, [this, part, width, words, weights, general, sums, limits, a](const CRect& band) {
      for (int y = band.top; y < band.bottom; ++y) {
        const std::size_t row = std::size_t(y - part.top), first = row * width;
        BYTE* to = Target(part.left, y);
        BlendRow(0, words, weights, first, width, to);
        const RowSums::Row sumsRow = sums.RowOf(y);
        const std::uint32_t* offsets = words + first;
        for (std::size_t k = general[row]; k < width; k += offsets[k] & ~kBilinearMarks) {
          std::int64_t fx, fy, rx, ry;
          sums.Point(sumsRow, std::int64_t(part.left) - a.left + std::int64_t(k), fx, fy, rx, ry);
          PaintGathered<kBytes, true>(source_, fx, fy, limits, CPoint(int(rx), int(ry)), soft_, to + k * kBytes);
        }
      }
    });
    return true;
  }

  // The same with the library's roundings pixel by pixel, for a formula
  // holding an infinity or a NaN, or a placement.
  void RotationByPixel(const KaRowFormula& r, const CRect& piece, const Limits& limits) {
    const KaRect& a = r.Area;
    const RowSums sums(r, limits, view_.sourcePitch, kBytes, soft_);
    const bool shifted = r.ShiftX != 0.0 || r.ShiftY != 0.0;
    Share(piece, kSmooth, [this, a, sums, r, shifted, limits](const CRect& band) {
      for (int y = band.top; y < band.bottom; ++y) {
        BYTE* to = Target(band.left, y);
        const std::int64_t ay = std::int64_t(y) - a.top;
        const RowSums::Row row = sums.RowOf(y);
        for (int x = band.left; x < band.right; ++x, to += kBytes) {
          const std::int64_t ax = std::int64_t(x) - a.left;
          if (ax < 0 || ay < 0 || ax >= a.Width64() || ay >= a.Height64()) continue;
          float sx, sy;
          sums.Sums(double(ax) - r.ShiftX, row.dyShifted, sx, sy);
          const std::int64_t fx = KaFineOf(sx), fy = KaFineOf(sy);
          if (soft_) {
            PaintFine<kBytes, true>(source_, fx, fy, limits, CPoint(), true, to);
            continue;
          }
          if (shifted) sums.Sums(double(ax), row.dy, sx, sy);
          const int rx = kafx::round(sx), ry = kafx::round(sy);
          if (rx < a.left || rx >= a.right || ry < a.top || ry >= a.bottom) continue;
          const CPoint s{rx, ry};
          if (!OnSource(s)) continue;
          PaintFine<kBytes, true>(source_, fx, fy, limits, s, false, to);
        }
      }
    });
  }

  bool soft_;
  const SmoothView& view_;
  KaPaintStats& stats_;
  KeptTables* tables_;
  PaintBatch& batch_;  // where the pieces' rows are recorded
  Source source_;
  bool plain_;  // a copy from a sprite at (0, 0)
};

// The rows of Route::kRows.
template <int kBytes>
const typename Route<kBytes>::Row Route<kBytes>::kRows[] = {
    {KaTransformOffer::CELLS, NoCells, &Route::NoSource, &KaPaintStats::Sourceless},
    {KaTransformOffer::CELLS, Always, &Route::FromTable, &KaPaintStats::Tabled},
    {KaTransformOffer::CELLS, Always, &Route::FromCells, &KaPaintStats::Spanned},
    {KaTransformOffer::ROW_FORMULA, Always, &Route::FromFormula, nullptr},  // a kept table or the formula
    {kAnyOffer, Always, &Route::ByMapFine, nullptr},
};

// Whether an effect's sources stay inside rect, so that a list's
// composition ends with it there.
bool SourcesStayIn(const KaTransformOffer& offer, const CRect& rect) {
  if (offer.Kind == KaTransformOffer::ROW_FORMULA) return rect.left <= offer.Rows.Area.left &&
                                                            rect.top <= offer.Rows.Area.top &&
                                                            offer.Rows.Area.right <= rect.right &&
                                                            offer.Rows.Area.bottom <= rect.bottom;
  if (offer.Kind != KaTransformOffer::CELLS) return false;
  if (!offer.Cells) return true;
  return rect.left <= offer.Origin.x && rect.top <= offer.Origin.y &&
         std::int64_t(offer.Origin.x) + offer.Cells->cx <= rect.right &&
         std::int64_t(offer.Origin.y) + offer.Cells->cy <= rect.bottom;
}

template <int kBytes>
class SmoothRule;
template <int kBytes>
using SmoothWalk = Walk<CPoint, KaTransform, SmoothRule<kBytes>>;

// The smooth paint's routes (Route) under the walk: an effect's piece by
// its own route where the effect painted answers there as the effect does,
// else through the painted effect's MapFine.
template <int kBytes>
class SmoothRule {
 public:
  using Walk = SmoothWalk<kBytes>;

  SmoothRule(Route<kBytes>& route, bool fast, SmoothCrowd& crowd) : route_(route), fast_(fast), crowd_(crowd) {}

  // A member's piece is its own where its sources stay in its rectangle
  // (no other member of a list it stands alone in then takes them further)
  // and no list above it can answer where it has no source: at the top of
  // the tree, in a disjoint list of single effects, or in nested lists
  // where it stands alone all the way down (Alone).
  void Leaf(Walk& walk, const KaTransform& node, const KaTransformOffer& offer, const CRect& piece,
            const CRect* member, bool) {
    if (member) {
      CRect inside;
      const bool alone = (!walk.Nested() || Alone(walk, &node)) && SourcesStayIn(offer, *member) &&
                         inside.IntersectRect(piece, *member) && inside == piece;
      if (!alone) return route_.template Mapped<true>(walk.Root(), piece);
    }
    route_.Leaf(node, offer, piece);
  }

  void Mapped(const KaTransform& effect, const CRect& piece) {
    if (fast_) return route_.template Mapped<true>(effect, piece);
    route_.template Mapped<false>(effect, piece);
  }

  // Members that meet others: each pixel once, from the members' cells where
  // they are all buffered effects covering their Areas (Crowd), else
  // through the painted effect's MapFine. At the top of the tree, or deeper
  // where the list stands alone (Alone), the list's composition is what the
  // root answers: a chain through the members never leaves the Areas of
  // those that meet others, so members standing alone (nested lists among
  // them) take no part in it.
  bool Overlaps(Walk& walk, const KaTransformOffer& offer, int depth) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    ListScratch& at = walk.Depth(depth);
    // A crowd reads a sprite at (0, 0) and copies; otherwise MapFine below.
    if (route_.Plain() && (depth == 0 || Alone(walk, &list)) && walk.OwnedByCover(list, depth) &&
        Crowd(walk, offer, depth)) {
      crowd_.pieces.clear();
      crowd_.owners.clear();
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (at.isolated[i]) continue;
        walk.EachClipped(at.covers[i], [&](const CRect& piece) {
          crowd_.pieces.push_back(piece);
          crowd_.owners.push_back(i);
        });
      }
      route_.Crowd(crowd_, walk.OneClip() && Describe(walk, offer, at));
      return true;
    }
    at.shared.Clear();
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (at.isolated[i]) continue;
      for (const KaRect& covered : list.Members[i]->Covered) {
        if (!walk.EachNew(at.shared, covered,
                          [&](const CRect& piece) { route_.template Mapped<true>(walk.Root(), piece); })) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  // Fills crowd_.members for the members of list that are not isolated;
  // false when one is not a buffered effect covering all of its Area.
  bool Crowd(Walk& walk, const KaTransformOffer& offer, int depth) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    ListScratch& at = walk.Depth(depth);
    walk.MakeGrid(list, depth);
    walk.FindNeighbours(list, depth);
    std::vector<SmoothCrowdMember>& members = crowd_.members;
    members.assign(list.Count, SmoothCrowdMember());
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (at.isolated[i]) continue;
      const KaTransform& member = *offer.Kept[i].Interface;
      KaTransformOffer o;
      member.Offer(o);
      const KaRect& a = member.Area;
      if (o.Kind != KaTransformOffer::CELLS || !o.Cells || at.covers[i] != a) return false;
      const PIXEL_OP_BUFFER<CPoint>& cells = *o.Cells;
      if (o.Origin.x != a.left || o.Origin.y != a.top || cells.cx != a.Width64() || cells.cy != a.Height64()) {
        return false;
      }
      SmoothCrowdMember& m = members[i];
      m.buffer = &cells;
      m.fine = o.Fine;
      m.origin = o.Origin;
      m.near = at.near.data() + at.nearStart[i];
      m.nearAreas = at.nearAreas.data() + at.nearStart[i];
      m.count = at.nearStart[i + 1] - at.nearStart[i];
      while (m.earlier < m.count && m.near[m.earlier] < i) ++m.earlier;
    }
    return true;
  }

  // Whether what (a leaf effect, or a list as PIXEL_OP_LIST) stands alone
  // at every depth of the tree: everywhere it occurs, it and each list it
  // lies in has an Area meeting no other member's of its own list. The
  // root's composition over a point of its Area is then its own: no other
  // member at any depth holds the point, before it or after (a disjoint
  // list's members may still meet by Area: a nested list's Area bounds
  // what it covers, and where none of its members holds a point it answers
  // with the point itself). Found once a paint, for nested trees only.
  bool Alone(const Walk& walk, const void* what) {
    std::vector<SmoothCrowd::Place>& places = crowd_.places;
    if (!placed_) {
      placed_ = true;
      places.clear();
      std::vector<std::pair<const KaTransform*, bool>>& stack = crowd_.stack;
      stack.assign(1, {&walk.Root(), true});
      while (!stack.empty()) {
        const auto [node, alone] = stack.back();
        stack.pop_back();
        KaTransformOffer offer;
        node->Offer(offer);
        if (offer.Kind != KaTransformOffer::MEMBERS) {
          places.push_back({node, alone});
          continue;
        }
        const PIXEL_OP_LIST<CPoint>& list = *offer.List;
        places.push_back({&list, alone});
        FindIsolated(list, crowd_.order, crowd_.isolated);
        for (std::uint32_t i = 0; i < list.Count && i < offer.KeptCount; ++i) {
          if (offer.Kept[i].Interface) stack.push_back({offer.Kept[i].Interface, alone && crowd_.isolated[i]});
        }
      }
      std::sort(places.begin(), places.end(), [](const SmoothCrowd::Place& a, const SmoothCrowd::Place& b) {
        return std::less<const void*>()(a.what, b.what);
      });
    }
    auto at = std::lower_bound(places.begin(), places.end(), what, [](const SmoothCrowd::Place& a, const void* b) {
      return std::less<const void*>()(a.what, b);
    });
    bool alone = at != places.end() && at->what == what;
    for (; at != places.end() && at->what == what; ++at) alone = alone && at->alone;
    return alone;
  }

  // What the crowd's pixels depend on, in words (crowd_.description): the
  // clip and the target, the source's size, and each member that meets
  // others (its index, Area, cover, cells' and fine cells' serials). The
  // source's pitch, the pixel size and the edges are in the table's key.
  bool Describe(const Walk& walk, const KaTransformOffer& offer, const ListScratch& at) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    std::vector<std::uint32_t>& description = crowd_.description;
    description.clear();
    auto put = [&](std::int64_t v) {
      description.push_back(std::uint32_t(v));
      description.push_back(std::uint32_t(std::uint64_t(v) >> 32));
    };
    for (const CRect& r : {walk.Clip(), walk.Bounds()}) put(r.left), put(r.top), put(r.right), put(r.bottom);
    put(route_.SourceWidth()), put(route_.SourceHeight()), put(list.Count);
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (at.isolated[i]) continue;
      const SmoothCrowdMember& m = crowd_.members[i];
      const KaRect& a = list.Members[i]->Area;
      const CRect& c = at.covers[i];
      put(i), put(a.left), put(a.top), put(a.right), put(a.bottom);
      put(c.left), put(c.top), put(c.right), put(c.bottom);
      put(std::int64_t(m.buffer->Serial)), put(m.fine ? std::int64_t(m.fine->Serial) : -1);
    }
    return true;
  }

  Route<kBytes>& route_;
  bool fast_;
  SmoothCrowd& crowd_;
  bool placed_ = false;  // crowd_.places found for this paint
};

template <int kBytes>
bool PaintBytes(KaTransform& root, bool fast, bool soft, const SmoothView& view, KaPaintStats& stats,
                WalkScratch& scratch, SmoothCrowd& crowd, const CRect* clips, int clipCount,
                const CRect& bounds, KeptTables* tables, KaExecutor* executor) {
  Route<kBytes> route(view, stats, soft, tables, scratch.batch);
  SmoothRule<kBytes> rule(route, fast, crowd);
  SmoothWalk<kBytes> walk(rule, root, clips, clipCount, bounds, scratch);
  return walk.Paint(fast, executor, stats);
}

}  // namespace

bool SmoothIsNearest(const KaTransform& root) {
  KaTransformOffer offer;
  root.Offer(offer);
  return offer.Kind == KaTransformOffer::CELLS && !offer.Fine;
}

bool PaintSmooth(KaTransform& root, bool fast, bool soft, const SmoothView& view, KaPaintStats& stats,
                 WalkScratch& scratch, SmoothCrowd& crowd, const CRect* clips, int clipCount,
                 const CRect& bounds, KeptTables* tables, KaExecutor* executor) {
  switch (KaSurface::BytesPerPixel(view.format)) {
    case 2: return PaintBytes<2>(root, fast, soft, view, stats, scratch, crowd, clips, clipCount, bounds, tables, executor);
    case 3: return PaintBytes<3>(root, fast, soft, view, stats, scratch, crowd, clips, clipCount, bounds, tables, executor);
    case 4: return PaintBytes<4>(root, fast, soft, view, stats, scratch, crowd, clips, clipCount, bounds, tables, executor);
    default: return false;
  }
}

}  // namespace detail
}  // namespace kafx
