#pragma once

// Zero-filled blocks for result buffers. Small blocks come from the heap;
// large ones straight from the kernel as fresh zero pages, so no clearing pass
// runs before the effect fills them, and they are offered to transparent huge
// pages, which cuts the page faults of that first fill by up to 512 (a
// droplet's thirteen 2048 x 2048 frames fault in 416 MiB while constructed).

#include <cstddef>

#include "kafx/platform/export.h"

namespace kafx {

// bytes zero bytes starting on a 64-byte line, or null when they cannot be
// had (or bytes is 0).
KAFX_API void* AllocateZeroed(std::size_t bytes);

// Releases a block of AllocateZeroed, given the same size; null does nothing.
KAFX_API void FreeZeroed(void* block, std::size_t bytes);

}  // namespace kafx
