#pragma once

// The surface operations' row kernels that have faster forms (the kernel
// table's entries surface_*, kernels.h): 32-bit rows blended, keyed, packed
// into 5-6-5 and filled, and the two passes of a 32-bit bilinear stretch.
// The rules are tools/detail/surface_job.h's; the plain forms (SSE2 where
// every x86-64 has it, scalar elsewhere) and the AVX2 ones give the same
// bytes, and the surface operations' tests hold both against the per-pixel
// rule.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

// Straight 0xAARRGGBB over 32-bit pixels: a = Div255(sa * alpha), colours
// Div255(s a + d (255 - a)), alpha Div255(255 a + da (255 - a)).
void BlendRow32Plain(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha);
void BlendRow32Avx2(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha);

// 32-bit pixels copied unless (pixel & mask) == key.
void KeyRow32Plain(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask);
void KeyRow32Avx2(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask);

// 32-bit pixels to 5-6-5 words, each channel truncated.
void PackRow565Plain(const std::uint8_t* src, std::uint8_t* dst, int n);
void PackRow565Avx2(const std::uint8_t* src, std::uint8_t* dst, int n);

// n 32-bit words of value.
void FillRow32Plain(std::uint8_t* dst, int n, std::uint32_t value);
void FillRow32Avx2(std::uint8_t* dst, int n, std::uint32_t value);

// The bilinear stretch of 32-bit pixels in two passes with its one rounding
// kept. Across: for target column i, with c0, c1 the pixels numbered
// lower[i], upper[i] in row and a = weight[i], each byte's
// (256 - a) c0 + a c1 (at most 65280) less 32768, as a signed 16-bit value,
// four a pixel. Down: each byte ((256 - ay) h0 + ay h1 + 32768 * 257) >> 16
// of two across rows (the 32768s coming back), so that the whole is
// (sum of the four weights times the pixels + 32768) >> 16.
void StretchAcross32(const std::uint8_t* row, const std::int32_t* lower, const std::int32_t* upper,
                     const std::uint8_t* weight, int n, std::int16_t* out);
void StretchDown32Plain(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n, std::uint8_t* out);
void StretchDown32Avx2(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n, std::uint8_t* out);

}  // namespace kafx::detail
