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
// Or in two steps: Prepare(area) answers the overlap at once, and the
// uncovered region is filled only when it is read (uncovered.Defer(&assembly),
// the assembly acting as the region's source until the next Begin).
//
// Its storage grows as needed and is kept from one assembly to the next.
// Nothing throws: when memory runs out, Prepare answers false and a region
// being filled is lost (LIST::Lost).

#include <cstdint>
#include <vector>

#include "kafx/base/region.h"
#include "kafx/platform/export.h"

namespace kafx {

class KAFX_API KaRegionAssembly final : public LIST_SOURCE<KaRect> {
 public:
  KaRegionAssembly() = default;
  KaRegionAssembly(const KaRegionAssembly&) = delete;
  KaRegionAssembly& operator=(const KaRegionAssembly&) = delete;

  // Starts an assembly: forgets the rectangles of the last one. A region
  // still deferred to this assembly must have been emptied first.
  void Begin() {
    rects_.clear();
    failed_ = false;
  }

  // Appends r to the rectangles, in order. Empty rectangles change nothing.
  void Add(const KaRect& r);

  // Takes area as the region the rectangles are subtracted from and finds
  // whether some rectangle overlaps an earlier one (Overlapped). False when
  // memory ran out here or in an Add: then nothing is known.
  bool Prepare(const KaRect& area);

  // Sets uncovered to area (none when area is empty) minus every rectangle
  // added, exactly as the repeated KaRegion::operator- gives it: Prepare, then
  // Fill. uncovered is lost when memory runs out.
  void Assemble(const KaRect& area, KaRegion& uncovered);

  // Appends the prepared area minus the rectangles to list.
  bool Fill(LIST<KaRect>& list) const override;

  // Whether, at the last Prepare, some rectangle overlapped an earlier one.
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
  void Insert(std::vector<std::int32_t>& heads, std::vector<Entry>& entries, const Cells& cells,
              std::int32_t item) const;
  bool MeetsEarlier(const KaRect& r, const Cells& cells) const;
  void Subtract(const KaRect& r, std::uint32_t stamp, const Cells& cells) const;
  void Split(std::int32_t piece, const KaRect& r) const;
  void Grid();
  void Pieces(LIST<KaRect>& list) const;

  std::vector<KaRect> rects_;
  KaRect area_;
  bool failed_ = false;
  bool overlapped_ = false;
  std::int64_t left_ = 0, top_ = 0;
  int widthShift_ = 0, heightShift_ = 0;  // cells are 2^shift wide and high
  std::int64_t columns_ = 1, rows_ = 1;
  std::vector<std::int32_t> rectHeads_;
  std::vector<Entry> rectEntries_;
  // The pieces, made when a region is filled (Fill is const to its region's
  // readers: this is its scratch).
  mutable std::vector<Piece> pieces_;
  mutable std::vector<std::int32_t> found_, stack_, whole_;
  mutable std::vector<std::int32_t> pieceHeads_;
  mutable std::vector<Entry> pieceEntries_;
  mutable std::int64_t wholeCount_ = 0;
};

}  // namespace kafx
