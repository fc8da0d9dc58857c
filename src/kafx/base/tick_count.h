#pragma once

// KaTickCount: a millisecond stopwatch over GetTickCount. All arithmetic is
// unsigned 32-bit modulo 2^32, so differences stay right across the wrap of
// the tick count.

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

class KAFX_API KaTickCount {
 public:
  // Starts at the current tick count.
  KaTickCount();

  // Milliseconds since Stamp (current tick count minus Stamp).
  DWORD Elapsed() const;

  // Interval test that restarts the stopwatch when it passes: reads the tick
  // count once; if less than interval ms have passed since Stamp answers false
  // and changes nothing, otherwise sets Stamp to now and answers true.
  bool HasElapsed(DWORD interval);

  // Sets Stamp to now and returns the time since the previous Stamp.
  DWORD Lap();

  // Sets Stamp so that Elapsed() gives elapsed now; a negative value puts
  // Stamp in the future. Returns the new Stamp.
  DWORD SetElapsed(int elapsed);

  DWORD Stamp;
};

}  // namespace kafx
