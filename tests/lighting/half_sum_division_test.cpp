#include "kafx/lighting/detail/half_sum_division.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Every product of a light byte and a pixel byte, divided by every half sum
// three bytes can have: the reciprocal multiplication must agree with the
// division everywhere, so the lighting formula keeps its exact results.
TEST(HalfSumDivisionTest, AgreesWithDivisionOnEveryPair) {
  std::int64_t wrong = 0;
  for (std::uint32_t s = 1; s <= kafx::detail::kLargestHalfSum; ++s) {
    for (std::uint32_t n = 0; n <= 255 * 255; ++n) {
      if (kafx::detail::DivideByHalfSum(n, s) != n / s) {
        if (wrong++ == 0) ADD_FAILURE() << "first difference: n = " << n << ", s = " << s;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
