#pragma once

// Pieces: the parts of an effect's rectangles that lie on the target and in
// the clip, each pixel handed out once.

#include "kafx/paint/rect_set.h"

namespace kafx::detail {

// The parts of rect on the target and in clips (which never overlap one
// another, as a single rectangle or a KaRectSet's do): paint(piece) for each.
template <class Paint>
bool ForEachClipped(const CRect& rect, const CRect* clips, int clipCount, const CRect& bounds, Paint&& paint) {
  CRect on;
  if (!on.IntersectRect(rect, bounds)) return true;
  for (int c = 0; c < clipCount; ++c) {
    CRect piece;
    if (!piece.IntersectRect(on, clips[c])) continue;
    if (!paint(piece)) return false;
  }
  return true;
}

// The same for rectangles that may overlap those given before: each pixel
// once across every call sharing pieces. False when the pieces cannot be
// held (memory) or paint answers false.
template <class Paint>
bool ForEachNewPiece(KaRectSet& pieces, const CRect& rect, const CRect* clips, int clipCount, const CRect& bounds,
                     Paint&& paint) {
  const int first = pieces.Count();
  for (int c = 0; c < clipCount; ++c) {
    CRect clip;
    if (!clip.IntersectRect(clips[c], bounds)) continue;
    if (!pieces.Add(rect, clip)) return false;
  }
  for (int p = first; p < pieces.Count(); ++p) {
    if (!paint(pieces[p])) return false;
  }
  return true;
}

}  // namespace kafx::detail
