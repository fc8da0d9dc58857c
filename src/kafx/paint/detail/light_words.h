#pragma once

// The lighting formula of KaBufferedLightingEffect::LightColor applied to a
// run of 32-bit surface words (0xAARRGGBB) in place, with one cell per word.
// The formula lights the colour; the top byte (alpha) is never changed. A
// word whose colour the formula changes takes the lit colour; any other word
// is left as it is, as the painter's per-pixel rule writes only changed
// colours.
//
// Eight words at a time on processors with AVX2: the products of channel and
// light are taken in 16-bit lanes (at most 255 * 255), the divisions by
// s = (R + G + B) / 2 (and, dimmed, by 100 for levels 0 to 100) go through
// single precision (QuotientModel), and the quotients, packed to bytes with
// saturation, are added to the words with byte saturation: min(P + q, 255)
// per channel. Other levels, other processors take LightColor itself.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

// The single-precision quotient of the eight-word path, lane for lane:
// trunc(float(n) * float(kWiden / float(d))) with every operation rounded to
// float. For 0 <= n / d <= 765 (l * P / s: P is at most 2s + 1) the two
// roundings scale the true quotient by a factor within 1 + 13 * 2^-24 and
// 1 + 19 * 2^-24: never below a whole quotient, and never more than
// 765 * 19 * 2^-24 < 1/382 above a quotient that is not whole, which lies at
// least 1/d below the next integer. So it is floor(n / d); the tests check
// every pair that occurs. The widening sits in the dividend so that the
// reciprocal costs one division and no multiplication.
inline constexpr float kWiden = 1.0f + 0x1p-20f;
inline std::uint32_t QuotientModel(std::uint32_t n, std::uint32_t d) {
  const float reciprocal = kWiden / float(d);
  return std::uint32_t(float(n) * reciprocal);
}
// add * level / 100 for add <= 765 and levels 0 to 100, the same way with
// three roundings (the hundredth, the product's conversion being exact):
// trunc(float(add * level) * kPerHundred); the tests check every pair.
inline constexpr float kPerHundred = (1.0f / 100.0f) * kWiden;

// The reference: one word at a time through LightColor.
void LightWords32Plain(std::uint32_t* words, const int* cells, int n, bool dimmed, int level);

// The same results, eight words at a time where the processor allows.
void LightWords32(std::uint32_t* words, const int* cells, int n, bool dimmed, int level);

// LightWords32 over a block of height rows of width words: row k at
// words + k * wordPitch, its cells at cells + k * cellPitch (pitches in
// words and cells). One call per block keeps the per-call setup out of the
// rows.
void LightRows32(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                 int width, int height, bool dimmed, int level);

}  // namespace kafx::detail
