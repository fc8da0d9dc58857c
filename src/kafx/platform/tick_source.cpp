#include "kafx/platform/tick_source.h"

#include <time.h>

namespace kafx {

namespace {

DWORD SystemTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Wrap-around is intended: callers measure with unsigned differences.
  const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
  // Keeps the low 32 bits: 4294967297 ms gives 1.
  return static_cast<DWORD>(ms);
}

// Never null, so GetTickCount calls it unchecked.
DWORD (*tick_source)() = SystemTicks;

}  // namespace

DWORD GetTickCount() { return tick_source(); }

void KaSetTickSource(DWORD (*source)()) { tick_source = source ? source : SystemTicks; }

}  // namespace kafx
