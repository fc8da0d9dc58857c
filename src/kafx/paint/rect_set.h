#pragma once

// KaRectSet: a set of surface pixels kept as disjoint rectangles. Adding a
// rectangle adds only the part the set does not hold yet, as new rectangles
// at the end, so every pixel is listed once however the rectangles added
// overlap. Painters use it to visit each pixel of an effect's Covered region
// (whose rectangles may overlap) exactly once; the repaint tracker collects
// what must be repainted in it.
//
// Storage grows as needed and Clear keeps it, so a set that has once held n
// rectangles holds up to n again without allocating.

#include <cstdint>
#include <vector>

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

class KAFX_API KaRectSet {
 public:
  KaRectSet() = default;

  // Adds the pixels of rect the set does not hold yet. An empty rectangle
  // adds nothing. False when memory runs out; the set then holds what it
  // held before.
  bool Add(const CRect& rect);
  // Adds the overlap of rect and clip.
  bool Add(const CRect& rect, const CRect& clip);

  // Empties the set, keeping its storage.
  void Clear() { rects_.clear(); }
  // Exchanges the contents (and storage) of two sets; allocates nothing.
  void Swap(KaRectSet& other) noexcept;

  bool IsEmpty() const { return rects_.empty(); }
  // Number of rectangles (not pixels).
  int Count() const { return static_cast<int>(rects_.size()); }
  // Rectangle i, 0 <= i < Count(), in the order they were added.
  const CRect& operator[](int i) const { return rects_[static_cast<std::size_t>(i)]; }
  const CRect* begin() const { return rects_.data(); }
  const CRect* end() const { return rects_.data() + rects_.size(); }

  // Number of pixels held; INT64_MAX when there are more.
  std::int64_t PixelCount() const;
  // Whether the pixel p is held.
  bool Contains(const CPoint& p) const;
  // The bounding rectangle of the set; empty (0, 0, 0, 0) for an empty set.
  CRect Bounds() const;

 private:
  std::vector<CRect> rects_;
  // Scratch for Add: the parts of the new rectangle still to be placed.
  std::vector<CRect> work_;
  std::vector<CRect> next_;
};

}  // namespace kafx
