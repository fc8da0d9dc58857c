// RotationRows::Row32's WebAssembly SIMD form: the stepped rows four pixels
// at a time, as the AVX2 form steps them eight at a time (rotation_rows.cpp
// has the reasoning; the values and their proofs are the same, lane for
// lane). Rows that are not stepped are left to Row.

#include "kafx/paint/detail/rotation_rows.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kafx::detail {
namespace {

// The e with 2^(e - 1) <= v < 2^e, for a finite v of at least 1.
inline int BinaryExponent(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return int((bits >> 52) & 0x7FF) - 1022;
}

// A shift count the compiler cannot hoist out of the loop that uses it.
// Clang 14 hoists the splat of a loop-invariant count and then shifts lane
// by lane (four extracts, shifts and inserts a vector, about a third of a
// turned sprite's time under V8); a count computed in the loop body
// becomes one i32x4.shr_s.
inline int Opaque(int count) {
  __asm__ volatile("" : "+r"(count));
  return count;
}

// RoundSmall of two doubles (each rounded to float first), in the low two
// lanes: truncate(f + copysign(0.5, f)).
inline v128_t RoundSmall2(v128_t v) {
  const v128_t f = wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(v));
  const v128_t half = wasm_v128_or(wasm_v128_and(f, wasm_f64x2_splat(-0.0)), wasm_f64x2_splat(0.5));
  return wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(f, half));
}

// RoundSmall of (base + steps[0 .. 3]) as four lanes.
inline v128_t RoundSmall4(double base, const double* steps) {
  const v128_t b = wasm_f64x2_splat(base);
  const v128_t low = RoundSmall2(wasm_f64x2_add(b, wasm_v128_load(steps)));
  const v128_t high = RoundSmall2(wasm_f64x2_add(b, wasm_v128_load(steps + 2)));
  return wasm_i32x4_shuffle(low, high, 0, 1, 4, 5);
}

}  // namespace

