#pragma once

// KaDroplet: the rings spreading from a drop falling into the middle of the
// Area, a 13-frame animation played once. All frames are computed in the
// constructor, each into the buffer of its own stand-alone buffered
// operation; Map and GetColumn answer from the frame of the current Phase.
// IncrementPhase steps to the next frame; frame 12 is calm (the identity).
//
// Copies share the frames (they are never changed after construction) and
// keep them alive after the original is gone. A new drop reuses them: Restart
// plays the same droplet again (MoveBy first to drop it elsewhere), and a
// copy is a second drop playing at its own pace, for the cost of 13 handles.

#include "kafx/framework/buffers.h"
#include "kafx/platform/executor.h"
#include "kafx/transforms/transform.h"

namespace kafx {

struct KAFX_API KaDroplet : KaTransform {
  static constexpr int kFrameCount = 13;
  using Frame = REF_PTR<AUTO_PTR<BUFFERED_PIXEL_OP<CPoint>>>;

  // The frame shown, 0 to 12; 0 after construction.
  int Phase;
  // Frame f: a box owning an operation over the Area given at construction,
  // whose buffer of W x H cells holds frame f. A frame whose operation or
  // buffer could not be allocated has a null handle or a null buffer and
  // answers false everywhere.
  Frame Frames[kFrameCount];

  // Computes the 13 frames; broadcasts nothing.
  explicit KaDroplet(const CRect& area);
  // The same frames, their cells computed by executor's tasks; returns when
  // all 13 are filled.
  KaDroplet(const CRect& area, KaExecutor& executor);

  // Steps to the next frame and broadcasts code 0; at frame 12 does nothing.
  void IncrementPhase();

  // Starts the animation again on the same frames: Phase back to 0 and,
  // when that changes it (from any other value, out of range included),
  // broadcasts code 0. Nothing is recomputed; the frames, the Area and the
  // listeners stay as they are.
  void Restart();

  // Lookup in the current frame, relative to the droplet's own Area (so it
  // follows MoveBy). False outside the frame, for a cell whose source lies
  // outside it, or for a Phase outside 0..12.
  bool Map(int x, int y, CPoint& source) const override;

  // The current frame's column span for the droplet's own Area, under the
  // rules of BUFFERED_PIXEL_OP::GetColumn; origin is the Area's top-left
  // corner, so the span answers as Map does, also after a move.
  bool GetColumn(int x, int yBegin, int yEnd, const CPoint*& column, CPoint& origin) const override;
  // GetColumn, with extent = the current frame's buffer size.
  bool GetColumnSpan(int x, int yBegin, int yEnd, const CPoint*& column, CPoint& origin,
                     CSize& extent) const override;
  // CELLS: the current frame's buffer, from Area's top-left corner.
  void Offer(KaTransformOffer& offer) const override;

  // Smooth sampling: the sums of the current frame before their truncation,
  // from FineFrames[Phase].
  bool MapFine(int x, int y, KaFinePoint& source) const override;
  bool MapEdge(int x, int y, KaFinePoint& source) const override;
  // False when a frame could not be allocated (that frame then answers
  // false everywhere).
  bool IsComplete() const override;

  // Makes the fine cells of the frame shown, when missing: 8 bytes a cell
  // for each frame painted smooth (all 13 double the droplet's memory).
  bool PrepareSmooth() override;

  // Frame f's cells before truncation, in 1/256 pixel relative to the
  // Area's top-left corner; null until PrepareSmooth made them. Not shared
  // with copies.
  REF_PTR<PIXEL_OP_BUFFER<CPoint>> FineFrames[kFrameCount];

 private:
  const PIXEL_OP_BUFFER<CPoint>* CurrentBuffer() const;
  const PIXEL_OP_BUFFER<CPoint>* CurrentFine() const;
};

}  // namespace kafx
