#pragma once

// The walk over an effect's tree, written once for every painter (nearest
// and smooth transforms, lights). It knows nothing of pixels: it cuts each
// effect's rectangles into pieces on the target and in the clip, sends a
// list's members that stand alone (all of them in a Disjoint list) through
// their own routes at any depth, and hands the members that overlap to the
// rule, with the member grid and the scratch of their depth. A rule knows
// nothing of trees: it paints a piece of one effect by the first of its
// routes that takes the effect's offer (Leaf), paints a piece through an
// effect's per-pixel Map (Mapped), and paints the pixels of a list's
// overlapping members, each once, as the list composes them (Overlaps).
//
// Pieces settled by a route are recorded in the paint's batch
// (shared_work.h) and painted by the executor's tasks in bands of rows,
// in paint order; without an executor they are painted at once.
//
// Rule, for an interface I (KaTransform, KaLightingEffect):
//   using Offer = KaPaintOffer<T, I>;
//   void Leaf(Walk&, const I& node, const Offer&, const CRect& piece,
//             const CRect* member, bool whole);
//       member: the rectangle of the list member the piece lies in (null
//       for the effect painted itself); whole: the piece is all of the
//       effect's one rectangle on the target, under a single clip;
//   void Mapped(const I& effect, const CRect& piece);
//   bool Overlaps(Walk&, const Offer& list, int depth);
//       the members of list that are not isolated (Isolated(depth)).

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/framework/paint_offer.h"
#include "kafx/paint/detail/isolated_members.h"
#include "kafx/paint/detail/member_grid.h"
#include "kafx/paint/detail/pieces.h"
#include "kafx/paint/detail/protocol.h"
#include "kafx/paint/detail/shared_work.h"
#include "kafx/paint/rect_set.h"

namespace kafx::detail {

// The scratch of one depth of nested lists.
struct ListScratch {
  std::vector<char> isolated;  // member i's Area meets no other member's
  IsolationScratch sweep;      // the members in the order of their left edges
  // Member i's one Covered rectangle (empty when it covers none), for
  // lists whose overlapping members each cover one: a pixel belongs to the
  // first member whose rectangle holds it.
  std::vector<CRect> covers;
  KaRectSet shared;  // pieces of overlapping members painted so far
  MemberGrid grid;   // the members meeting each cell of the list's Area
  // The members whose Area meets member i's, in list order:
  // near[nearStart[i] .. nearStart[i + 1]], of which the first earlier[i]
  // come before i. Made from the pairs the search for isolated members
  // found, so no member is looked up again.
  std::vector<std::uint32_t> nearStart, near, earlier;
  std::vector<CRect> nearAreas;  // their Areas, beside near (FindNeighbours)
  std::vector<std::uint32_t> byFirst, cursor, place;  // NoteNeighbours' own

