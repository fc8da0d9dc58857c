// A new effect on the framework: a mirror, precomputed into a shared buffer.
#include <cstdio>

#include "kafx/kafx.h"

// Shows its Area mirrored left to right. The most-derived class hands the
// rectangle to PIXEL_OP<CPoint>, then makes and fills the buffer: cell
// [i][j] holds the source of pixel (Area.left + i, Area.top + j), relative
// to the Area's top-left corner.
struct Mirror : KaBufferedTransform {
  explicit Mirror(const CRect& area) : PIXEL_OP<CPoint>(area) {
    if (!CreateBuffer()) return;  // too large: every Map answers false
    PIXEL_OP_BUFFER<CPoint>& cells = *Buffer;
    for (int i = 0; i < cells.cx; ++i) {
      for (int j = 0; j < cells.cy; ++j) cells.Columns[i][j] = CPoint(cells.cx - 1 - i, j);
    }
  }
  // A copy at another place shares the buffer: nothing is recomputed.
  Mirror(const CRect& area, const Mirror& other) : PIXEL_OP<CPoint>(area) { Buffer = other.Buffer; }
};

int main() {
  Mirror left(CRect(0, 0, 8, 4));
  Mirror right(CRect(20, 0, 28, 4), left);
  const bool shared = left.Buffer.get() == right.Buffer.get() && left.Buffer->RefCount() == 2;

  CPoint source;
  const bool mirrored = right.Map(20, 1, source) && source == CPoint(27, 1);

  // Painters read whole column spans: elements relative to origin.
  const CPoint* column = nullptr;
  CPoint origin;
  const bool span = left.GetColumn(2, 0, 4, column, origin) && column[3] == CPoint(5, 3) && origin == CPoint(0, 0);

  // A list acts as one effect; a member's move is announced by the list.
  KaTransformList list;
  list.Add(&left);
  list.Add(&right);
  list.UpdateRegions();
  const bool disjoint = list.Disjoint && list.Area == KaRect(0, 0, 28, 4);
  right.MoveBy(-15, 0, false);  // now overlapping left
  list.UpdateRegions();         // the list heard it: AreaChanged was set
  std::printf("list area (%d, %d, %d, %d)\n", list.Area.left, list.Area.top, list.Area.right, list.Area.bottom);
  return shared && mirrored && span && disjoint && !list.Disjoint ? 0 : 1;
}
