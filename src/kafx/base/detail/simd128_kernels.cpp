#include "kafx/base/detail/simd128_kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <cstring>

#include "kafx/base/detail/bilinear_rows.h"
#include "kafx/base/detail/light_words.h"
#include "kafx/base/detail/light_words16.h"
#include "kafx/base/detail/offset_rows.h"
#include "kafx/base/detail/surface_rows.h"
#include "kafx/base/detail/turn_block.h"

namespace kafx::detail {
namespace {

struct Constants {
  v128_t zero, byte, blueRed, green, low16, ones16, widen, floatOne, floatZero, perHundred, levels, magic,
      magicLessHalf, greenMagicLessHalf;
};

Constants MakeConstants(int level) {
  return {wasm_i32x4_splat(0),           wasm_i32x4_splat(0xFF),         wasm_i32x4_splat(0x00FF00FF),
          wasm_i32x4_splat(0xFF00),      wasm_i32x4_splat(0xFFFF),       wasm_i16x8_splat(1),
          wasm_f32x4_splat(kWiden),      wasm_f32x4_splat(1.0f),         wasm_f32x4_splat(0.0f),
          wasm_f32x4_splat(kPerHundred), wasm_i32x4_splat(level),        wasm_f32x4_splat(8388608.0f),
          wasm_f32x4_splat(8388607.5f),  wasm_f32x4_splat(2147483520.0f)};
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

// The three channels' gains of four words, each held in the low 16 bits of
// its lane as a signed integer (at most 765; -1 or 0 for none), whatever
// the top 16 bits hold: bytes b, g, r, 0 of each word, min(gain, 255) by
// the saturating narrowing, added to the words with byte saturation (alpha
// gains nothing). All shuffles here are single x86 instructions in V8 (a
// blend, two unpacks): narrowing each channel by itself and putting the
// bytes in place with a byte shuffle took five more a group.
inline v128_t AddGains(v128_t v, v128_t gb, v128_t gg, v128_t gr, const Constants& k) {
  // blue | green, and red | 0, in 16-bit lanes.
  const v128_t blueGreen = wasm_i16x8_shuffle(gb, wasm_i32x4_shl(gg, 16), 0, 9, 2, 11, 4, 13, 6, 15);
  const v128_t red = wasm_v128_and(gr, k.low16);
  // Words 0 and 1, then 2 and 3: b g r 0 in 16-bit lanes each.
  const v128_t gains = wasm_u8x16_narrow_i16x8(wasm_i32x4_shuffle(blueGreen, red, 0, 4, 1, 5),
                                               wasm_i32x4_shuffle(blueGreen, red, 2, 6, 3, 7));
  return wasm_u8x16_add_sat(v, gains);
}

// Four words v under cells c (negative ones taken as 0, which light
// nothing): the words to store, undimmed. s = (R + G + B) / 2 from the
// blue | red pairs and green; each channel's product with its light byte
// (at most 255 * 255) by a 16-bit multiplication (the lanes' top halves are
// 0), green's in 32 bits from the light byte left in place (256 times the
// product: one operation fewer), then QuotientModel's floor. A cell's top
// byte lights nothing: every light byte is masked.
//
// The floor comes from one addition: x + (2^23 - 1/2), rounded to nearest,
// holds round(x - 1/2) in its mantissa, which is floor(x) for these x, or
// -1 for some x below 1/2 (2^23 - 1/2 is 0x4AFFFFFF: 0xFFFF in the low 16
// bits), which the narrowing makes 0. QuotientModel's x is at least
// m (1 + 13 * 2^-24) > m for a whole quotient m >= 1 and at most
// 1/382 - 765 * 19 * 2^-24 short of m + 1 for any other: x - 1/2 lies
// strictly between m - 1/2 and m + 1/2, and no tie occurs. Green's x and
// constant (2^31 - 128) are 256 times as large: scaled by a power of two,
// every rounding is the same and the mantissa holds the same integer.
//
// s = 0 is not tested: kWiden / 0 is infinite, x infinite or (0 times
// infinity) WebAssembly's canonical NaN, and so is x + (2^23 - 1/2), whose
// low 16 bits are 0 either way; AddGains clears red's top half, the alpha
// lane, where a NaN's sign is left to the engine. Such a word gains nothing.
inline v128_t LitFour(v128_t v, v128_t c, const Constants& k) {
  const v128_t blueRed = wasm_v128_and(v, k.blueRed);
  const v128_t g = Channel<8>(v, k);
  const v128_t s = wasm_u32x4_shr(wasm_i32x4_add(wasm_i32x4_dot_i16x8(blueRed, k.ones16), g), 1);
  const v128_t reciprocal = wasm_f32x4_div(k.widen, wasm_f32x4_convert_i32x4(s));
  const v128_t nb = wasm_i16x8_mul(blueRed, Channel<16>(c, k));
  const v128_t ng = wasm_i32x4_mul(g, wasm_v128_and(c, k.green));
  const v128_t nr = wasm_i16x8_mul(wasm_u32x4_shr(blueRed, 16), wasm_v128_and(c, k.byte));
  auto floorBits = [&](v128_t n, v128_t magicLessHalf) {
    return wasm_f32x4_add(wasm_f32x4_mul(wasm_f32x4_convert_i32x4(n), reciprocal), magicLessHalf);
  };
  return AddGains(v, floorBits(nb, k.magicLessHalf), floorBits(ng, k.greenMagicLessHalf),
                  floorBits(nr, k.magicLessHalf), k);
}

// The same, dimmed by level / 100 (0 to 100): the quotients truncated (at
// most 765), times the level (below 76501), times the widened hundredth,
// truncated again; the last truncation's mantissa is the gain. Here s = 0
// is tested (the quotients are read as integers): kWiden / s is taken as 0
// for such a word.
inline v128_t DimmedFour(v128_t v, v128_t c, const Constants& k) {
  const v128_t blueRed = wasm_v128_and(v, k.blueRed);
  const v128_t s = wasm_u32x4_shr(wasm_i32x4_add(wasm_i32x4_dot_i16x8(blueRed, k.ones16), Channel<8>(v, k)), 1);
  const v128_t halfSum = wasm_f32x4_convert_i32x4(s);
  const v128_t reciprocal = wasm_v128_and(wasm_f32x4_div(k.widen, wasm_f32x4_pmax(halfSum, k.floatOne)),
                                          wasm_f32x4_gt(halfSum, k.floatZero));
  auto gainBits = [&](v128_t product) {
    const v128_t q = Truncate(wasm_f32x4_mul(wasm_f32x4_convert_i32x4(product), reciprocal), k);
    const v128_t dimmed = wasm_f32x4_mul(wasm_f32x4_convert_i32x4(wasm_i32x4_mul(q, k.levels)), k.perHundred);
    return wasm_f32x4_add(wasm_f32x4_trunc(dimmed), k.magic);
  };
  return AddGains(v, gainBits(wasm_i16x8_mul(Channel<0>(v, k), Channel<16>(c, k))),
                  gainBits(wasm_i16x8_mul(Channel<8>(v, k), Channel<8>(c, k))),
                  gainBits(wasm_i16x8_mul(Channel<16>(v, k), Channel<0>(c, k))), k);
}

template <bool kDimmed>
inline v128_t Lit(v128_t v, v128_t c, const Constants& k) {
  return kDimmed ? DimmedFour(v, c, k) : LitFour(v, c, k);
}

template <bool kDimmed>
void LightRows(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch, int width,
               int height, int level) {
  const Constants k = MakeConstants(level);
  const int whole = width & ~3;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    for (int x = 0; x < whole; x += 4) {
      // The groups some light may fall on (the corners of a bulb's square,
      // all -1, get none): the sign bits' mask is one instruction in V8,
      // where any_true takes four.
      const v128_t raw = wasm_v128_load(rowCells + x);
      if (wasm_i32x4_bitmask(raw) == 0xF) continue;
      const v128_t v = wasm_v128_load(row + x);
      wasm_v128_store(row + x, Lit<kDimmed>(v, wasm_i32x4_max(raw, k.zero), k));
    }
    if (whole < width) LightWords32Plain(row + whole, rowCells + whole, width - whole, kDimmed, level);
  }
}

// Four 16-bit words (zero-extended into 32-bit lanes) as 0x00RRGGBB words,
// red in the top field: 5-6-5 (kGreenBits 6) or 5-5-5 (5), each field's
// bits repeated into its byte.
template <int kGreenBits>
inline v128_t Widen16(v128_t w) {
  constexpr int kRedShift = 5 + kGreenBits;
  const v128_t five = wasm_i32x4_splat(31), green = wasm_i32x4_splat((1 << kGreenBits) - 1);
  const v128_t r = wasm_v128_and(wasm_u32x4_shr(w, kRedShift), five);
  const v128_t g = wasm_v128_and(wasm_u32x4_shr(w, 5), green);
  const v128_t b = wasm_v128_and(w, five);
  const v128_t r8 = wasm_v128_or(wasm_i32x4_shl(r, 3), wasm_u32x4_shr(r, 2));
  const v128_t g8 = wasm_v128_or(wasm_i32x4_shl(g, 8 - kGreenBits), wasm_u32x4_shr(g, 2 * kGreenBits - 8));
  const v128_t b8 = wasm_v128_or(wasm_i32x4_shl(b, 3), wasm_u32x4_shr(b, 2));
  return wasm_v128_or(wasm_v128_or(wasm_i32x4_shl(r8, 16), wasm_i32x4_shl(g8, 8)), b8);
}

// And back, each byte truncated to its field (the top bit of 5-5-5 is 0).
template <int kGreenBits>
inline v128_t Narrow16(v128_t c) {
  const v128_t byte = wasm_i32x4_splat(0xFF);
  const v128_t r = wasm_u32x4_shr(wasm_v128_and(wasm_u32x4_shr(c, 16), byte), 3);
  const v128_t g = wasm_u32x4_shr(wasm_v128_and(wasm_u32x4_shr(c, 8), byte), 8 - kGreenBits);
  const v128_t b = wasm_u32x4_shr(wasm_v128_and(c, byte), 3);
  return wasm_v128_or(wasm_v128_or(wasm_i32x4_shl(r, 5 + kGreenBits), wasm_i32x4_shl(g, 5)), b);
}

template <int kGreenBits, bool kDimmed>
void LightRows16(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch, int width,
                 int height, int level) {
  const Constants k = MakeConstants(level);
  const int whole = width & ~3;
  for (int y = 0; y < height; ++y) {
    std::uint16_t* row = words + y * wordPitch;
    const int* rowCells = cells + y * cellPitch;
    for (int x = 0; x < whole; x += 4) {
      const v128_t raw = wasm_v128_load(rowCells + x);
      if (wasm_i32x4_bitmask(raw) == 0xF) continue;
      const v128_t w = wasm_u32x4_load16x4(row + x);
      const v128_t color = Widen16<kGreenBits>(w);
      const v128_t lit = Lit<kDimmed>(color, wasm_i32x4_max(raw, k.zero), k);
      // A word whose colour the light left as it was keeps every bit (the
      // top bit of a 5-5-5 word included).
      const v128_t out = wasm_v128_bitselect(w, Narrow16<kGreenBits>(lit), wasm_i32x4_eq(lit, color));
      wasm_v128_store64_lane(row + x, wasm_u16x8_narrow_i32x4(out, out), 0);
    }
    if (whole == width) continue;
    if (kGreenBits == 6) {
      LightWords565Plain(row + whole, rowCells + whole, width - whole, kDimmed, level);
    } else {
      LightWords555Plain(row + whole, rowCells + whole, width - whole, kDimmed, level);
    }
  }
}

template <int kGreenBits>
void LightRows16Simd128(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRows16<kGreenBits, false>(words, wordPitch, cells, cellPitch, width, height, level);
  if (level >= 0 && level <= 100) {
    return LightRows16<kGreenBits, true>(words, wordPitch, cells, cellPitch, width, height, level);
  }
  if (kGreenBits == 6) return LightRows565Plain(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
  LightRows555Plain(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

}  // namespace

void LightRows565Simd128(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                         int width, int height, bool dimmed, int level) {
  LightRows16Simd128<6>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows555Simd128(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                         int width, int height, bool dimmed, int level) {
  LightRows16Simd128<5>(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

void LightRows32Simd128(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level) {
  if (width <= 0 || height <= 0) return;
  if (!dimmed) return LightRows<false>(words, wordPitch, cells, cellPitch, width, height, level);
  // The dimmed quotients are proven for levels 0 to 100 only.
  if (level >= 0 && level <= 100) return LightRows<true>(words, wordPitch, cells, cellPitch, width, height, level);
  LightRows32Plain(words, wordPitch, cells, cellPitch, width, height, dimmed, level);
}

// V8 runs the plain form's select at about 0.8 ns a pixel; four lanes
// loaded by load32_lane (one insert from memory each) and one select take
// about 0.3 ns (a 150 x 150 lens).
void OffsetRows32Simd128(const std::uint8_t* from, const std::uint32_t* offsets, std::uint8_t* target,
                         std::ptrdiff_t pitch, int width, int height) {
  const v128_t none = wasm_i32x4_splat(int(kNoOffset));
  const int whole = width & ~3;
  for (int j = 0; j < height; ++j, offsets += width, target += pitch) {
    for (int k = 0; k < whole; k += 4) {
      const v128_t o = wasm_v128_load(offsets + k);
      const v128_t kept = wasm_i32x4_eq(o, none);
      // Kept lanes read the source's first pixel (offset 0), unused.
      const v128_t at = wasm_v128_andnot(o, kept);
      v128_t got = wasm_v128_load32_zero(from + wasm_u32x4_extract_lane(at, 0));
      got = wasm_v128_load32_lane(from + wasm_u32x4_extract_lane(at, 1), got, 1);
      got = wasm_v128_load32_lane(from + wasm_u32x4_extract_lane(at, 2), got, 2);
      got = wasm_v128_load32_lane(from + wasm_u32x4_extract_lane(at, 3), got, 3);
      std::uint8_t* to = target + std::ptrdiff_t(k) * 4;
      wasm_v128_store(to, wasm_v128_bitselect(wasm_v128_load(to), got, kept));
    }
    if (whole < width) OffsetRows32Plain(from, offsets + whole, target + std::ptrdiff_t(whole) * 4, pitch, width - whole, 1);
  }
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

namespace {

// x / 255 rounded to nearest for x <= 255 * 255, eight 16-bit lanes:
// (t + (t >> 8)) >> 8 with t = x + 128 (no lane passes 65535).
inline v128_t Div255x8(v128_t x) {
  const v128_t t = wasm_i16x8_add(x, wasm_i16x8_splat(128));
  return wasm_u16x8_shr(wasm_i16x8_add(t, wasm_u16x8_shr(t, 8)), 8);
}

}  // namespace

void BlendRow32Simd128(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha) {
  int i = 0;
  const v128_t zero = wasm_i32x4_splat(0), full = wasm_i16x8_splat(255);
  const v128_t alphaLane = wasm_i32x4_splat(int(0xFF000000));
  const v128_t callAlpha = wasm_i16x8_splat(short(alpha));
  const v128_t opaqueSource = wasm_i16x8_make(0, 0, 0, 255, 0, 0, 0, 255);
  // Two pixels' fields as 16-bit lanes: each colour s a + d (255 - a), the
  // alpha lane 255 a + da (255 - a) (at most 255 * 255), over 255.
  auto half = [&](v128_t s16, v128_t d16) {
    v128_t a = wasm_i16x8_shuffle(s16, s16, 3, 3, 3, 3, 7, 7, 7, 7);
    if (alpha != 255) a = Div255x8(wasm_i16x8_mul(a, callAlpha));
    const v128_t sum = wasm_i16x8_add(wasm_i16x8_mul(wasm_v128_or(s16, opaqueSource), a),
                                      wasm_i16x8_mul(d16, wasm_i16x8_sub(full, a)));
    return Div255x8(sum);
  };
  for (; i + 4 <= n; i += 4) {
    const v128_t s = wasm_v128_load(src + 4 * i);
    const v128_t sa = wasm_v128_and(s, alphaLane);
    if (wasm_i32x4_all_true(wasm_i32x4_eq(sa, zero))) continue;  // four transparent
    std::uint8_t* to = dst + 4 * i;
    if (alpha == 255 && wasm_i32x4_all_true(wasm_i32x4_eq(sa, alphaLane))) {
      wasm_v128_store(to, s);  // four opaque
      continue;
    }
    const v128_t d = wasm_v128_load(to);
    const v128_t low = half(wasm_u16x8_extend_low_u8x16(s), wasm_u16x8_extend_low_u8x16(d));
    const v128_t high = half(wasm_u16x8_extend_high_u8x16(s), wasm_u16x8_extend_high_u8x16(d));
    wasm_v128_store(to, wasm_u8x16_narrow_i16x8(low, high));
  }
  if (i < n) BlendRow32Plain(src + 4 * i, dst + 4 * i, n - i, alpha);
}

void KeyRow32Simd128(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask) {
  int i = 0;
  const v128_t keys = wasm_i32x4_splat(int(key)), masks = wasm_i32x4_splat(int(mask));
  for (; i + 4 <= n; i += 4) {
    const v128_t s = wasm_v128_load(src + 4 * i);
    const v128_t keyed = wasm_i32x4_eq(wasm_v128_and(s, masks), keys);
    wasm_v128_store(dst + 4 * i, wasm_v128_bitselect(wasm_v128_load(dst + 4 * i), s, keyed));
  }
  if (i < n) KeyRow32Plain(src + 4 * i, dst + 4 * i, n - i, key, mask);
}

void PackRow565Simd128(const std::uint8_t* src, std::uint8_t* dst, int n) {
  int i = 0;
  const v128_t red = wasm_i32x4_splat(0xF800), green = wasm_i32x4_splat(0x07E0), blue = wasm_i32x4_splat(0x001F);
  auto pack = [&](v128_t p) {
    const v128_t redGreen =
        wasm_v128_or(wasm_v128_and(wasm_u32x4_shr(p, 8), red), wasm_v128_and(wasm_u32x4_shr(p, 5), green));
    return wasm_v128_or(redGreen, wasm_v128_and(wasm_u32x4_shr(p, 3), blue));
  };
  for (; i + 8 <= n; i += 8) {
    // Words of at most 0xFFFF: the saturating narrowing keeps them.
    const v128_t a = pack(wasm_v128_load(src + 4 * i)), b = pack(wasm_v128_load(src + 4 * i + 16));
    wasm_v128_store(dst + 2 * i, wasm_u16x8_narrow_i32x4(a, b));
  }
  if (i < n) PackRow565Plain(src + 4 * i, dst + 2 * i, n - i);
}

void FillRow32Simd128(std::uint8_t* dst, int n, std::uint32_t value) {
  int i = 0;
  const v128_t v = wasm_i32x4_splat(int(value));
  for (; i + 4 <= n; i += 4) wasm_v128_store(dst + 4 * i, v);
  if (i < n) FillRow32Plain(dst + 4 * i, n - i, value);
}

void StretchDown32Simd128(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n, std::uint8_t* out) {
  int i = 0;
  const v128_t w = wasm_i32x4_splat(int(ay << 16 | (256 - ay)));
  const v128_t back = wasm_i32x4_splat(32768 * 257);
  // pairs: fields top | bottom, (256 - ay) top + ay bottom in one product.
  auto down = [&](v128_t pairs) { return wasm_u32x4_shr(wasm_i32x4_add(wasm_i32x4_dot_i16x8(pairs, w), back), 16); };
  for (; i + 4 <= n; i += 4) {
    const v128_t t0 = wasm_v128_load(h0 + 4 * i), t1 = wasm_v128_load(h0 + 4 * i + 8);
    const v128_t b0 = wasm_v128_load(h1 + 4 * i), b1 = wasm_v128_load(h1 + 4 * i + 8);
    const v128_t p0 = wasm_i16x8_narrow_i32x4(down(wasm_i16x8_shuffle(t0, b0, 0, 8, 1, 9, 2, 10, 3, 11)),
                                              down(wasm_i16x8_shuffle(t0, b0, 4, 12, 5, 13, 6, 14, 7, 15)));
    const v128_t p1 = wasm_i16x8_narrow_i32x4(down(wasm_i16x8_shuffle(t1, b1, 0, 8, 1, 9, 2, 10, 3, 11)),
                                              down(wasm_i16x8_shuffle(t1, b1, 4, 12, 5, 13, 6, 14, 7, 15)));
    wasm_v128_store(out + 4 * i, wasm_u8x16_narrow_i16x8(p0, p1));
  }
  if (i < n) StretchDown32Plain(h0 + 4 * i, h1 + 4 * i, ay, n - i, out + 4 * i);
}

void TurnWordsSimd128(const std::uint8_t* from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t* to,
                      std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  const int wholeX = width & ~3, wholeY = height & ~3;
  const v128_t masks = wasm_i32x4_splat(int(mask));
  for (int y = 0; y < wholeY; y += 4) {
    for (int x = 0; x < wholeX; x += 4) {
      // Target column x + i of the tile is four source pixels along a row:
      // read from the lowest address, and turned round where down is -4.
      v128_t c[4];
      for (int i = 0; i < 4; ++i) {
        const std::uint8_t* p = from + std::ptrdiff_t(x + i) * across + std::ptrdiff_t(y) * down;
        if (down > 0) {
          c[i] = wasm_v128_load(p);
        } else {
          const v128_t back = wasm_v128_load(p - 12);
          c[i] = wasm_i32x4_shuffle(back, back, 3, 2, 1, 0);
        }
      }
      // Columns to rows.
      const v128_t t0 = wasm_i32x4_shuffle(c[0], c[1], 0, 4, 1, 5), t1 = wasm_i32x4_shuffle(c[0], c[1], 2, 6, 3, 7);
      const v128_t t2 = wasm_i32x4_shuffle(c[2], c[3], 0, 4, 1, 5), t3 = wasm_i32x4_shuffle(c[2], c[3], 2, 6, 3, 7);
      const v128_t rows[4] = {wasm_i32x4_shuffle(t0, t2, 0, 1, 4, 5), wasm_i32x4_shuffle(t0, t2, 2, 3, 6, 7),
                              wasm_i32x4_shuffle(t1, t3, 0, 1, 4, 5), wasm_i32x4_shuffle(t1, t3, 2, 3, 6, 7)};
      for (int j = 0; j < 4; ++j) {
        wasm_v128_store(to + std::ptrdiff_t(y + j) * pitch + std::ptrdiff_t(x) * 4, wasm_v128_and(rows[j], masks));
      }
    }
  }
  // The right columns and the bottom rows that make no whole tile.
  if (wholeX < width) {
    TurnBlockPlain(4, from + std::ptrdiff_t(wholeX) * across, across, down, to + std::ptrdiff_t(wholeX) * 4, pitch,
                   width - wholeX, wholeY, mask);
  }
  if (wholeY < height) {
    TurnBlockPlain(4, from + std::ptrdiff_t(wholeY) * down, across, down, to + std::ptrdiff_t(wholeY) * pitch, pitch,
                   width, height - wholeY, mask);
  }
}

}  // namespace kafx::detail

#endif
