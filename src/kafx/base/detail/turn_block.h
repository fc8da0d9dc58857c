#pragma once

// A quarter turn of a block of pixels as a plain copy: target pixel (x, y)
// of a width x height block takes the source pixel at
//   from + x * across + y * down          (byte offsets)
// where one step right in the target walks down or up a source column
// (across is plus or minus the source pitch) and one step down walks along a
// source row (down is plus or minus one pixel). 16- and 32-bit values are
// copied ANDed with mask (the bits a format keeps), others as they are.
// Source and target must not share memory. Used by the quarter-turn copies
// of the primitives and of the transform painter.
//
// Walked in tiles so that the source lines one tile reads stay cached while
// it is written; 32-bit pixels that read along source rows go through the
// kernel table (kernels.h): eight by eight through an in-register
// transposition in its AVX2 form, and, where the pitches map a tile's
// lines to a few cache sets (multiples of 4096 bytes) or the block outgrows
// the caches, whole tiles go through a small buffer, each line read or
// written once, large targets streamed past the cache.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

void TurnBlock(int bytes, const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
               std::ptrdiff_t pitch, int width, int height, std::uint32_t mask = ~0u);

// The same copy pixel by pixel, row by row: the reference.
void TurnBlockPlain(int bytes, const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                    std::ptrdiff_t pitch, int width, int height, std::uint32_t mask = ~0u);

// The kernel table's forms of the 32-bit turn with down = +4 or -4: tiles
// of plain copies, and (x86-64 only) the AVX2 transpositions and the AVX-512
// ones (16 x 16 words on pitches whose lines share few cache sets, else as
// AVX2).
void TurnWordsPlain(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                    std::ptrdiff_t pitch, int width, int height, std::uint32_t mask);
void TurnWordsAvx2(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                   std::ptrdiff_t pitch, int width, int height, std::uint32_t mask);
void TurnWordsAvx512(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                     std::ptrdiff_t pitch, int width, int height, std::uint32_t mask);

}  // namespace kafx::detail