  // near from the pairs of meeting members (earlier index first, each pair
  // once) of a list of count members, without a sort: the pairs bucketed
  // by their earlier member, so that each member's earlier neighbours are
  // written in list order; those read member by member then give each
  // member's later neighbours in list order too.
  void NoteNeighbours(std::uint32_t count, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& meets) {
    const std::size_t n = count;
    nearStart.assign(n + 1, 0);
    earlier.assign(n, 0);
    cursor.assign(n + 1, 0);
    for (const auto& pair : meets) {
      ++nearStart[pair.first + 1];
      ++nearStart[pair.second + 1];
      ++earlier[pair.second];
      ++cursor[pair.first + 1];
    }
    for (std::size_t i = 0; i < n; ++i) {
      nearStart[i + 1] += nearStart[i];
      cursor[i + 1] += cursor[i];
    }
    byFirst.resize(meets.size());
    for (const auto& pair : meets) byFirst[cursor[pair.first]++] = pair.second;
    // cursor[a] now ends member a's bucket (and begins a + 1's); place[i]
    // is where member i's next neighbour goes.
    place.assign(nearStart.begin(), nearStart.end() - 1);
    near.resize(nearStart[n]);
    for (std::uint32_t a = 0, k = 0; a < count; ++a) {
      for (; k < cursor[a]; ++k) near[place[byFirst[k]]++] = a;
    }
    for (std::uint32_t b = 0; b < count; ++b) {
      for (std::uint32_t j = nearStart[b]; j < nearStart[b] + earlier[b]; ++j) near[place[near[j]]++] = b;
    }
  }
};

// What a painter keeps of its walks between paints, so that painting a
// scene again allocates nothing.
struct WalkScratch {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> meets;  // of the list being walked
  std::vector<ListScratch> depths;
  KaRectSet pieces;  // of an effect covering several rectangles
  PaintBatch batch;  // the row work of a paint shared among threads
};

// Route tables: a row takes one kind of offer, or any (the general route,
// last in every table, as pixman's tables end).
constexpr int kAnyOffer = -1;
inline bool Takes(int rowOffer, int kind) { return rowOffer == kAnyOffer || rowOffer == kind; }

// Deeper lists are painted by Map: the walk recurses once a level.
constexpr int kDeepestList = 64;

// Whether every list in effect's tree is up to date and holds only effects
// of the interface (a member of another kind ends the list's Map with false
// at every pixel, so such a tree is painted by Map alone); deepest: the
// depth of the deepest list, nested: whether there is one below the top.
template <class T, class I>
bool Walkable(const I& effect, int depth, bool& nested, int& deepest) {
  KaPaintOffer<T, I> offer;
  effect.Offer(offer);
  if (offer.Kind != KaPaintOffer<T, I>::MEMBERS) return true;
  if (!offer.List || offer.KeptCount != offer.List->Count || depth > kDeepestList) return false;
  if (depth > 0) nested = true;
  deepest = std::max(deepest, depth);
  for (std::uint32_t i = 0; i < offer.KeptCount; ++i) {
    if (!offer.Kept[i].Interface || !Walkable<T, I>(*offer.Kept[i].Interface, depth + 1, nested, deepest)) {
      return false;
    }
  }
  return true;
}

template <class T, class I, class Rule>
class Walk {
 public:
  using Offer = KaPaintOffer<T, I>;

  Walk(Rule& rule, const I& root, const CRect* clips, int clipCount, const CRect& bounds, WalkScratch& scratch)
      : rule_(rule), root_(root), clips_(clips), clipCount_(clipCount), bounds_(bounds), scratch_(scratch) {}

  // Paints root's Covered, each pixel once: by what each effect offers
  // (fast), else through root's Map. The batch is started and finished
  // here; false when pieces could not be held (memory).
  bool Paint(bool fast, KaExecutor* executor, KaPaintStats& stats) {
    int deepest = 0;
    nested_ = false;
    const bool walkable = fast && Walkable<T, I>(root_, 0, nested_, deepest);
    scratch_.batch.Start(executor, stats);
    bool done;
    if (!walkable) {
      done = PerPixel();
    } else {
      // The scratch of every depth is made before the walk holds references to it.
      if (scratch_.depths.size() <= std::size_t(deepest)) scratch_.depths.resize(std::size_t(deepest) + 1);
      done = Node(root_, nullptr, 0);
    }
    scratch_.batch.Finish();
    return done;
  }

  // Every pixel of root's Covered once, through its Map.
  bool PerPixel() {
    scratch_.pieces.Clear();
    for (const KaRect& covered : root_.Covered) {
      if (!EachNew(scratch_.pieces, covered, [&](const CRect& piece) { rule_.Mapped(root_, piece); })) return false;
    }
    return true;
  }

