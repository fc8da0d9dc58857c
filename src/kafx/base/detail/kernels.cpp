#include "kafx/base/detail/kernels.h"

#include "kafx/base/detail/bilinear_rows.h"
#include "kafx/base/detail/crowd_rows.h"
#include "kafx/base/detail/light_words.h"
#include "kafx/base/detail/light_words16.h"
#include "kafx/base/detail/offset_rows.h"
#include "kafx/base/detail/simd128_kernels.h"
#include "kafx/base/detail/surface_rows.h"
#include "kafx/base/detail/turn_block.h"

namespace kafx::detail {
namespace {

constexpr Kernels kPlain = {
    "plain", 0, TurnWordsPlain, LightRows32Plain, LightRows565Plain, LightRows555Plain, OffsetRows32Plain, BlendRun32,
    BlendRow32Plain, KeyRow32Plain, PackRow565Plain, FillRow32Plain, StretchDown32Plain, CrowdRun32,
};

#if defined(__x86_64__) && defined(__GNUC__)
constexpr Kernels kAvx2 = {
    "avx2", kSimdAvx2, TurnWordsAvx2, LightRows32Avx2, LightRows565Avx2, LightRows555Avx2, OffsetRows32Plain, BlendRun32Avx2,
    BlendRow32Avx2, KeyRow32Avx2, PackRow565Avx2, FillRow32Avx2, StretchDown32Avx2, CrowdRun32Avx2,
};
// AVX-512 where it pays: the light rows; the rest is the AVX2 table's, so
// both levels must be allowed. The offset rows have no x86 vector form.
constexpr Kernels kAvx512 = {
    "avx512", kSimdAvx2 | kSimdAvx512, TurnWordsAvx512, LightRows32Avx512, LightRows565Avx512, LightRows555Avx512,
    OffsetRows32Plain, BlendRun32Avx2, BlendRow32Avx2, KeyRow32Avx2, PackRow565Avx2, FillRow32Avx2, StretchDown32Avx2,
    CrowdRun32Avx2,
};
#endif

#if defined(__wasm_simd128__)
// WebAssembly SIMD: every entry, four pixels a vector.
constexpr Kernels kSimd128 = {
    "simd128",          kSimdWasm128,      TurnWordsSimd128,  LightRows32Simd128, LightRows565Simd128,
    LightRows555Simd128, OffsetRows32Simd128, BlendRun32Simd128, BlendRow32Simd128, KeyRow32Simd128,   PackRow565Simd128,
    FillRow32Simd128,   StretchDown32Simd128, CrowdRun32,
};
#endif

// Every table of this build, the fastest first, the plain one last.
const Kernels* const kTables[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    &kAvx512, &kAvx2,
#endif
#if defined(__wasm_simd128__)
    &kSimd128,
#endif
    &kPlain,
};

bool Allowed(const Kernels& table) {
  for (unsigned level = 1; level != 0; level <<= 1) {
    if ((table.simd & level) && !SimdAllowed(SimdLevel(level))) return false;
  }
  return true;
}

const Kernels& Choose() {
  for (const Kernels* table : kTables) {
    if (Allowed(*table)) return *table;
  }
  return kPlain;
}

}  // namespace

std::vector<const Kernels*> AllowedKernels() {
  std::vector<const Kernels*> tables;
  for (const Kernels* table : kTables) {
    if (Allowed(*table)) tables.push_back(table);
  }
  return tables;
}

const Kernels& ActiveKernels() {
  // Chosen once: every kernel of a paint comes from the same table.
  static const Kernels& active = Choose();
  return active;
}

const Kernels& PlainKernels() { return kPlain; }

}  // namespace kafx::detail
