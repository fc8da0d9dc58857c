#pragma once

// The kernel table's WebAssembly SIMD (128-bit) forms, built where the
// compiler targets it (-msimd128): the same results as the plain forms,
// word for word, as the AVX2 ones on x86-64 (kernels.h has the table).

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

struct BilinearRun;

// light_words.h's block of 32-bit words, four at a time, through the same
// single-precision quotients as the AVX2 form (QuotientModel, kPerHundred).
void LightRows32Simd128(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level);

// light_words16.h's blocks of 5-6-5 and 5-5-5 words, four at a time: each
// word widened to its colour (the codecs' bit repetition), lit as the 32-bit
// words are, and narrowed back by truncation where the colour changed.
void LightRows565Simd128(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                         int width, int height, bool dimmed, int level);
void LightRows555Simd128(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                         int width, int height, bool dimmed, int level);

// offset_rows.h's rows, four pixels a vector: four offsets loaded at once,
// the four source pixels loaded into the lanes of one vector, and the kept
// pixels selected from the target's.
void OffsetRows32Simd128(const std::uint8_t* from, const std::uint32_t* offsets, std::uint8_t* target,
                         std::ptrdiff_t pitch, int width, int height);

// bilinear_rows.h's run of 32-bit pixels, the four channels of a pixel in
// the four 32-bit lanes of one vector.
void BlendRun32Simd128(const BilinearRun& run);

// turn_block.h's 32-bit quarter turn reading along source rows (down = +4
// or -4 bytes): four by four through an in-register transposition.
void TurnWordsSimd128(const std::uint8_t* from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t* to,
                      std::ptrdiff_t pitch, int width, int height, std::uint32_t mask);

// surface_rows.h's rows: blended, keyed, packed into 5-6-5, filled, and the
// stretch's down pass, four pixels a vector as the SSE2 plain forms on x86.
void BlendRow32Simd128(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha);
void KeyRow32Simd128(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask);
void PackRow565Simd128(const std::uint8_t* src, std::uint8_t* dst, int n);
void FillRow32Simd128(std::uint8_t* dst, int n, std::uint32_t value);
void StretchDown32Simd128(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n, std::uint8_t* out);

}  // namespace kafx::detail
