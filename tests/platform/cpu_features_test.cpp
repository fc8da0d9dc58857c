// The SIMD switch: which kernel levels may run, from the processor and the
// KAFX_DISABLE environment variable.

#include "kafx/platform/detail/cpu_features.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <string>

namespace {

using kafx::detail::AllowedSimdLevels;
using kafx::detail::kSimdAvx2;
using kafx::detail::kSimdAvx512;
using kafx::detail::kSimdWasm128;

TEST(CpuFeatures, TheVariableNamesLevelsToSwitchOff) {
  struct Case {
    const char* disable;
    unsigned allowed;
  };
  const Case cases[] = {
      {nullptr, kSimdAvx2}, {"", kSimdAvx2},      {"avx2", 0},          {"AVX2", 0},
      {"sse2, avx2", 0},    {",,avx2,,", 0},      {"all", 0},           {"avx", kSimdAvx2},
      {"avx2x", kSimdAvx2}, {"xavx2", kSimdAvx2}, {"avx,2", kSimdAvx2}, {" \tavx2 ", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllowedSimdLevels(kSimdAvx2, c.disable), c.allowed) << (c.disable ? c.disable : "(unset)");
  }
  // Nothing is allowed that the processor does not offer.
  EXPECT_EQ(AllowedSimdLevels(0, nullptr), 0u);
  EXPECT_EQ(AllowedSimdLevels(0, "sse2"), 0u);
}

// Each name switches off its own level only.
TEST(CpuFeatures, EachNameSwitchesOffItsLevel) {
  const unsigned both = kSimdAvx2 | kSimdWasm128;
  EXPECT_EQ(AllowedSimdLevels(both, "simd128"), unsigned(kSimdAvx2));
  EXPECT_EQ(AllowedSimdLevels(both, "avx2"), unsigned(kSimdWasm128));
  EXPECT_EQ(AllowedSimdLevels(both, "SIMD128,avx2"), 0u);
  EXPECT_EQ(AllowedSimdLevels(both, "all"), 0u);
  const unsigned x86 = kSimdAvx2 | kSimdAvx512;
  EXPECT_EQ(AllowedSimdLevels(x86, "avx512"), unsigned(kSimdAvx2));
  EXPECT_EQ(AllowedSimdLevels(x86, "avx2"), unsigned(kSimdAvx512));
  EXPECT_EQ(AllowedSimdLevels(x86, "AVX512,avx2"), 0u);
}

// Run twice by the suite: as is, and registered again with KAFX_DISABLE
// naming AVX2 (tests/CMakeLists.txt), where the query must answer no. The
// WebAssembly suite runs under node as is and with KAFX_DISABLE=simd128
// (.ci/run): the module must see node's variable.
TEST(CpuFeatures, TheQueryFollowsTheProcessorAndTheVariable) {
  const char* disable = std::getenv("KAFX_DISABLE");
#if defined(__EMSCRIPTEN__)
  disable = kafx::detail::DisableSetting();
#else
  EXPECT_EQ(kafx::detail::DisableSetting(), disable);
#endif
  auto named = [disable](const char* level) {
    return disable && (strcasestr(disable, level) || strcasestr(disable, "all"));
  };
#if defined(__x86_64__) && defined(__GNUC__)
  const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = false;
#endif
#if defined(__wasm_simd128__)
  const bool simd128 = true;
#else
  const bool simd128 = false;
#endif
  const std::string shown = disable ? disable : "";
  EXPECT_EQ(kafx::detail::SimdAllowed(kSimdAvx2), avx2 && !named("avx2")) << "KAFX_DISABLE=" << shown;
  EXPECT_EQ(kafx::detail::SimdAllowed(kSimdWasm128), simd128 && !named("simd128")) << "KAFX_DISABLE=" << shown;
}

}  // namespace
