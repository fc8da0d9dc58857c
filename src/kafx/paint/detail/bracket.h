#pragma once

// The paint protocol, written once for both painters: bring the effect's
// whole tree up to date, BeginPaint, the pieces, EndPaint, and EndPaint
// also when a piece throws.
//
// Up to date means more than the painted effect's own AreaChanged: a member
// moved quietly (MoveBy(dx, dy, true)) sets its own flag but not its list's,
// and a member that sits in two lists is moved by one of them without the
// other hearing of it. So a list counts as stale when any member, at any
// depth, is flagged, or stands elsewhere than where the list last saw it;
// stale lists are flagged on the way up and the effect brought up to date
// from the top.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/framework/paint_offer.h"
#include "kafx/paint/rect_set.h"

namespace kafx::detail {

// Whether effect (an I, over PIXEL_OP<T>) needs UpdateRegions; flags the
// stale lists below it.
template <class T, class I>
bool MarkStale(I& effect) {
  KaPaintOffer<T, I> offer;
  effect.Offer(offer);
  if (offer.Kind != KaPaintOffer<T, I>::MEMBERS || !offer.List) return effect.AreaChanged;
  PIXEL_OP_LIST<T>& list = *offer.List;
  bool stale = list.AreaChanged || offer.KeptCount != list.Count;
  for (std::uint32_t i = 0; i < list.Count; ++i) {
    PIXEL_OP<T>* member = list.Members[i];
    if (i >= offer.KeptCount) {
      stale = stale || member->AreaChanged;
      continue;
    }
    const KaKeptMember<I>& kept = offer.Kept[i];
    const bool moved = kept.Area != member->Area;
    const bool below = kept.Interface ? MarkStale<T, I>(*kept.Interface) : member->AreaChanged;
    stale = stale || moved || below;
  }
  if (stale) list.AreaChanged = true;
  return stale;
}

// Brings effect's tree up to date (a few rounds at most: a member added since
// the last update is seen through its list only after one).
template <class T, class I>
void BringUpToDate(I& effect) {
  for (int round = 0; round < 4 && MarkStale<T, I>(effect); ++round) effect.UpdateRegions();
}

// BeginPaint now, EndPaint when End is called or the bracket goes (an
// exception on its way out included; one from EndPaint itself is then
// swallowed, as the paint has failed already).
template <class I>
class PaintBracket {
 public:
  explicit PaintBracket(I& effect) : effect_(effect) {
    effect_.BeginPaint();
    begun_ = true;
  }
  PaintBracket(const PaintBracket&) = delete;
  PaintBracket& operator=(const PaintBracket&) = delete;
  ~PaintBracket() {
    if (!begun_) return;
    try {
      effect_.EndPaint();
    } catch (...) {
    }
  }
  void End() {
    begun_ = false;
    effect_.EndPaint();
  }

 private:
  I& effect_;
  bool begun_ = false;
};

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

// isolated[i] = whether member i's Area meets no other member's Area (its
// pixels then belong to it alone). A sweep along x over the Areas sorted by
// their left edge: n log n, plus the pairs that really share columns. With
// groups, groups[i] also names the group of members whose Areas meet, one
// after another, member i's: the smallest index among them.
template <class T>
void FindIsolated(const PIXEL_OP_LIST<T>& list, std::vector<std::uint32_t>& order, std::vector<char>& isolated,
                  std::vector<std::uint32_t>* groups = nullptr) {
  const std::uint32_t n = list.Count;
  order.resize(n);
  isolated.assign(n, 1);
  if (groups) groups->resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    order[i] = i;
    if (groups) (*groups)[i] = i;
  }
  // Union by the smaller index, halving the paths as they are walked.
  auto find = [groups](std::uint32_t i) {
    std::vector<std::uint32_t>& g = *groups;
    while (g[i] != i) i = g[i] = g[g[i]];
    return i;
  };
  PIXEL_OP<T>* const* members = list.Members;
  std::sort(order.begin(), order.end(),
            [members](std::uint32_t a, std::uint32_t b) { return members[a]->Area.left < members[b]->Area.left; });
  for (std::uint32_t k = 0; k < n; ++k) {
    const KaRect& a = members[order[k]]->Area;
    if (a.IsRectEmpty()) continue;
    for (std::uint32_t m = k + 1; m < n; ++m) {
      const KaRect& b = members[order[m]]->Area;
      if (b.left >= a.right) break;
      if (b.IsRectEmpty() || b.top >= a.bottom || a.top >= b.bottom) continue;
      isolated[order[k]] = 0;
      isolated[order[m]] = 0;
      if (groups) {
        const std::uint32_t x = find(order[k]), y = find(order[m]);
        if (x != y) (*groups)[std::max(x, y)] = std::min(x, y);
      }
    }
  }
  if (groups) {
    for (std::uint32_t i = 0; i < n; ++i) (*groups)[i] = find(i);
  }
}

