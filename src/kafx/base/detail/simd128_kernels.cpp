#include "kafx/base/detail/simd128_kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <cstring>

#include "kafx/base/detail/bilinear_rows.h"
#include "kafx/base/detail/light_words.h"

namespace kafx::detail {
namespace {

struct Constants {
  v128_t zero, one, byte, saturated, widen, perHundred, levels, magic;
};

Constants MakeConstants(int level) {
  return {wasm_i32x4_splat(0),         wasm_i32x4_splat(1),          wasm_i32x4_splat(0xFF),
          wasm_i32x4_splat(255),       wasm_f32x4_splat(kWiden),     wasm_f32x4_splat(kPerHundred),
          wasm_i32x4_splat(level),     wasm_f32x4_splat(8388608.0f)};
}

// Truncation of floats in 0 .. 2^23 to integers: truncated as floats, then
// read off the mantissa of v + 2^23 (exact for such whole v). The same
// values as i32x4.trunc_sat, which engines expand into several instructions
// on x86 to saturate lanes that cannot occur here.
inline v128_t Truncate(v128_t v, const Constants& k) {
  return wasm_i32x4_sub(wasm_f32x4_add(wasm_f32x4_trunc(v), k.magic), k.magic);
}

// Channel shift of each of four words (0: blue of 0xAARRGGBB, 8: green,
// 16: red; of a cell's 0x00BBGGRR, 0 is red and 16 blue).
template <int kShift>
inline v128_t Channel(v128_t v, const Constants& k) {
  return wasm_v128_and(kShift ? wasm_u32x4_shr(v, kShift) : v, k.byte);
}

// kWiden / s for four words, 0 where the half sum s is 0 (the formula
// leaves such a word as it is; no division by zero is made).
inline v128_t PerHalfSum(v128_t v, const Constants& k) {
  const v128_t s =
      wasm_u32x4_shr(wasm_i32x4_add(wasm_i32x4_add(Channel<0>(v, k), Channel<8>(v, k)), Channel<16>(v, k)), 1);
  const v128_t quotient = wasm_f32x4_div(k.widen, wasm_f32x4_convert_i32x4(wasm_i32x4_max(s, k.one)));
  return wasm_v128_andnot(quotient, wasm_i32x4_eq(s, k.zero));
}

// The quotient of a product (at most 255 * 255) by s, dimmed by level / 100,
// held to 255: what the channel gains, before the byte saturation.
template <bool kDimmed>
inline v128_t Gain(v128_t product, v128_t perHalfSum, const Constants& k) {
  // The quotients lie in 0 .. 765, the dimmed products below 76501.
  v128_t q = Truncate(wasm_f32x4_mul(wasm_f32x4_convert_i32x4(product), perHalfSum), k);
  if (kDimmed) q = Truncate(wasm_f32x4_mul(wasm_f32x4_convert_i32x4(wasm_i32x4_mul(q, k.levels)), k.perHundred), k);
  return wasm_u32x4_min(q, k.saturated);
}

// Four words v under cells c (negative ones taken as 0, which light
// nothing) with their PerHalfSum: the words to store. The gains go to blue,
// green and red and are added with byte saturation; alpha gains nothing.
template <bool kDimmed>
inline v128_t LitFour(v128_t v, v128_t c, v128_t perHalfSum, const Constants& k) {
  const v128_t gb = Gain<kDimmed>(wasm_i32x4_mul(Channel<0>(v, k), Channel<16>(c, k)), perHalfSum, k);
  const v128_t gg = Gain<kDimmed>(wasm_i32x4_mul(Channel<8>(v, k), Channel<8>(c, k)), perHalfSum, k);
  const v128_t gr = Gain<kDimmed>(wasm_i32x4_mul(Channel<16>(v, k), Channel<0>(c, k)), perHalfSum, k);
  const v128_t gains = wasm_v128_or(wasm_v128_or(gb, wasm_i32x4_shl(gg, 8)), wasm_i32x4_shl(gr, 16));
  return wasm_u8x16_add_sat(v, gains);
}

// Words are lit in runs of kRun: the run's reciprocals first, so that no
// division's latency lies on a group's path (as in the AVX2 form).
constexpr int kRun = 32;

template <bool kDimmed>
void LightRun(std::uint32_t* words, const int* cells, int groups, const Constants& k) {
  v128_t perHalfSum[kRun / 4];
  v128_t lights[kRun / 4];
  int lit[kRun / 4];
  int n = 0;
  // The groups some light falls on (the corners of a bulb's square get none).
  for (int g = 0; g < groups; ++g) {
    const v128_t c = wasm_i32x4_max(wasm_v128_load(cells + 4 * g), k.zero);
    if (!wasm_v128_any_true(c)) continue;
    lights[n] = c;
    lit[n] = g;
    perHalfSum[n++] = PerHalfSum(wasm_v128_load(words + 4 * g), k);
  }
  for (int m = 0; m < n; ++m) {
    std::uint32_t* w = words + 4 * lit[m];
    wasm_v128_store(w, LitFour<kDimmed>(wasm_v128_load(w), lights[m], perHalfSum[m], k));
  }
}

template <bool kDimmed>
void LightRows(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch, int width,
               int height, int level) {
  const Constants k = MakeConstants(level);
  const int whole = width & ~3;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    for (int x = 0; x < whole; x += kRun) LightRun<kDimmed>(row + x, rowCells + x, std::min(kRun, whole - x) / 4, k);
    if (whole < width) LightWords32Plain(row + whole, rowCells + whole, width - whole, kDimmed, level);
  }
}

}  // namespace

void LightRows32Simd128(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRows<false>(words, wordPitch, cells, cellPitch, width, height, level);
  // The dimmed quotients are proven for levels 0 to 100 only.
  if (level >= 0 && level <= 100) return LightRows<true>(words, wordPitch, cells, cellPitch, width, height, level);
  LightRows32Plain(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void BlendRun32Simd128(const BilinearRun& run) {
  const v128_t half = wasm_i32x4_splat(32768);
  auto widen = [](const BYTE* p) {
    return wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(p)));
  };
  for (std::size_t k = 0; k < run.count; ++k) {
    const std::uint32_t offset = run.offsets[run.begin + k];
    if (offset >= kBilinearMarks) continue;
    const BYTE* p = run.source + (run.base + std::ptrdiff_t(offset));
    const std::uint32_t both = BilinearWeightsOf(run.weights, run.begin + k);
    const std::int32_t ax = std::int32_t(both & 255u), ay = std::int32_t(both >> 8);
    // Each weight at most 65536, each field at most 255: the sum of the four
    // and the half stays below 2^25.
    v128_t sum = wasm_i32x4_add(wasm_i32x4_mul(widen(p), wasm_i32x4_splat((256 - ax) * (256 - ay))), half);
    sum = wasm_i32x4_add(sum, wasm_i32x4_mul(widen(p + 4), wasm_i32x4_splat(ax * (256 - ay))));
    sum = wasm_i32x4_add(sum, wasm_i32x4_mul(widen(p + run.pitch), wasm_i32x4_splat((256 - ax) * ay)));
    sum = wasm_i32x4_add(sum, wasm_i32x4_mul(widen(p + run.pitch + 4), wasm_i32x4_splat(ax * ay)));
    const v128_t fields = wasm_u32x4_shr(sum, 16);
    const v128_t bytes = wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(fields, fields), fields);
    const std::uint32_t pixel = std::uint32_t(wasm_i32x4_extract_lane(bytes, 0));
    std::memcpy(run.target + k * 4, &pixel, 4);
  }
}

}  // namespace kafx::detail

#endif
