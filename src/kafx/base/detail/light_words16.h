#pragma once

// The lighting formula (LitColor, light_words.h) applied to a
// run of 16-bit surface words in place, one cell per word, exactly as the
// painter lights such a pixel one at a time: the word's colour is read
// through Rgb565Codec or Rgb555Codec (5 or 6 bits widened to 8 by repeating
// their top bits), lit under its cell (cells of 0 or less light nothing),
// and only a word whose colour the formula changes is written, as the
// codec's FromColor of the lit colour (each channel's top bits). So a 5-5-5
// word keeps its top bit unless its colour changes, and then loses it.
//
// Words are the surface's little-endian 16-bit values as this (x86-64,
// little-endian) processor loads them; a row of words needs only 2-byte
// alignment.
//
// Sixteen words at a time on processors with AVX2: the widened channels and
// the cells' light bytes in 16-bit lanes, their products (at most 255 * 255)
// exact in 16 bits, the quotients by s = (R + G + B) / 2 (and, dimmed, by
// 100 for levels 0 to 100) through the 32-bit words' single-precision
// QuotientModel, and the lit channels narrowed and packed back; with
// AVX-512, sixteen words in 32-bit lanes with the same quotients. Other
// levels, other processors take the reference. The kernel table
// (kernels.h) holds the forms; LightRows565 and LightRows555 go through it.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

// The references: one word at a time through the codec and LitColor; one
// row, and a block of height rows of width words: row k at
// words + k * wordPitch, its cells at cells + k * cellPitch (pitches in words
// and in cells), as LightRows32 takes its block.
void LightWords565Plain(std::uint16_t* words, const int* cells, int n, bool dimmed, int level);
void LightWords555Plain(std::uint16_t* words, const int* cells, int n, bool dimmed, int level);
void LightRows565Plain(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level);
void LightRows555Plain(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level);

// The same blocks through the kernel table.
void LightRows565(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                  int width, int height, bool dimmed, int level);
void LightRows555(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                  int width, int height, bool dimmed, int level);

// The kernel table's AVX2 and AVX-512 forms (x86-64 only).
void LightRows565Avx2(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                      int width, int height, bool dimmed, int level);
void LightRows555Avx2(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                      int width, int height, bool dimmed, int level);
void LightRows565Avx512(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level);
void LightRows555Avx512(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level);

}  // namespace kafx::detail
