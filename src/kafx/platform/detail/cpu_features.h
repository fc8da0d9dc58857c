#pragma once

// Which SIMD kernels may run: what the processor offers, less the levels the
// KAFX_DISABLE environment variable names (comma-separated, any case, for
// instance KAFX_DISABLE=avx2), read once, at the first question. The kernel
// table (base/detail/kernels.h) asks here, once, and every caller takes its
// kernels from that table, so that the plain paths can be run, and tested,
// on any machine.

namespace kafx::detail {

// SIMD levels, as bits.
enum SimdLevel : unsigned {
  kSimdAvx2 = 1u << 0,
  kSimdWasm128 = 1u << 1,  // WebAssembly SIMD, where the build targets it
  kSimdAvx512 = 1u << 2,   // AVX-512 F, BW and VL together
};

// True when kernels of level may run in this process.
bool SimdAllowed(SimdLevel level);

// The KAFX_DISABLE value of this process, or null: its environment's, and
// in a WebAssembly module run by node, node's own.
const char* DisableSetting();

// The levels of offered that remain once disable (a KAFX_DISABLE value, or
// null) is applied. Unknown names are ignored; "all" disables every level.
unsigned AllowedSimdLevels(unsigned offered, const char* disable);

}  // namespace kafx::detail
