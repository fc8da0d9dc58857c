#pragma once

// The lighting formula (KaBufferedLightingEffect::LightColor, the per-pixel
// rule, written here once more in plain divisions as the kernels' reference:
// LitColor) applied to blocks of 32-bit surface words (0xAARRGGBB) in place,
// with one cell per word.
// The formula lights the colour; the top byte (alpha) is never changed. A
// word whose colour the formula changes takes the lit colour; any other word
// is left as it is, as the painter's per-pixel rule writes only changed
// colours.
//
// Eight words at a time on processors with AVX2 (sixteen with AVX-512, the
// same steps lane for lane): the products of channel and
// light are taken in 16-bit lanes (at most 255 * 255), the divisions by
// s = (R + G + B) / 2 (and, dimmed, by 100 for levels 0 to 100) go through
// single precision (QuotientModel), and the quotients, packed to bytes with
// saturation, are added to the words with byte saturation: min(P + q, 255)
// per channel. Other levels, other processors take the reference.

#include <algorithm>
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

// The formula on a colour 0x00BBGGRR under a cell (> 0), in plain
// divisions: with P a channel, l the cell's byte of it and s = (R + G + B) / 2,
// add = l * P / s, dimmed add * level / 100 (toward zero), the channel
// P + add held to 0 .. 255; s = 0 leaves the colour as it came.
inline std::uint32_t LitColor(std::uint32_t color, int cell, bool dimmed, int level) {
  const std::uint32_t s = ((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF)) / 2;
  if (s == 0) return color;
  std::uint32_t lit = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int64_t p = (color >> shift) & 0xFF, l = (std::uint32_t(cell) >> shift) & 0xFF;
    std::int64_t add = l * p / s;
    if (dimmed) add = add * level / 100;
    lit |= std::uint32_t(std::clamp<std::int64_t>(p + add, 0, 255)) << shift;
  }
  return lit;
}

// The reference: one word at a time through LitColor; one row, and a block
// of height rows of width words: row k at words + k * wordPitch, its cells
// at cells + k * cellPitch (pitches in words and cells).
void LightWords32Plain(std::uint32_t* words, const int* cells, int n, bool dimmed, int level);
void LightRows32Plain(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                      int width, int height, bool dimmed, int level);

// The same block through the kernel table (kernels.h). One call per block
// keeps the per-call setup out of the rows.
void LightRows32(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                 int width, int height, bool dimmed, int level);

// The kernel table's AVX2 and AVX-512 forms (x86-64 only).
void LightRows32Avx2(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                     int width, int height, bool dimmed, int level);
void LightRows32Avx512(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level);

}  // namespace kafx::detail
