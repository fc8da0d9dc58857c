#pragma once

// The transform painter's smooth route: each pixel a transform maps is
// painted with the bilinear blend of the four source pixels around the
// transform's point before rounding (KaTransform::MapFine).
//
// The rule, the same on both paths:
//   - a pixel is painted exactly where the nearest paint paints it (Map
//     answers with a point on the source surface); elsewhere the target
//     keeps its pixel;
//   - with the point (fx, fy) in 1/256 pixel, x0 = floor(fx / 256),
//     ax = fx - 256 x0 (likewise y0, ay), the neighbours (x0, y0),
//     (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1) weigh (256 - ax)(256 - ay),
//     ax (256 - ay), (256 - ax) ay and ax ay;
//   - a neighbour counts when its weight is not 0 and it lies in the
//     answer's Box and on the source surface; the counted weights are
//     renormalised (so a pixel at the edge of what may be read blends only
//     what exists; the nearest pixel always counts);
//   - every field of the pixel word is blended on its own: the four bytes of
//     a 32-bit pixel, the three of a 24-bit one, and the fields of a 16-bit
//     word (red, green, blue and the bits outside their masks, each in its
//     own width: a 5-bit field stays 5 bits, nothing is widened to 8 and
//     narrowed again);
//   - the one rounding: each field is sum(weight * field) / sum(weight),
//     rounded to nearest, halves up.
// Soft edges (soft) change two things: the weight of the neighbours that do
// not count goes to the target pixel instead of being renormalised (the
// part of the pixel the effect covers blends with what lies under it), and
// pixels whose point rounds just outside what the effect may name (Map
// false, MapEdge true: a rotated sprite's border, a card's sides) are
// painted too, with the part of their neighbours that counts. A pixel
// none of whose neighbours counts keeps the target's pixel.
// The reference (PER_PIXEL) asks MapFine for every pixel and blends in
// double precision; the fast path reads the cells and fine cells of
// buffered effects and evaluates a rotation's arithmetic inline, blending in
// integers (detail/bilinear_rows.h: the pixels whose neighbours all lie
// inside, eight at a time in AVX2). Both give identical pixels: the weights
// are multiples of 2^-16, so the double sums are exact and the quotient is
// never within a rounding of a half. Palette surfaces are painted nearest:
// blending indices means nothing, and the palette's colours are not the
// painter's to mix.
//
// Kept smooth tables: a buffered effect's piece painted again is painted
// from a row-major table in the painter's kept tables (detail/kept_tables.h,
// the same budget and forgetting as the nearest tables), keyed on the
// cells' and fine cells' serials, the piece relative to the origin, the
// source's pitch and pixel size and the edges. Per pixel 6 bytes: the offset
// of its top-left neighbour relative to the origin's source pixel (or a
// mark: nothing to paint, or painted by the general rule from the cells,
// each such pixel of a row holding the step to the next) and its weights;
// then per row of the piece its first general pixel, and the rectangle the
// blended neighbours (and, hard, their nearest pixels) span relative to the
// origin. The table holds wherever the effect
// moves; a paint whose source surface does not hold that rectangle reads
// the cells directly instead. A 1920 x 1080 effect's table: 12.4 MB (the
// effect's fine cells, asked for by the smooth paint, are 16.6 MB more).
// A still crowd (an overlapping list's members all buffered effects
// covering their Areas) keeps the same per pixel for all of its shared
// pixels, the offsets relative to the source's first pixel, keyed on a
// description of the crowd (ListBlendsKey); moving, each member keeps a
// table of all of its cells (SmoothMemberKey), with per run of eight cells
// the rectangle their sources span, so that a run no later member can take
// further is painted from it.

#include <cstdint>
#include <utility>
#include <vector>

#include "kafx/paint/detail/composite.h"
#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/executor.h"
#include "kafx/platform/surface.h"
#include "kafx/transforms/transform.h"

namespace kafx {
namespace detail {

struct SmoothView {
  const BYTE* source;
  std::ptrdiff_t sourcePitch;
  int sourceWidth;
  int sourceHeight;
  BYTE* target;
  std::ptrdiff_t targetPitch;
  KaSurface::FORMAT format;
  // The source is a sprite whose pixel (0, 0) lies at `at` in the target's
  // coordinates; the blended pixel is put on the target by `composite`.
  // Other than (0, 0) and COPY, a rotation is painted from its formula, a
  // buffered effect from its kept table or its cells, an overlapping list's
  // members through MapFine.
  CPoint at;
  CompositeRule composite;

  bool Plain() const { return at.x == 0 && at.y == 0 && composite.Copies(); }
};

class KeptTables;
struct WalkScratch;

// A member of an overlapping list painted smooth from its cells (a buffered
// transform whose buffer is all of its Area): what the walk of the list's
// composition reads of it.
struct SmoothCrowdMember {
  const PIXEL_OP_BUFFER<CPoint>* buffer = nullptr;
  const PIXEL_OP_BUFFER<CPoint>* fine = nullptr;  // null: its cells are whole pixels
  CPoint origin;
  // Its neighbours (members whose Area meets its own) in list order, and
  // their Areas; near[0 .. earlier - 1] come before it.
  const std::uint32_t* near = nullptr;
  const CRect* nearAreas = nullptr;
  std::uint32_t earlier = 0, count = 0;
};

// What a smooth paint keeps of an overlapping list between paints, so that
// painting it again allocates nothing: its members, the pieces of their
// pixels (and the member each belongs to), and the description a kept
// table of the list's composition is looked up by.
struct SmoothCrowd {
  std::vector<SmoothCrowdMember> members;
  std::vector<CRect> pieces;
  std::vector<std::uint32_t> owners;
  std::vector<std::uint32_t> description;
  // The effects and lists of a nested tree, each where it occurs: whether
  // it stands alone there, at every depth down from the root.
  struct Place {
    const void* what;
    bool alone;
  };
  std::vector<Place> places;
  std::vector<std::pair<const KaTransform*, bool>> stack;
  std::vector<std::uint32_t> order;
  std::vector<char> isolated;
};

// Paints root's Covered within clips and bounds, each pixel once, through
// the walk (detail/walk.h; scratch is its). fast: the fast path, else the
// reference; soft: soft edges; tables: the painter's kept tables (null:
// none kept); executor: where the pieces are painted, in bands of rows of
// one batch (null: this thread), the tables looked up and made on this
// thread first. False when the pieces could not be held (memory).
// crowd: what an overlapping list's paint keeps between paints.
bool PaintSmooth(KaTransform& root, bool fast, bool soft, const SmoothView& view, KaPaintStats& stats,
                 WalkScratch& scratch, SmoothCrowd& crowd, const CRect* clips, int clipCount,
                 const CRect& bounds, KeptTables* tables, KaExecutor* executor);

// True when a smooth paint of root paints what a nearest one paints, so
// the nearest routes may paint it: a buffered effect without fine cells
// (the water, whose cells are whole pixels) blends every point from one
// pixel with all the weight, with hard edges or soft.
bool SmoothIsNearest(const KaTransform& root);

}  // namespace detail
}  // namespace kafx
