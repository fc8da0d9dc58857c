#pragma once

// The lighting formula of KaBufferedLightingEffect::LightColor applied to a
// run of 32-bit surface words (0x00RRGGBB, the x byte ignored) in place, with
// one cell per word. A word whose colour the formula changes becomes the lit
// colour with the x byte 0; any other word is left as it is, as the painter's
// per-pixel rule writes only changed colours.
//
// Eight words at a time on processors with AVX2: the formula is symmetric in
// the channels except for pairing each with its own byte of the cell, so it
// is applied to the words as they stand with the cell's red and blue swapped,
// and the divisions by s = (R + G + B) / 2 (and, dimmed, by 100 for levels 0
// to 100) go through single precision (QuotientModel). Other levels, other
// processors and the last few words take LightColor itself.

#include <cstdint>

namespace kafx::detail {

// The single-precision quotient of the eight-word path, lane for lane:
// trunc(float(n) * (float(1 / float(d)) * kWiden)) with every operation
// rounded to float. For 0 <= n / d <= 765 (l * P / s: P is at most 2s + 1;
// add * level / 100 for levels 0 to 100) the roundings scale the true
// quotient by a factor within 1 + 13 * 2^-24 and 1 + 19 * 2^-24: never below
// a whole quotient, and never more than 765 * 19 * 2^-24 < 1/382 above a
// quotient that is not whole, which lies at least 1/d below the next
// integer. So it is floor(n / d); the tests check every pair that occurs.
inline constexpr float kWiden = 1.0f + 0x1p-20f;
inline constexpr float kPerHundred = (1.0f / 100.0f) * kWiden;
inline std::uint32_t QuotientModel(std::uint32_t n, std::uint32_t d) {
  const float reciprocal = (1.0f / float(d)) * kWiden;
  return std::uint32_t(float(n) * reciprocal);
}

// The reference: one word at a time through LightColor.
void LightWords32Plain(std::uint32_t* words, const int* cells, int n, bool dimmed, int level);

// The same results, eight words at a time where the processor allows.
void LightWords32(std::uint32_t* words, const int* cells, int n, bool dimmed, int level);

}  // namespace kafx::detail
