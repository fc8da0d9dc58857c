#include "kafx/lighting/lighting_list.h"

KaLightingEffectList::KaLightingEffectList() : PIXEL_OP<int>(CRect()) {
  // A new list covers nothing, whatever the base made of the empty rectangle.
  Covered.RemoveAll();
}

void KaLightingEffectList::BeginPaint() {
  if (Disjoint || Painting) return;
  Painting = true;
  // assign keeps the vector's storage, so only the first pass allocates.
  painting_.assign(Count, nullptr);
  for (std::uint32_t i = 0; i < Count; ++i) {
    KaLightingEffect* member = dynamic_cast<KaLightingEffect*>(Members[i]);
    painting_[i] = member;
    if (member) member->BeginPaint();
  }
}

void KaLightingEffectList::EndPaint() {
  if (!Painting) return;
  Painting = false;
  for (KaLightingEffect* member : painting_) {
    if (member) member->EndPaint();
  }
  painting_.clear();
}

const KaLightingEffect* KaLightingEffectList::Member(std::uint32_t i) const {
  // While painting the kept interfaces stay aligned with Members; should a
  // member have been added against the rules, fall back to casting.
  if (Painting && painting_.size() == Count) return painting_[i];
  return dynamic_cast<const KaLightingEffect*>(Members[i]);
}

bool KaLightingEffectList::Map(int x, int y, DWORD& color) const {
  const CPoint point(x, y);
  DWORD lit = color;
  bool answer = false;
  for (std::uint32_t i = 0; i < Count; ++i) {
    const KaLightingEffect* member = Member(i);
    // Not a lighting effect: the pass fails, and the colour goes back as it came.
    if (!member) return false;
    if (!Members[i]->Area.PtInRect(point)) continue;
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
    const KaLightingEffect* member = Member(i);
    if (!member) return false;
    if (Members[i]->Area.PtInRect(point)) return member->Dimmer(x, y, level);
  }
  return false;
}

void KaLightingEffectList::MemberRemoved(std::uint32_t index) {
  if (index < painting_.size()) painting_.erase(painting_.begin() + index);
}
