#include "kafx/paint/rect_set.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace kafx {

namespace {

// Appends the parts of w outside r: full-width bands above and below r, then
// the parts left and right of it, so the pieces stay as wide as they can
// (painters walk them row by row).
void AppendDifference(const CRect& w, const CRect& r, std::vector<CRect>& out) {
  if (r.left >= w.right || r.right <= w.left || r.top >= w.bottom || r.bottom <= w.top) {
    out.push_back(w);
    return;
  }
  if (r.top > w.top) out.push_back(CRect(w.left, w.top, w.right, r.top));
  if (r.bottom < w.bottom) out.push_back(CRect(w.left, r.bottom, w.right, w.bottom));
  const int top = std::max(w.top, r.top);
  const int bottom = std::min(w.bottom, r.bottom);
  if (r.left > w.left) out.push_back(CRect(w.left, top, r.left, bottom));
  if (r.right < w.right) out.push_back(CRect(r.right, top, w.right, bottom));
}

}  // namespace

bool KaRectSet::Add(const CRect& rect) {
  if (rect.IsRectEmpty()) return true;
  try {
    work_.clear();
    work_.push_back(rect);
    for (const CRect& held : rects_) {
      next_.clear();
      for (const CRect& w : work_) AppendDifference(w, held, next_);
      // Copied rather than swapped, so each scratch list keeps the room it
      // grew to and a repeated sequence of adds allocates nothing.
      work_.assign(next_.begin(), next_.end());
      if (work_.empty()) return true;
    }
    rects_.reserve(rects_.size() + work_.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  rects_.insert(rects_.end(), work_.begin(), work_.end());  // cannot throw after the reserve
  return true;
}

bool KaRectSet::Add(const CRect& rect, const CRect& clip) {
  CRect overlap;
  if (!overlap.IntersectRect(rect, clip)) return true;
  return Add(overlap);
}

void KaRectSet::Swap(KaRectSet& other) noexcept {
  rects_.swap(other.rects_);
  work_.swap(other.work_);
  next_.swap(other.next_);
}

std::int64_t KaRectSet::PixelCount() const {
  // A rectangle may span 2^32 pixels each way, more than an int64 holds.
  const std::uint64_t limit = std::uint64_t(INT64_MAX);
  std::uint64_t pixels = 0;
  for (const CRect& r : rects_) {
    const std::uint64_t n = std::uint64_t(r.Width64()) * std::uint64_t(r.Height64());
    if (n >= limit - pixels) return INT64_MAX;
    pixels += n;
  }
  return std::int64_t(pixels);
}

bool KaRectSet::Contains(const CPoint& p) const {
  for (const CRect& r : rects_) {
    if (r.PtInRect(p)) return true;
  }
  return false;
}

CRect KaRectSet::Bounds() const {
  CRect bounds;
  for (const CRect& r : rects_) bounds.UnionRect(bounds, r);
  return bounds;
}

}  // namespace kafx
