#pragma once

// KaZRotation: shows the Area's content as a flat card turned about the
// vertical line through the Area's middle, seen face on. Rows keep their
// content; horizontally the picture is squeezed by the cosine of the angle
// and mirrored while the card shows its back. The map lives in the buffer and
// is recomputed by ReCalculate; Map is a lookup (KaBufferedTransform).
//
// The fixed column is W * 0.5 (not (W - 1) * 0.5). With an odd width that
// centre ends in .5 and some source columns are exact halves, which round
// away from zero (kafx::round): for W = 5 at 60 degrees, column 1 gives -0.5,
// that is -1, and has no source, while column 3 gives 3.5, that is 4.
//
// Copying is not offered: the buffer is refilled in place, which would
// change a copy sharing it behind its back.

#include <cstdint>

#include "kafx/platform/executor.h"
#include "kafx/transforms/buffered_transform.h"

namespace kafx {

struct KAFX_API KaZRotation : KaBufferedTransform {
  // Creates the buffer and fills it with ReCalculate(angle). When the buffer
  // cannot be allocated (see CreateBuffer) every Map answers false.
  KaZRotation(const CRect& area, int angle);
  // The same, the first fill done by ReCalculate(angle, executor).
  KaZRotation(const CRect& area, int angle, KaExecutor& executor);
  KaZRotation(const KaZRotation&) = delete;
  KaZRotation& operator=(const KaZRotation&) = delete;

  // Refills the buffer for angle degrees (absolute) and broadcasts code 0.
  // Edge-on angles (congruent to 90 or 270) leave no pixel with a source.
  void ReCalculate(int angle);
  // The same cells, computed by executor's tasks (chunks of columns); it
  // broadcasts once all are written. Worth it for large cards: a refill is
  // little more than writing 8 bytes a pixel.
  void ReCalculate(int angle, KaExecutor& executor);

  // The x of a cell that has no source.
  static constexpr int kNoSource = 2147483647;

  // The angle of the last ReCalculate. Read-only: the cells are made for it,
  // and so are the fine cells a smooth paint takes (PrepareSmooth).
  int Angle() const { return angle_; }

 protected:
  // The source columns before their rounding (smooth painting), for the
  // angle the cells were made for. None (false) for cells this class did
  // not write: a buffer whose serial is not the one of the last ReCalculate
  // (the application rewrote or replaced it) is painted from its cells.
  bool FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const override;

 private:
  void Refilled(int angle);

  int angle_ = 0;
  // Serial of Buffer's cells after the last refill (0: none).
  std::uint64_t filledSerial_ = 0;
};

}  // namespace kafx
