#pragma once

// Global memory blocks: fixed blocks from the C heap, recorded so that
// leaks show in KaGdiDiagnostics::LiveGlobalBlocks and a stale handle is
// refused instead of freed twice.

#include <cstddef>

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;  // fixed and zero-filled

// A block of bytes (at least one byte, even for 0), whose handle is its
// address. flags may only combine GMEM_FIXED and GMEM_ZEROINIT; other flags,
// or memory running out, answer null.
KAFX_API HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);

// Frees a block. Answers null on success (and for null), and the handle
// itself when it is not a live block.
KAFX_API HGLOBAL GlobalFree(HGLOBAL block);

}  // namespace kafx
