// RotationRows::Row32's WebAssembly SIMD form: the stepped rows four pixels
// at a time, as the AVX2 form steps them eight at a time (rotation_rows.cpp
// has the reasoning), the same tests lane for lane on values stepped
// relative to each batch's base. Rows that are not stepped are left to Row.

#include "kafx/paint/detail/rotation_rows.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kafx::detail {
namespace {

// The e with 2^(e - 1) <= v < 2^e, for a finite v of at least 1.
inline int BinaryExponent(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return int((bits >> 52) & 0x7FF) - 1022;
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

// Fractional bits of the stepped values. Taken relative to a batch's base
// they need 9 integer bits at most, so one count serves every batch and
// the shift is one instruction with it. A count chosen per batch had to be
// kept from being hoisted (clang 14 then shifted lane by lane), and V8
// masked and moved it into a vector register for each of its uses.
constexpr int kFraction = 22;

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
  // A limit relative to a batch's base, held to 32 bits: the relative
  // sources compared with it lie within a few hundred of 0.
  auto relative = [](std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  const v128_t rowPitch = wasm_i32x4_splat(pitch);
  const v128_t fraction = wasm_i32x4_splat((1 << kFraction) - 1);
  int begin = x0;
  for (; begin + 4 <= x1; begin += kBatch) {
    const int n = std::min(kBatch, x1 - begin) & ~3;
    const double dx = double(std::int64_t(begin) - left_) - double(axisX_);
    const double sx = ((dx * cosine - dy * sine) + left_) + axisX_;
    const double sy = ((top_ + dy * cosine) + dx * sine) + axisY_;
    const double lastX = sx + (n - 1) * cosine, lastY = sy + (n - 1) * sine;
    if (!(Small(sx) && Small(sy) && Small(lastX) && Small(lastY))) return begin;
    // The batch's sources relative to its base (bx, by), the integers
    // below its first: within 2^8 + 1 of 0 (n <= 2^8 steps of at most 1).
    const std::int64_t bx = std::int64_t(std::floor(sx)), by = std::int64_t(std::floor(sy));
    // Valid: firstX < px < endX and firstY < py < endY.
    const v128_t firstX = wasm_i32x4_splat(relative(lowX - 1 - bx)), endX = wasm_i32x4_splat(relative(highX - bx));
    const v128_t firstY = wasm_i32x4_splat(relative(lowY - 1 - by)), endY = wasm_i32x4_splat(relative(highY - by));
    // Relative to the source's pixel (0, 0), in wrapping 32-bit lanes: a
    // lane with a source ends within 0 .. 2^31, its true offset; lanes
    // without one wrap, unread.
    const v128_t base =
        wasm_i32x4_splat(int(std::uint32_t(std::uint64_t((by - origin.y) * pitch + (bx - origin.x)))));
    const int e = BinaryExponent(std::max({std::fabs(sx), std::fabs(sy), std::fabs(lastX), std::fabs(lastY), 1.0}));
    const bool fixed = e <= 22;
    const double unit = double(1 << kFraction);
    const std::int64_t stepX = std::int64_t(std::nearbyint(cosine * unit));
    const std::int64_t stepY = std::int64_t(std::nearbyint(sine * unit));
    // reach: the float step's half below 2^e (2^(e - 24), at most 2^20
    // units) and the fixed point's error (half a unit at the start and for
    // each step). The running values carry it added: v - base + 1/2 + reach.
    const int reach = (e >= 2 ? 1 << (std::min(e, 22) - 2) : 1) + kBatch / 2 + 1;
    const int firstUnitsX = fixed ? int(std::nearbyint((sx - double(bx)) * unit)) + (1 << (kFraction - 1)) + reach : 0;
    const int firstUnitsY = fixed ? int(std::nearbyint((sy - double(by)) * unit)) + (1 << (kFraction - 1)) + reach : 0;
    const v128_t lanes = wasm_i32x4_make(0, 1, 2, 3);
    v128_t tx = wasm_i32x4_add(wasm_i32x4_splat(firstUnitsX),
                               wasm_i32x4_mul(lanes, wasm_i32x4_splat(int(std::uint32_t(stepX)))));
    v128_t ty = wasm_i32x4_add(wasm_i32x4_splat(firstUnitsY),
                               wasm_i32x4_mul(lanes, wasm_i32x4_splat(int(std::uint32_t(stepY)))));
    const v128_t groupX = wasm_i32x4_splat(int(std::uint32_t(4 * stepX)));
    const v128_t groupY = wasm_i32x4_splat(int(std::uint32_t(4 * stepY)));
    const v128_t twiceReach = wasm_i32x4_splat(2 * reach);
    for (int k = 0; k < n; k += 4) {
      v128_t px, py;
      bool clear = false;
      if (fixed) {
        // Clear of every half: the fraction of v + 1/2 + reach is farther
        // than 2 reach from 0 (mod 1); then adding reach carried nothing
        // into the integer part.
        const v128_t ok = wasm_v128_and(wasm_i32x4_gt(wasm_v128_and(tx, fraction), twiceReach),
                                        wasm_i32x4_gt(wasm_v128_and(ty, fraction), twiceReach));
        clear = wasm_i32x4_bitmask(ok) == 0xF;
        px = wasm_i32x4_shr(tx, kFraction);
        py = wasm_i32x4_shr(ty, kFraction);
        tx = wasm_i32x4_add(tx, groupX);
        ty = wasm_i32x4_add(ty, groupY);
      }
      if (!clear) {
        px = wasm_i32x4_sub(RoundSmall4(sx, cosSteps_ + k), wasm_i32x4_splat(int(bx)));
        py = wasm_i32x4_sub(RoundSmall4(sy, sinSteps_ + k), wasm_i32x4_splat(int(by)));
      }
      const v128_t valid =
          wasm_v128_and(wasm_v128_and(wasm_i32x4_gt(px, firstX), wasm_i32x4_gt(endX, px)),
                        wasm_v128_and(wasm_i32x4_gt(py, firstY), wasm_i32x4_gt(endY, py)));
      const v128_t offsets = wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_mul(py, rowPitch), px), base);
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
