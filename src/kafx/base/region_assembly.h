#pragma once

// KaRegionAssembly: the regions of a list of effects, assembled from the
// members' rectangles in list order. The uncovered region is the bounding
// rectangle with every rectangle subtracted in turn (KaRegion::operator-),
// the same rectangles in the same order, and overlap is whether any
// rectangle meets one added before it (KaRegion::Intersects against all
// earlier ones). Subtracting each rectangle from every piece and testing it
// against every earlier one is quadratic in the rectangles; here pieces and
// rectangles are kept in a grid of buckets over the rectangles' bounding
// box, so each rectangle meets only the pieces and rectangles near it.
//
//   KaRegionAssembly assembly;
//   assembly.Begin();
//   for (const KaRect& r : rects) assembly.Add(r);
//   assembly.Assemble(area, uncovered);  // uncovered = area - rects...
//   bool overlap = assembly.Overlapped();
//
// Its storage grows as needed and is kept from one assembly to the next; when
// it cannot grow, std::bad_alloc leaves the call (as a LIST's does), and the
// next Begin starts clean.

#include <cstdint>
#include <vector>

#include "kafx/base/region.h"
#include "kafx/platform/export.h"

class KAFX_API KaRegionAssembly {
 public:
  // Starts an assembly: forgets any rectangles added since the last
  // Assemble (one that ran out of memory, say).
  void Begin() { rects_.clear(); }

  // Appends r to the rectangles, in order. Empty rectangles change nothing.
  void Add(const KaRect& r);

  // Sets uncovered to area (none when area is empty) minus every rectangle
  // added, exactly as the repeated KaRegion::operator- gives it, and forgets
  // the rectangles. Storage is kept for the next assembly.
  void Assemble(const KaRect& area, KaRegion& uncovered);

  // Whether, at the last Assemble, some rectangle overlapped an earlier one.
  bool Overlapped() const { return overlapped_; }

 private:
  // A piece of the uncovered region. Subtracting a rectangle replaces a
  // piece by its pieces in place, so the region's order is the order of the
  // leaves of this tree.
  struct Piece {
    KaRect rect;
    std::int32_t firstChild;
    std::int32_t children;  // -1 while the piece is whole
    std::uint32_t seen;     // the last rectangle that looked at it
  };
  struct Entry {
    std::int32_t item;  // a piece, or a rectangle
    std::int32_t next;  // within the bucket, -1 at its end
  };

  struct Cells {
    std::int64_t x0, y0, x1, y1;
  };
  Cells CellsOf(const KaRect& r) const;
  void Insert(std::vector<std::int32_t>& heads, std::vector<Entry>& entries, const Cells& cells, std::int32_t item);
  bool MeetsEarlier(const KaRect& r, const Cells& cells);
  void Subtract(const KaRect& r, std::uint32_t stamp, const Cells& cells);
  void Split(std::int32_t piece, const KaRect& r);
  void Grid();

  std::vector<KaRect> rects_;
  std::vector<Piece> pieces_;
  std::vector<std::int32_t> found_, stack_, whole_;
  std::vector<std::int32_t> pieceHeads_, rectHeads_;
  std::vector<Entry> pieceEntries_, rectEntries_;
  std::int64_t left_ = 0, top_ = 0;
  int widthShift_ = 0, heightShift_ = 0;  // cells are 2^shift wide and high
  std::int64_t columns_ = 1, rows_ = 1;
  std::int64_t wholeCount_ = 0;
  bool overlapped_ = false;
};
