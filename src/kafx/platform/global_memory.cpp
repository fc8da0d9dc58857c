#include "kafx/platform/global_memory.h"

#include <cstdlib>

#include "kafx/platform/detail/gdi_registry.h"

namespace kafx {

using kafx::detail::GdiKind;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  if (kafx::detail::GdiCallFails(KaGdiDiagnostics::GLOBAL_ALLOC)) return nullptr;
  if ((flags & ~GPTR) != 0) return nullptr;
  // malloc(0) may answer null, which would look like a failure.
  if (bytes == 0) bytes = 1;
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (block && !kafx::detail::RegisterGdiObject(GdiKind::GLOBAL_BLOCK, block)) {
    std::free(block);
    return nullptr;
  }
  return block;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  // Unregistering comes first, so a stale handle never reaches free.
  if (!kafx::detail::UnregisterGdiObject(GdiKind::GLOBAL_BLOCK, block)) return block;
  std::free(block);
  return nullptr;
}

}  // namespace kafx