  // One effect of the tree; member: the rectangle of the list member it is
  // (null for the root).
  bool Node(const I& node, const CRect* member, int depth) {
    Offer offer;
    node.Offer(offer);
    if (offer.Kind == Offer::MEMBERS) return List(offer, depth);
    if (node.Covered.GetCount() > 1) {
      // Rectangles that may overlap (an effect of the application's that
      // covers several): each pixel once, through the effect's own route.
      scratch_.pieces.Clear();
      for (const KaRect& covered : node.Covered) {
        const CRect* own = member ? &static_cast<const CRect&>(covered) : nullptr;
        if (!EachNew(scratch_.pieces, covered,
                     [&](const CRect& piece) { rule_.Leaf(*this, node, offer, piece, own, false); })) {
          return false;
        }
      }
      return true;
    }
    for (const KaRect& covered : node.Covered) {
      const CRect& own = covered;
      CRect whole;
      whole.IntersectRect(own, bounds_);
      EachClipped(covered, [&](const CRect& piece) {
        rule_.Leaf(*this, node, offer, piece, member ? &own : nullptr, clipCount_ == 1 && piece == whole);
      });
    }
    return true;
  }

  // paint(piece) for the parts of rect on the target and in the clip.
  template <class Paint>
  void EachClipped(const CRect& rect, Paint&& paint) const {
    ForEachClipped(rect, clips_, clipCount_, bounds_, [&](const CRect& piece) {
      paint(piece);
      return true;
    });
  }

  // The same, less what seen holds already (which then holds these too).
  // False when the pieces could not be held (memory).
  template <class Paint>
  bool EachNew(KaRectSet& seen, const CRect& rect, Paint&& paint) const {
    return ForEachNewPiece(seen, rect, clips_, clipCount_, bounds_, [&](const CRect& piece) {
      paint(piece);
      return true;
    });
  }

  // Notes, for the members of list that meet others, the one rectangle each
  // covers (Depth(depth).covers): a pixel is then owned by the first member
  // whose rectangle holds it. False when a member covers several
  // rectangles, or one outside its Area: the grid cannot say who owns its
  // pixels.
  bool OwnedByCover(const PIXEL_OP_LIST<T>& list, int depth) {
    // Recorded pieces of a list met before at this depth read its covers.
    scratch_.batch.Run();
    ListScratch& at = Depth(depth);
    at.covers.resize(list.Count);
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      // An isolated member meets no other: no pixel of another is its own.
      // Its entry is emptied, not left as a paint before left it (the grid
      // still names it, and a stale cover would claim another's pixels).
      if (at.isolated[i]) {
        at.covers[i] = CRect();
        continue;
      }
      const KaRegion& covered = list.Members[i]->Covered;
      if (covered.GetCount() > 1) return false;
      CRect cover;
      if (covered.GetCount() == 1) cover = covered.GetHead();
      if (cover.IsRectEmpty()) {
        cover = CRect();
      } else {
        CRect inside;
        if (!inside.IntersectRect(cover, list.Members[i]->Area) || inside != cover) return false;
      }
      at.covers[i] = cover;
    }
    return true;
  }

  // The grid over list's members at depth, made anew: recorded pieces of a
  // list met before at this depth read the old one, so they run first.
  MemberGrid& MakeGrid(const PIXEL_OP_LIST<T>& list, int depth) {
    scratch_.batch.Run();
    MemberGrid& grid = Depth(depth).grid;
    grid.Make(list);
    return grid;
  }

  // Depth(depth).nearAreas: the Areas of the neighbours List noted for
  // list's members at depth.
  void FindNeighbours(const PIXEL_OP_LIST<T>& list, int depth) {
    ListScratch& at = Depth(depth);
    at.nearAreas.resize(at.near.size());
    for (std::size_t k = 0; k < at.near.size(); ++k) at.nearAreas[k] = list.Members[at.near[k]]->Area;
  }

  // Which list member the leaf painted now is: member index of the list
  // walked at depth; false for the root, and while a list paints its
  // overlapping members (the rule knows them).
  bool Member(int& depth, std::uint32_t& index) const {
    depth = memberDepth_;
    index = member_;
    return memberDepth_ >= 0;
  }

