#include "kafx/base/tick_count.h"

#include "kafx/platform/tick_source.h"

namespace kafx {

KaTickCount::KaTickCount() : Stamp(GetTickCount()) {}

DWORD KaTickCount::Elapsed() const { return GetTickCount() - Stamp; }

bool KaTickCount::HasElapsed(DWORD interval) {
  const DWORD now = GetTickCount();
  if (now - Stamp < interval) return false;
  Stamp = now;
  return true;
}

DWORD KaTickCount::Lap() {
  // A single reading ends this lap and starts the next, so no milliseconds are lost between laps.
  const DWORD now = GetTickCount();
  const DWORD lap = now - Stamp;
  Stamp = now;
  return lap;
}

DWORD KaTickCount::SetElapsed(int elapsed) {
  // Modulo 2^32: the int is taken as its two's-complement bits.
  Stamp = GetTickCount() - static_cast<DWORD>(elapsed);
  return Stamp;
}

}  // namespace kafx
