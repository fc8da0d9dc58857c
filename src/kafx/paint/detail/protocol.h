#pragma once

// The paint protocol, written once for every painter: bring the effect's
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

#include <cstdint>

#include "kafx/framework/op_list.h"
#include "kafx/framework/paint_offer.h"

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

}  // namespace kafx::detail
