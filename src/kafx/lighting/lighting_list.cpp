#include "kafx/lighting/lighting_list.h"

namespace kafx {

KaLightingEffectList::KaLightingEffectList() : PIXEL_OP<int>(CRect()) {
  // A new list covers nothing, whatever the base made of the empty rectangle.
  Covered.RemoveAll();
}

void KaLightingEffectList::BeginPaint() { kept_.Begin(*this, Painting); }

void KaLightingEffectList::EndPaint() { kept_.End(Painting); }

void KaLightingEffectList::UpdateRegions() {
  // Unflagged, the regions stay as they were made, and so do the members'
  // Areas kept with them: a member moved quietly since then still shows as
  // moved to the painters, which find stale lists by them.
  if (!AreaChanged) return;
  PIXEL_OP_LIST<int>::UpdateRegions();
  kept_.Refresh(*this);
}

void KaLightingEffectList::Offer(KaLightingOffer& offer) const {
  offer.Kind = KaLightingOffer::MEMBERS;
  offer.List = const_cast<KaLightingEffectList*>(this);
  offer.Kept = kept_.Kept();
  offer.KeptCount = kept_.KeptCount();
}

bool KaLightingEffectList::Map(int x, int y, DWORD& color) const {
  const CPoint point(x, y);
  DWORD lit = color;
  bool answer = false;
  for (std::uint32_t i = 0; i < Count; ++i) {
    const KaLightingEffect* member = kept_.Interface(*this, i);
    // Not a lighting effect: the pass fails, and the colour goes back as it came.
    if (!member) return false;
    if (!Members[i]->Area.PtInRect(point)) continue;
    // The member gets a copy, so lit advances only on a true answer.
    DWORD c = lit;
    if (member->Map(x, y, c)) {
      lit = c;
      answer = true;
    }
  }
  if (answer) color = lit;
  return answer;
}

bool KaLightingEffectList::Dimmer(int x, int y, int& level) const {
  if (!Disjoint) return false;
  const CPoint point(x, y);
  for (std::uint32_t i = 0; i < Count; ++i) {
    const KaLightingEffect* member = kept_.Interface(*this, i);
    if (!member) return false;
    // Members of a Disjoint list do not overlap, so the first hit decides, even when it answers
    // false.
    if (Members[i]->Area.PtInRect(point)) return member->Dimmer(x, y, level);
  }
  return false;
}

// Map and Dimmer use one index for both Members and kept_, so a removal must shift both.
void KaLightingEffectList::MemberRemoved(std::uint32_t index) { kept_.Erase(index); }

}  // namespace kafx
