#pragma once

// KaWater: the Area ripples like a water surface. Every row is shifted left by
// 0 to 3 pixels, following a triangle wave over bands of 4 rows with a period
// of 32 rows; each advance of the phase scrolls the wave up by one row. The
// application calls ShiftPhase as often as it likes (typically once per
// frame); the wave advances at most once per call and only when Interval ms
// have passed since the previous advance, so its speed does not follow the
// frame rate. Time is read through GetTickCount (kafx/platform/tick_source.h).
//
// Copying is not offered: the buffer is refilled in place, which would
// change a copy sharing it behind its back.

#include <cstdint>

#include "kafx/base/tick_count.h"
#include "kafx/platform/executor.h"
#include "kafx/transforms/buffered_transform.h"

namespace kafx {

struct KAFX_API KaWater : KaBufferedTransform {
  // Wave phase, 0 at construction. Only (Phase + row) modulo 32 matters, so it
  // is kept in 0..31: it counts advances modulo 32 and never overflows.
  int Phase;
  // Minimum time between two advances, in milliseconds.
  DWORD Interval;
  // Its Stamp is the tick count at construction or at the last advance.
  KaTickCount Clock;

  // Creates the buffer and fills it for phase 0; broadcasts nothing. When the
  // buffer cannot be allocated (see CreateBuffer) every Map answers false.
  KaWater(const CRect& area, DWORD interval);
  KaWater(const KaWater&) = delete;
  KaWater& operator=(const KaWater&) = delete;

  // When Interval has run out since the last advance (unsigned tick
  // difference, right across the 32-bit wrap): advances Phase, brings the
  // buffer to it and broadcasts code 0; the next interval counts from this
  // call. Otherwise does nothing at all.
  void ShiftPhase();
  // The same, the cells rewritten by executor's tasks in chunks of columns
  // (the same cells): at 3840 x 2160 the rows a step rewrites take a few
  // milliseconds on one thread.
  void ShiftPhase(KaExecutor& executor);

  // Its cells, and while they are as it wrote them last, their shape: each
  // row the source row shifted left, so painters copy rows.
  void Offer(KaTransformOffer& offer) const override;

 private:
  // Writes every cell for the current Phase: the reference, and the way a
  // buffer this effect has not filled itself is brought up to date.
  void Fill(KaExecutor* executor = nullptr);
  // Brings a buffer Fill made for shownPhase_ to the current Phase by
  // rewriting only the rows whose shift differs. Columns are independent:
  // an executor's tasks take chunks of them.
  void MoveRows(KaExecutor* executor = nullptr);

  // Records that buffer now shows phase, under a new serial number.
  void Shown(PIXEL_OP_BUFFER<CPoint>& buffer, int phase);

  // The serial number of the buffer as this effect last wrote it (0: none
  // yet) and the phase (0..31) its cells show.
  std::uint64_t shownSerial_ = 0;
  int shownPhase_ = 0;
  // The shift of rows j with j % 32 = k in those cells, clamped below the
  // buffer's width.
  int shownShifts_[32] = {};
};

}  // namespace kafx
