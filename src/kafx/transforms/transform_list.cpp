#include "kafx/transforms/transform_list.h"

namespace kafx {

KaTransformList::KaTransformList() : PIXEL_OP<CPoint>(CRect()) {}

void KaTransformList::BeginPaint() { kept_.Begin(*this, Painting); }

void KaTransformList::EndPaint() { kept_.End(Painting); }

void KaTransformList::UpdateRegions() {
  // Unflagged, the regions stay as they were made, and so do the members'
  // Areas kept with them: a member moved quietly since then still shows as
  // moved to the painters, which find stale lists by them.
  if (!AreaChanged) return;
  PIXEL_OP_LIST<CPoint>::UpdateRegions();
  kept_.Refresh(*this);
}

void KaTransformList::Offer(KaTransformOffer& offer) const {
  offer.Kind = KaTransformOffer::MEMBERS;
  offer.List = const_cast<KaTransformList*>(this);
  offer.Kept = kept_.Kept();
  offer.KeptCount = kept_.KeptCount();
}

template <class Answered>
bool KaTransformList::Walk(int x, int y, bool& contained, bool& answer, Answered&& answered) const {
  CPoint current(x, y);
  contained = false;
  answer = false;
  for (std::uint32_t i = 0; i < Count; ++i) {
    const KaTransform* member = kept_.Interface(*this, i);
    if (!member) return false;
    if (!Members[i]->Area.PtInRect(current)) continue;
    contained = true;
    CPoint t;
    // A false answer does not end the walk: the point stays put, and a later member containing it
    // can still turn the result to true.
    answer = member->Map(current.x, current.y, t);
    if (answer) {
      answered(*member, current, t);
      current = t;
    }
  }
  return true;
}

bool KaTransformList::Map(int x, int y, CPoint& source) const {
  if (Count == 0) {
    source = CPoint(x, y);
    return true;
  }
  bool contained, answer;
  if (!Walk(x, y, contained, answer, [&](const KaTransform&, const CPoint&, const CPoint& t) { source = t; })) {
    return false;
  }
  if (contained) return answer;
  source = CPoint(x, y);
  return true;
}

bool KaTransformList::MapFine(int x, int y, KaFinePoint& source) const {
  const KaTransform* last = nullptr;
  CPoint asked;
  bool contained, answer;
  if (!Walk(x, y, contained, answer, [&](const KaTransform& member, const CPoint& at, const CPoint&) {
        last = &member;
        asked = at;
      })) {
    return false;
  }
  if (!contained) return KaTransform::MapFine(x, y, source);
  // When answer is true, the last member that held the point is the one recorded, so last is not
  // null here.
  return answer && last->MapFine(asked.x, asked.y, source);
}

bool KaTransformList::MapEdge(int x, int y, KaFinePoint& source) const {
  const KaTransform* first = nullptr;
  for (std::uint32_t i = 0; i < Count; ++i) {
    const KaTransform* member = kept_.Interface(*this, i);
    if (!member) return false;
    if (!Members[i]->Area.PtInRect(CPoint(x, y))) continue;
    CPoint t;
    // The point has not moved, since first answered false; a second member containing it therefore
    // rules out an edge.
    if (first || member->Map(x, y, t)) return false;
    first = member;
  }
  return first && first->MapEdge(x, y, source);
}

bool KaTransformList::PrepareSmooth() {
  bool done = true;
  for (std::uint32_t i = 0; i < Count; ++i) {
    KaTransform* member = dynamic_cast<KaTransform*>(Members[i]);
    // A failure does not stop the loop, so the remaining members are still prepared.
    if (member && !member->PrepareSmooth()) done = false;
  }
  return done;
}

void KaTransformList::MemberRemoved(std::uint32_t index) { kept_.Erase(index); }

}  // namespace kafx