// Buckets over a list's Area, each listing, in list order, the members whose
// Area meets it: the members holding a point are found among the few of its
// bucket instead of all. Square cells of a power of two about a member's
// size, at most 2^16 of them. Storage is kept from one list to the next.
struct MemberGrid {
  CRect bounds;
  int shift = 0, columns = 0;  // cells of 2^shift pixels square
  std::vector<std::uint32_t> start, items;

  // The bucket of p, a point inside bounds: items[start[c] .. start[c + 1]].
  std::size_t CellOf(const CPoint& p) const {
    return std::size_t(((std::int64_t(p.y) - bounds.top) >> shift) * columns +
                       ((std::int64_t(p.x) - bounds.left) >> shift));
  }

  template <class T>
  void Make(const PIXEL_OP_LIST<T>& list) {
    const KaRect& area = list.Area;
    bounds = area;
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      sum += std::min<std::int64_t>(list.Members[i]->Area.Width64(), list.Members[i]->Area.Height64());
    }
    const std::int64_t size = std::clamp<std::int64_t>(list.Count ? sum / std::int64_t(list.Count) : 64, 16, 1 << 20);
    shift = 4;
    while ((std::int64_t(1) << shift) < size) ++shift;
    auto columnsOf = [&](int s) { return (area.Width64() + (std::int64_t(1) << s) - 1) >> s; };
    auto rowsOf = [&](int s) { return (area.Height64() + (std::int64_t(1) << s) - 1) >> s; };
    while (columnsOf(shift) * rowsOf(shift) > (1 << 16)) ++shift;
    columns = int(std::max<std::int64_t>(1, columnsOf(shift)));
    const std::size_t cells = std::size_t(columns) * std::size_t(std::max<std::int64_t>(1, rowsOf(shift)));
    start.assign(cells + 1, 0);
    // Counted, then placed in list order.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        CRect a;
        if (!a.IntersectRect(list.Members[i]->Area, area)) continue;
        const std::int64_t c0 = (std::int64_t(a.left) - area.left) >> shift;
        const std::int64_t c1 = (std::int64_t(a.right) - 1 - area.left) >> shift;
        const std::int64_t r0 = (std::int64_t(a.top) - area.top) >> shift;
        const std::int64_t r1 = (std::int64_t(a.bottom) - 1 - area.top) >> shift;
        for (std::int64_t r = r0; r <= r1; ++r) {
          for (std::int64_t c = c0; c <= c1; ++c) {
            const std::size_t at = std::size_t(r * columns + c);
            if (pass == 0) {
              ++start[at + 1];
            } else {
              items[start[at]++] = i;
            }
          }
        }
      }
      if (pass == 0) {
        for (std::size_t k = 0; k < cells; ++k) start[k + 1] += start[k];
        items.resize(start[cells]);
      } else {
        // Placing moved every start to the next cell's: back by one cell.
        for (std::size_t k = cells; k > 0; --k) start[k] = start[k - 1];
        start[0] = 0;
      }
    }
  }
};

}  // namespace kafx::detail
