#pragma once

// Single-precision constants of the transforms, written as hex floats so that
// their bits are exact; each is checked against its bit pattern below. The
// effects widen them to double and compute with them there: replacing one
// with a "more exact" double value moves cells by a pixel.

#include <cstdint>

namespace kafx::detail {

// pi, bits 0x40490FDB (3.1415927410125732).
inline constexpr float kPi = 0x1.921fb6p+1f;
// -pi/2, bits 0xBFC90FDB (-1.5707963705062866).
inline constexpr float kMinusHalfPi = -0x1.921fb6p+0f;
// The double 1.570796326794895 rounded to a float: bits 0x3FC90FDB.
inline constexpr float kHalfPi = static_cast<float>(1.570796326794895);
// 1/180, bits 0x3BB60B61 (0.0055555556900799274).
inline constexpr float kOneOver180 = 0x1.6c16c2p-8f;
// 1/pi, bits 0x3EA2F983 (0.31830987334251404).
inline constexpr float kOneOverPi = 0x1.45f306p-2f;
// 1000, bits 0x447A0000.
inline constexpr float kThousand = 0x1.f4p+9f;
// 23, bits 0x41B80000.
inline constexpr float kTwentyThree = 0x1.7p+4f;
// 0.5, bits 0x3F000000.
inline constexpr float kHalf = 0x1p-1f;

constexpr std::uint32_t FloatBits(float value) { return __builtin_bit_cast(std::uint32_t, value); }

static_assert(FloatBits(kPi) == 0x40490FDBu);
static_assert(FloatBits(kMinusHalfPi) == 0xBFC90FDBu);
static_assert(FloatBits(kHalfPi) == 0x3FC90FDBu);
static_assert(FloatBits(kOneOver180) == 0x3BB60B61u);
static_assert(FloatBits(kOneOverPi) == 0x3EA2F983u);
static_assert(FloatBits(kThousand) == 0x447A0000u);
static_assert(FloatBits(kTwentyThree) == 0x41B80000u);
static_assert(FloatBits(kHalf) == 0x3F000000u);

// Whole degrees to radians: degrees * pi * (1/180), multiplied in that order
// in double precision with the single-precision pi and 1/180.
inline double DegreesToRadians(int degrees) {
  return (double(degrees) * double(kPi)) * double(kOneOver180);
}

}  // namespace kafx::detail
