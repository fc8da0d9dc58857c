#pragma once

// PIXEL_OP<T>: what every effect has, whatever its per-pixel question: the
// rectangle it acts on, the regions of the surface it handles, moving with
// change notification, a one-move latch, and GetColumn, through which a painter
// may read precomputed answers directly.
//
// T is CPoint for transforms and int for lighting effects. Interfaces and
// framework templates derive from it virtually, so a concrete effect has one
// Area, one pair of regions and one event object; the most-derived class
// passes its rectangle to the PIXEL_OP<T>(const CRect&) constructor.

#include "kafx/base/event.h"
#include "kafx/base/region.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

template <class T>
struct KAFX_API PIXEL_OP : KaEvent {
  // Surface rectangle the operation acts on (right and bottom exclusive).
  KaRect Area;
  // The part of the surface the operation handles; Area itself for a single
  // operation, the members' rectangles for a list.
  KaRegion Covered;
  // The part of Area the operation does not handle; filled by lists only.
  KaRegion Uncovered;
  // Area moved, or a list member changed, since the last UpdateRegions.
  bool AreaChanged = false;
  // When true only the first effective move after SetMoveOnce is applied.
  bool MoveOnce = false;
  // A move was applied since the last SetMoveOnce.
  bool Moved = false;

  explicit PIXEL_OP(const CRect& area) : Area(area) { PIXEL_OP::UpdateRegions(); }
  PIXEL_OP() = default;
  // Lists holding this operation compare their PIXEL_OP<T> pointers with it
  // when it goes, so it leaves them while it is still a PIXEL_OP<T>.
  ~PIXEL_OP() override { this->DetachAll(); }

  // Sets Covered to Area as a one-rectangle region (no rectangle when Area is
  // empty) and clears AreaChanged. Uncovered is left as it is. Allocates
  // nothing: one rectangle fits in the region itself.
  virtual void UpdateRegions() {
    Covered.RemoveAll();
    if (!Area.IsRectEmpty()) Covered.AddTail(Area);
    AreaChanged = false;
  }

  // False when memory ran out for something the operation needs to show
  // what it should: its regions (a list's, at its last UpdateRegions: they
  // are then empty), its buffer (buffered effects: every lookup then fails,
  // so a painter draws nothing of it). Such an operation is otherwise
  // harmless: every call still answers, by the rules for an empty region or
  // a missing buffer.
  virtual bool IsComplete() const { return !Covered.Lost() && !Uncovered.Lost(); }

  virtual void SetMoveOnce(bool once) {
    MoveOnce = once;
    Moved = false;
  }

  // Moves Area by (dx, dy) and, unless quiet, broadcasts code 0 (listeners see
  // the new Area). A zero move, or a move while the latch is closed, changes
  // nothing. Regions are not touched until UpdateRegions.
  virtual void MoveBy(int dx, int dy, bool quiet) {
    if (dx == 0 && dy == 0) return;
    if (MoveOnce && Moved) return;
    Area.OffsetRect(dx, dy);
    Moved = true;
    AreaChanged = true;
    if (!quiet) Broadcast(0);
  }

  // Moves Area's top-left corner to (left, top): MoveBy by the difference,
  // with all it does (the latch, the broadcast unless quiet; a list moves its
  // members and broadcasts even when it stays where it is). A list's Area is
  // the one of its last UpdateRegions. The difference wraps as MoveBy's
  // offsets do, so the corner lands on (left, top) whatever the distance.
  void MoveTo(int left, int top, bool quiet) {
    MoveBy(int(unsigned(left) - unsigned(Area.left)), int(unsigned(top) - unsigned(Area.top)), quiet);
  }

  // Direct read access to precomputed answers for the pixels (x, y) with
  // yBegin <= y < yEnd. On success column points at the answer for
  // (x, yBegin), the following rows stored contiguously after it, and origin
  // is the corner stored positions are measured from. Here: no buffer, so
  // column is set to null, origin left as it is, and the answer is false.
  virtual bool GetColumn(int x, int yBegin, int yEnd, const T*& column, CPoint& origin) const {
    (void)x; (void)yBegin; (void)yEnd; (void)origin;
    column = nullptr;
    return false;
  }

  // GetColumn that also tells the size of the buffer the span was read from,
  // so a painter can apply a buffered element's validity rule (0 <= x <
  // extent.cx, 0 <= y < extent.cy). Answers as GetColumn does for the same
  // arguments; extent is written only on success. Here: false, column null.
  // An operation that answers GetColumn without overriding this is simply
  // painted through its per-pixel interface.
  virtual bool GetColumnSpan(int x, int yBegin, int yEnd, const T*& column, CPoint& origin,
                             CSize& extent) const {
    (void)x; (void)yBegin; (void)yEnd; (void)origin; (void)extent;
    column = nullptr;
    return false;
  }
};

}  // namespace kafx
