#include "kafx/base/detail/kernels.h"

#include "kafx/base/detail/bilinear_rows.h"
#include "kafx/base/detail/light_words.h"
#include "kafx/base/detail/light_words16.h"
#include "kafx/base/detail/simd128_kernels.h"
#include "kafx/base/detail/turn_block.h"

namespace kafx::detail {
namespace {

constexpr Kernels kPlain = {
    "plain", 0, TurnWordsPlain, LightRows32Plain, LightRows565Plain, LightRows555Plain, BlendRun32,
};

#if defined(__x86_64__) && defined(__GNUC__)
constexpr Kernels kAvx2 = {
    "avx2", kSimdAvx2, TurnWordsAvx2, LightRows32Avx2, LightRows565Avx2, LightRows555Avx2, BlendRun32Avx2,
};
#endif

#if defined(__wasm_simd128__)
// WebAssembly SIMD: the 32-bit light rows and blend runs; the quarter turn
// and the 16-bit light rows keep their plain forms.
constexpr Kernels kSimd128 = {
    "simd128", kSimdWasm128, TurnWordsPlain, LightRows32Simd128, LightRows565Plain, LightRows555Plain, BlendRun32Simd128,
};
#endif

const Kernels& Choose() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (SimdAllowed(kSimdAvx2)) return kAvx2;
#endif
#if defined(__wasm_simd128__)
  if (SimdAllowed(kSimdWasm128)) return kSimd128;
#endif
  return kPlain;
}

}  // namespace

const Kernels& ActiveKernels() {
  // Chosen once: every kernel of a paint comes from the same table.
  static const Kernels& active = Choose();
  return active;
}

const Kernels& PlainKernels() { return kPlain; }

}  // namespace kafx::detail
