#include "kafx/transforms/transform_list.h"

KaTransformList::KaTransformList() : PIXEL_OP<CPoint>(CRect()) {}

void KaTransformList::BeginPaint() {
  if (Disjoint || Painting) return;
  Painting = true;
  painting_.assign(Count, nullptr);
  for (std::uint32_t i = 0; i < Count; ++i) {
    KaTransform* member = dynamic_cast<KaTransform*>(Members[i]);
    painting_[i] = member;
    if (member) member->BeginPaint();
  }
}

void KaTransformList::EndPaint() {
  if (Disjoint || !Painting) return;
  Painting = false;
  for (KaTransform* member : painting_) {
    if (member) member->EndPaint();
  }
  painting_.clear();
}

bool KaTransformList::Map(int x, int y, CPoint& source) const {
  if (Count == 0) {
    source = CPoint(x, y);
    return true;
  }
  const bool kept = Painting && painting_.size() == Count;
  CPoint current(x, y);
  bool answer = false;
  bool contained = false;
  for (std::uint32_t i = 0; i < Count; ++i) {
    const KaTransform* member = kept ? painting_[i] : dynamic_cast<const KaTransform*>(Members[i]);
    if (!member) return false;
    if (!Members[i]->Area.PtInRect(current)) continue;
    contained = true;
    CPoint t;
    answer = member->Map(current.x, current.y, t);
    if (answer) {
      source = t;
      current = t;
    }
  }
  if (contained) return answer;
  source = CPoint(x, y);
  return true;
}

void KaTransformList::MemberRemoved(std::uint32_t index) {
  if (index < painting_.size()) painting_.erase(painting_.begin() + index);
}
