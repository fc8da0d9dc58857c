#pragma once

// The millisecond tick count. Every time-dependent part of kafx (water,
// trajectories) reads the clock here, so that tests and replays can drive time
// through one replaceable source.

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

// Milliseconds of a monotonic clock, as an unsigned 32-bit value that wraps
// after 2^32 ms (about 49.7 days).
KAFX_API DWORD GetTickCount();

// Replaces the clock read by GetTickCount. Null restores the system clock.
// Not synchronised: set it before effects and trajectories are used.
KAFX_API void KaSetTickSource(DWORD (*source)());

}  // namespace kafx
