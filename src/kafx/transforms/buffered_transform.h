#pragma once

// KaBufferedTransform: a transform whose answer for every pixel of its Area
// was computed in advance into Buffer. The element at [i][j] (i = x -
// Area.left, j = y - Area.top) is the source for (x, y), relative to Area's
// top-left corner; it counts as a source only when 0 <= x < cx and
// 0 <= y < cy of the buffer. Deriving effects pass their rectangle to
// PIXEL_OP<CPoint>, then call CreateBuffer (or share a buffer) and fill it.

#include "kafx/framework/buffers.h"
#include "kafx/transforms/transform.h"

namespace kafx {

struct KAFX_API KaBufferedTransform : KaTransform, BUFFERED_PIXEL_OP<CPoint> {
  KaBufferedTransform() = default;
  ~KaBufferedTransform() override = default;

  // Lookup: false outside the buffer (its size, not Area's), for an element
  // that is no source, or when there is no buffer.
  bool Map(int x, int y, CPoint& source) const override;

  // CELLS: Buffer, from Area's top-left corner.
  void Offer(KaTransformOffer& offer) const override;

  // Smooth sampling: the fine cell (Fine, when made for the cells as they
  // stand) or the cell itself, where Map answers; Box is the buffer's
  // rectangle from Area's top-left corner.
  bool MapFine(int x, int y, KaFinePoint& source) const override;
  // Makes Fine when the effect has unrounded cells (FillFine) and Fine is
  // missing or was made for other cells (another serial number). Costs a
  // second buffer of the same size: 8 bytes a cell, the effect's memory
  // doubled, and only once a smooth paint (or the application) asks.
  bool PrepareSmooth() override;
  // The fine cell of a pixel of the buffer whose cell is no source, when
  // Fine is made.
  bool MapEdge(int x, int y, KaFinePoint& source) const override;

  // The cells before rounding, in 1/256 pixel relative to Area's top-left
  // corner, cell for cell as Buffer; made by PrepareSmooth. Fine values
  // saturate at the 32-bit range, far outside any buffer: such cells are no
  // sources anyway. Buffers wider or taller than kMaxFineSide pixels get none.
  REF_PTR<PIXEL_OP_BUFFER<CPoint>> Fine;
  // The Serial of the cells Fine was made for.
  std::uint64_t FineSerial = 0;
  static constexpr int kMaxFineSide = 1 << 22;

  // Fine, when it belongs to the cells as they stand; null otherwise.
  const PIXEL_OP_BUFFER<CPoint>* CurrentFine() const;

  // That lookup in buffer for a transform over area; shared with the droplet,
  // whose buffers belong to its frames.
  static bool Lookup(const PIXEL_OP_BUFFER<CPoint>* buffer, const KaRect& area, int x, int y, CPoint& source);
  // MapFine from buffer and its fine cells (null: the cells are exact).
  static bool LookupFine(const PIXEL_OP_BUFFER<CPoint>* buffer, const PIXEL_OP_BUFFER<CPoint>* fine,
                         const KaRect& area, int x, int y, KaFinePoint& source);
  // MapEdge from buffer and its fine cells.
  static bool LookupEdge(const PIXEL_OP_BUFFER<CPoint>* buffer, const PIXEL_OP_BUFFER<CPoint>* fine,
                         const KaRect& area, int x, int y, KaFinePoint& source);
  // The fine value of a coordinate relative to the area, saturated.
  static int FineCell(double v);

 protected:
  // Writes the unrounded cells into fine (of Buffer's size), by the same
  // arithmetic as Buffer's cells; false when the cells are whole pixels by
  // definition (then no Fine is kept). Here: false.
  virtual bool FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const {
    (void)fine;
    return false;
  }
};

}  // namespace kafx