  ListScratch& Depth(int depth) { return scratch_.depths[std::size_t(depth)]; }
  PaintBatch& Batch() { return scratch_.batch; }
  const I& Root() const { return root_; }
  // Whether a list sits below the top of the tree.
  bool Nested() const { return nested_; }
  bool OneClip() const { return clipCount_ == 1; }
  const CRect& Clip() const { return clips_[0]; }
  const CRect& Bounds() const { return bounds_; }

 private:
  // A list: members whose Area meets no other member's through their own
  // routes (all of them when the list is Disjoint), the others through the
  // rule's composition.
  bool List(const Offer& offer, int depth) {
    const PIXEL_OP_LIST<T>& list = *offer.List;
    if (list.Disjoint && AppliedInCovered(list)) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (!MemberNode(offer, i, depth)) return false;
      }
      return true;
    }
    ListScratch& at = Depth(depth);
    std::vector<char>& isolated = at.isolated;
    // Recorded pieces of a list met before at this depth may read its
    // scratch.
    if (scratch_.batch.Pending()) scratch_.batch.Run();
    FindIsolated(list, at.sweep, isolated, &scratch_.meets);
    at.NoteNeighbours(list.Count, scratch_.meets);
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (isolated[i] && !MemberNode(offer, i, depth)) return false;
    }
    return rule_.Overlaps(*this, offer, depth);
  }

  // Member i of the list at depth, through its own routes.
  bool MemberNode(const Offer& offer, std::uint32_t i, int depth) {
    memberDepth_ = depth;
    member_ = i;
    const bool done = Node(*offer.Kept[i].Interface, &offer.List->Members[i]->Area, depth + 1);
    memberDepth_ = -1;
    return done;
  }

  // Whether every member of list is applied by the list's Map only where
  // it covers: Disjoint is decided by the covers, but a member covering
  // less than its Area is applied over all of it, where another member's
  // pixels or sources may lie. (A nested list's own Area is answered for
  // by the routes; its members are asked the same.)
  static bool AppliedInCovered(const PIXEL_OP_LIST<T>& list) {
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      const PIXEL_OP<T>& member = *list.Members[i];
      const KaRegion& covered = member.Covered;
      if (covered.GetCount() == 1 && CRect(covered.GetHead()) == CRect(member.Area)) continue;
      if (covered.GetCount() == 0 && member.Area.IsRectEmpty()) continue;
      const auto* inner = dynamic_cast<const PIXEL_OP_LIST<T>*>(&member);
      if (!inner || !AppliedInCovered(*inner)) return false;
    }
    return true;
  }

  Rule& rule_;
  const I& root_;
  const CRect* clips_;
  int clipCount_;
  CRect bounds_;
  WalkScratch& scratch_;
  bool nested_ = false;
  int memberDepth_ = -1;  // see Member
  std::uint32_t member_ = 0;
};

// The paint protocol around body(): the tree brought up to date, then
// prepare() (what a paint needs of the effect before BeginPaint), then
// BeginPaint, body, EndPaint, EndPaint also when body throws. False when
// body answers false or anything threw, with the reason in stats.Failure:
// no exception leaves a paint.
template <class T, class I, class Prepare, class Body>
bool Bracketed(I& effect, KaPaintStats& stats, Prepare&& prepare, Body&& body) {
  try {
    BringUpToDate<T, I>(effect);
    prepare();
    PaintBracket<I> bracket(effect);
    const bool done = body();
    bracket.End();
    // The walk answers false only when its scratch could not grow.
    if (!done) stats.Failure = KaPaintStats::OUT_OF_MEMORY;
    return done;
  } catch (const std::bad_alloc&) {
    stats.Failure = KaPaintStats::OUT_OF_MEMORY;
    return false;
  } catch (...) {
    stats.Failure = KaPaintStats::EFFECT_THREW;
    return false;
  }
}

}  // namespace kafx::detail
