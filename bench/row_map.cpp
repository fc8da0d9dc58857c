/*
 * Decides whether the table of source offsets still fits a paint, and rebuilds it when it does
 * not. Paint asks Current first and calls Build only after a refusal; Build turns the transform's
 * column spans into offsets and records the arguments they hold for. Listener callbacks only mark
 * the table stale, so the work of rebuilding waits for the next paint.
 */
#include "row_map.h"

#include <algorithm>

namespace kafx::detail {

void RowMap::Drop() {
  if (transform_) transform_->RemoveListener(this);
  transform_ = nullptr;
  stale_ = true;
  uses_ = 0;
}

void RowMap::OnEvent(KaEvent* sender, int) {
  if (sender == transform_) stale_ = true;
}

// The pointer is cleared so that a later Drop does not call RemoveListener on a destroyed
// transform.
void RowMap::OnSenderDestroyed(KaEvent* sender) {
  if (sender != transform_) return;
  transform_ = nullptr;
  stale_ = true;
}

bool RowMap::Current(const KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
                     int sourceHeight, int bytes, const CRect& piece) {
  if (stale_ || &transform != transform_ || source != source_ || sourcePitch != sourcePitch_ ||
      sourceWidth != sourceWidth_ || sourceHeight != sourceHeight_ || bytes != bytes_ || piece != piece_) {
    return false;
  }
  // The spans the table was made from must still be the ones answered.
  for (int x = piece.left, i = 0; x < piece.right; ++x, ++i) {
    // Compares the cells pointer, not the points behind it: points rewritten in place are noticed
    // only through OnEvent.
    Span s;
    if (!transform.GetColumnSpan(x, piece.top, piece.bottom, s.cells, s.origin, s.extent)) return false;
    if (!(s == spans_[i])) return false;
  }
  return true;
}

bool RowMap::Build(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
                   int sourceHeight, int bytes, const CRect& piece) {
  // Offsets are 32-bit: the last source pixel's must stay below kNone.
  if (sourcePitch <= 0 || std::int64_t(sourcePitch) * sourceHeight >= std::int64_t(kNone)) return false;
  const int width = piece.Width(), height = piece.Height();
  if (width <= 0 || height <= 0) return false;
  // Spans are gathered in check_ first, so a column without one leaves spans_ and table_
  // untouched.
  check_.resize(std::size_t(width));
  for (int x = piece.left, i = 0; x < piece.right; ++x, ++i) {
    Span& s = check_[i];
    if (!transform.GetColumnSpan(x, piece.top, piece.bottom, s.cells, s.origin, s.extent)) return false;
  }
  if (transform_ != &transform) {
    Drop();
    transform.AddListener(this);
    transform_ = &transform;
  }
  spans_.swap(check_);
  table_.resize(std::size_t(width) * std::size_t(height));
  // The validity rule of buffered elements (0 <= e < extent) and the source
  // surface's bounds, as one unsigned range a coordinate.
  for (int i = 0; i < width; ++i) {
    const Span& s = spans_[i];
    // With origin.x -3, extent.cx 10 and sourceWidth 5, lowX is 3 and highX is 8: elements 3 to 7
    // reach source columns 0 to 4.
    const std::int64_t lowX = std::max<std::int64_t>(0, -std::int64_t(s.origin.x));
    const std::int64_t highX = std::min<std::int64_t>(s.extent.cx, std::int64_t(sourceWidth) - s.origin.x);
    const std::int64_t lowY = std::max<std::int64_t>(0, -std::int64_t(s.origin.y));
    const std::int64_t highY = std::min<std::int64_t>(s.extent.cy, std::int64_t(sourceHeight) - s.origin.y);
    std::uint32_t* column = table_.data() + i;
    // An empty range must leave here, as a negative difference would become a huge unsigned span
    // below.
    if (highX <= lowX || highY <= lowY) {
      for (int j = 0; j < height; ++j) column[std::size_t(j) * width] = kNone;
      continue;
    }
    const unsigned firstX = unsigned(lowX), spanX = unsigned(highX - lowX);
    const unsigned firstY = unsigned(lowY), spanY = unsigned(highY - lowY);
    // May be negative when the origin is; adding an element inside the ranges brings the sum back
    // to 0 or more.
    const std::int64_t base = std::int64_t(s.origin.y) * sourcePitch + std::int64_t(s.origin.x) * bytes;
    for (int j = 0; j < height; ++j) {
      const CPoint e = s.cells[j];
      // An element below the first wraps to a large unsigned value, so one comparison tests both
      // ends.
      column[std::size_t(j) * width] = unsigned(e.x) - firstX < spanX && unsigned(e.y) - firstY < spanY
                                           ? std::uint32_t(base + std::int64_t(e.y) * sourcePitch +
                                                           std::int64_t(e.x) * bytes)
                                           : kNone;
    }
  }
  source_ = source;
  sourcePitch_ = sourcePitch;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  bytes_ = bytes;
  piece_ = piece;
  stale_ = false;
  uses_ = 0;
  return true;
}

}  // namespace kafx::detail