int RotationRows::Row32Simd128(int y, int x0, int x1, const CRect& bounds, CPoint origin,
                               const std::uint32_t* source, int pitch, std::uint32_t* out) const {
  const int first = x0;  // out is pixel x0
  if (!stepping_) return x0;
  const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
  const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
  const std::int64_t highX = std::min<std::int64_t>(right_, bounds.right);
  const std::int64_t highY = std::min<std::int64_t>(bottom_, bounds.bottom);
  if (highX <= lowX || highY <= lowY) return x0;
  const double dy = double(std::int64_t(y) - top_) - double(axisY_);
  const double cosine = cos_, sine = sin_;
  // Valid: firstX < px < endX and firstY < py < endY, signed (all of them
  // lie within 0 .. 2^31).
  const v128_t firstX = wasm_i32x4_splat(int(lowX) - 1), endX = wasm_i32x4_splat(int(highX));
  const v128_t firstY = wasm_i32x4_splat(int(lowY) - 1), endY = wasm_i32x4_splat(int(highY));
  const v128_t rowPitch = wasm_i32x4_splat(pitch);
  const v128_t originX = wasm_i32x4_splat(origin.x), originY = wasm_i32x4_splat(origin.y);
  int begin = x0;
  for (; begin + 4 <= x1; begin += kBatch) {
    const int n = std::min(kBatch, x1 - begin) & ~3;
    const double dx = double(std::int64_t(begin) - left_) - double(axisX_);
    const double sx = ((dx * cosine - dy * sine) + left_) + axisX_;
    const double sy = ((top_ + dy * cosine) + dx * sine) + axisY_;
    const double lastX = sx + (n - 1) * cosine, lastY = sy + (n - 1) * sine;
    if (!(Small(sx) && Small(sy) && Small(lastX) && Small(lastY))) return begin;
    // Values stepped in 32-bit fixed point, f fractional bits, plus a half;
    // a group within reach of a half takes the double evaluation.
    const int e = BinaryExponent(std::max({std::fabs(sx), std::fabs(sy), std::fabs(lastX), std::fabs(lastY), 1.0}));
    const bool fixed = e <= 22;
    const int f = 30 - std::min(e, 22);
    const double unit = double(1 << f);
    const int halfUnit = 1 << (f - 1);
    const std::int64_t stepX = std::int64_t(std::nearbyint(cosine * unit));
    const std::int64_t stepY = std::int64_t(std::nearbyint(sine * unit));
    const v128_t lanes = wasm_i32x4_make(0, 1, 2, 3);
    const int firstUnitsX = fixed ? int(std::nearbyint(sx * unit)) + halfUnit : 0;
    const int firstUnitsY = fixed ? int(std::nearbyint(sy * unit)) + halfUnit : 0;
    v128_t tx = wasm_i32x4_add(wasm_i32x4_splat(firstUnitsX),
                               wasm_i32x4_mul(lanes, wasm_i32x4_splat(int(std::uint32_t(stepX)))));
    v128_t ty = wasm_i32x4_add(wasm_i32x4_splat(firstUnitsY),
                               wasm_i32x4_mul(lanes, wasm_i32x4_splat(int(std::uint32_t(stepY)))));
    const v128_t groupX = wasm_i32x4_splat(int(std::uint32_t(4 * stepX)));
    const v128_t groupY = wasm_i32x4_splat(int(std::uint32_t(4 * stepY)));
    const int reach = (1 << (std::min(e, 22) + f - 24)) + kBatch / 2 + 1;
    const v128_t vReach = wasm_i32x4_splat(reach), vTwiceReach = wasm_i32x4_splat(2 * reach);
    const v128_t fraction = wasm_i32x4_splat((1 << f) - 1);
    for (int k = 0; k < n; k += 4) {
      v128_t px, py;
      bool clear = false;
      if (fixed) {
        const v128_t ux = wasm_v128_and(wasm_i32x4_add(tx, vReach), fraction);
        const v128_t uy = wasm_v128_and(wasm_i32x4_add(ty, vReach), fraction);
        clear = wasm_i32x4_all_true(wasm_v128_and(wasm_i32x4_gt(ux, vTwiceReach), wasm_i32x4_gt(uy, vTwiceReach)));
        px = wasm_i32x4_shr(tx, Opaque(f));
        py = wasm_i32x4_shr(ty, Opaque(f));
        tx = wasm_i32x4_add(tx, groupX);
        ty = wasm_i32x4_add(ty, groupY);
      }
      if (!clear) {
        px = RoundSmall4(sx, cosSteps_ + k);
        py = RoundSmall4(sy, sinSteps_ + k);
      }
      const v128_t valid =
          wasm_v128_and(wasm_v128_and(wasm_i32x4_gt(px, firstX), wasm_i32x4_gt(endX, px)),
                        wasm_v128_and(wasm_i32x4_gt(py, firstY), wasm_i32x4_gt(endY, py)));
      // Relative to the source's pixel (0, 0); lanes without a source wrap, unread.
      const v128_t offsets =
          wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_sub(py, originY), rowPitch), wasm_i32x4_sub(px, originX));
      std::uint32_t* to = out + (begin + k - first);
      // Lanes without a source read the source's first pixel (offset 0) and
      // keep the target's: a select, not a branch, which mispredicted along
      // the turned sprite's edges.
      const v128_t at = wasm_v128_and(offsets, valid);
      const v128_t got = wasm_i32x4_make(int(source[wasm_i32x4_extract_lane(at, 0)]),
                                         int(source[wasm_i32x4_extract_lane(at, 1)]),
                                         int(source[wasm_i32x4_extract_lane(at, 2)]),
                                         int(source[wasm_i32x4_extract_lane(at, 3)]));
      wasm_v128_store(to, wasm_v128_bitselect(got, wasm_v128_load(to), valid));
    }
    if (n < kBatch) return begin + n;
  }
  return begin;
}

}  // namespace kafx::detail

#endif
