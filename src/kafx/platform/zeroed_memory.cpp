#include "kafx/platform/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "kafx/platform/detail/allocation_gate.h"

namespace kafx {

namespace {

// Below this the heap serves (and the sanitizers watch the block's edges);
// above it a mapping of its own. 1 MiB is where glibc's malloc itself
// starts mapping, by default.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

// Every block starts on a cache line (a mapping on a page), so that rows of
// SIMD loads and streamed stores start whole.
constexpr std::size_t kLine = 64;

kafx::detail::AllocationGate g_gate = nullptr;

}  // namespace

namespace detail {

AllocationGate SetAllocationGate(AllocationGate gate) {
  const AllocationGate old = g_gate;
  g_gate = gate;
  return old;
}

}  // namespace detail

void* AllocateZeroed(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (g_gate && !g_gate(bytes)) return nullptr;
  if (bytes < kMappedFrom) {
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (bytes + kLine - 1) / kLine * kLine;
    void* block = std::aligned_alloc(kLine, rounded);
    if (block) std::memset(block, 0, bytes);
    return block;
  }
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // Only advice: where huge pages are not to be had the block is as good.
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void FreeZeroed(void* block, std::size_t bytes) {
  if (!block) return;
  if (bytes < kMappedFrom) {
    std::free(block);
    return;
  }
  munmap(block, bytes);
}

}  // namespace kafx
