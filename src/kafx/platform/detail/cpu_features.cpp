#include "kafx/platform/detail/cpu_features.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace kafx::detail {
namespace {

struct Name {
  const char* name;
  unsigned levels;
};

const Name kNames[] = {{"avx2", kSimdAvx2}, {"avx512", kSimdAvx512}, {"simd128", kSimdWasm128}, {"all", ~0u}};

unsigned Offered() {
  unsigned levels = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) levels |= kSimdAvx2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    levels |= kSimdAvx512;
  }
#endif
#if defined(__wasm_simd128__)
  // Fixed when the module is built: an engine that lacks it refuses the module.
  levels |= kSimdWasm128;
#endif
  return levels;
}

bool SameName(const char* word, std::size_t length, const char* name) {
  if (std::strlen(name) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != name[i]) return false;
  }
  return true;
}

#if defined(__EMSCRIPTEN__)
// Node's KAFX_DISABLE copied into out (size bytes, ASCII), 1 if it has one:
// a module's getenv sees only what the program put into its own
// environment, never node's. A page has no process and answers 0.
EM_JS(int, NodeDisable, (char* out, int size), {
  var value = typeof process === 'object' && process.env ? process.env['KAFX_DISABLE'] : undefined;
  if (typeof value !== 'string' || size < 1) return 0;
  var n = Math.min(value.length, size - 1);
  for (var i = 0; i < n; ++i) HEAPU8[out + i] = value.charCodeAt(i) & 255;
  HEAPU8[out + n] = 0;
  return 1;
});
#endif

}  // namespace

const char* DisableSetting() {
  if (const char* own = std::getenv("KAFX_DISABLE")) return own;
#if defined(__EMSCRIPTEN__)
  static char node[256];
  if (NodeDisable(node, int(sizeof node))) return node;
#endif
  return nullptr;
}

unsigned AllowedSimdLevels(unsigned offered, const char* disable) {
  if (!disable) return offered;
  const char* p = disable;
  while (*p) {
    while (*p == ',' || std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* word = p;
    while (*p && *p != ',' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    const std::size_t length = std::size_t(p - word);
    for (const Name& n : kNames) {
      // With offered 1, "AVX2,foo" clears bit 0 at the first word and leaves 0; foo matches
      // nothing. A trailing comma yields an empty word, skipped here.
      if (length > 0 && SameName(word, length, n.name)) offered &= ~n.levels;
    }
  }
  return offered;
}

bool SimdAllowed(SimdLevel level) {
  // Read once: the answer must not change between two kernels of a paint.
  static const unsigned allowed = AllowedSimdLevels(Offered(), DisableSetting());
  return (allowed & level) != 0;
}

}  // namespace kafx::detail
