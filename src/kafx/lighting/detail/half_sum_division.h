#pragma once

// Division by a pixel's half brightness s = (R + G + B) / 2 without a divide
// instruction: the lighting formula divides a product l * P of two bytes by
// s for every channel of every lit pixel, and a 32-bit division costs ten
// times a multiplication.
//
// For 1 <= s <= 382 (the largest half sum of three bytes) and
// 0 <= n <= 255 * 255, floor(n / s) == (n * M[s]) >> 32 with
// M[s] = floor(2^32 / s) + 1: M[s] * s exceeds 2^32 by e, 0 < e <= s, so
// n * M[s] / 2^32 overshoots n / s by n * e / (s * 2^32) <= n / 2^32 < 1/66000,
// less than the distance (at least 1/s >= 1/382) from a fraction n / s up to
// the next integer. The exhaustive test checks every pair all the same.

#include <array>
#include <cstdint>

namespace kafx::detail {

inline constexpr int kLargestHalfSum = 382;  // (255 + 255 + 255) / 2

inline constexpr std::array<std::uint64_t, kLargestHalfSum + 1> kHalfSumReciprocals = [] {
  std::array<std::uint64_t, kLargestHalfSum + 1> m{};
  for (int s = 1; s <= kLargestHalfSum; ++s) m[s] = (std::uint64_t(1) << 32) / std::uint64_t(s) + 1;
  return m;
}();

// floor(n / s) for n <= 255 * 255 and 1 <= s <= kLargestHalfSum.
inline std::uint32_t DivideByHalfSum(std::uint32_t n, std::uint32_t s) {
  return std::uint32_t((std::uint64_t(n) * kHalfSumReciprocals[s]) >> 32);
}

}  // namespace kafx::detail
