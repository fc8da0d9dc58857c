#pragma once

// KEPT_MEMBERS<T, I>: what a list keeps of its members for painting, and the
// list's side of the paint bracket, written once for the transform list and
// the lighting list.
//
// The members' interfaces (I: KaTransform or KaLightingEffect) are found
// once, by a checked cast, when the list brings its regions up to date, not
// per pixel; Map takes them from here. A member added since is found by a
// cast until the next UpdateRegions (members are only ever appended, and a
// member that leaves takes its entry with it, so entries stay aligned).
//
// The bracket: Begin (unless the list is Disjoint or already painting) calls
// every member's BeginPaint and remembers whom it called; End calls EndPaint
// on exactly those, whatever became of Disjoint in between.

#include <cstdint>
#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/framework/paint_offer.h"

namespace kafx {

template <class T, class I>
class KEPT_MEMBERS {
 public:
  // Re-reads every member's Area, and the interface of each member not seen
  // at this index before (a cast costs more than the rest of a moving
  // member's update). Allocates only when the list grew; should that fail,
  // nothing is kept and Map casts as it goes.
  void Refresh(const PIXEL_OP_LIST<T>& list) {
    try {
      kept_.resize(list.Count);
      seen_.resize(list.Count, nullptr);
    } catch (...) {
      kept_.clear();
      seen_.clear();
      return;
    }
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      const PIXEL_OP<T>* member = list.Members[i];
      // Members is public: compare, rather than trust that only Add and
      // Remove changed it.
      if (seen_[i] != member) {
        kept_[i].Interface = dynamic_cast<I*>(list.Members[i]);
        seen_[i] = member;
      }
      kept_[i].Area = member->Area;
    }
  }

  // The interface of member i (null when it is not an I).
  I* Interface(const PIXEL_OP_LIST<T>& list, std::uint32_t i) const {
    return i < kept_.size() ? kept_[i].Interface : dynamic_cast<I*>(list.Members[i]);
  }

  const KaKeptMember<I>* Kept() const { return kept_.data(); }
  std::uint32_t KeptCount() const { return std::uint32_t(kept_.size()); }

  void Begin(const PIXEL_OP_LIST<T>& list, bool& painting) {
    if (list.Disjoint || painting) return;
    try {
      begun_.assign(list.Count, nullptr);  // keeps its room: only the first pass allocates
    } catch (...) {
      return;  // not begun: Painting stays false, and so nothing is ended
    }
    painting = true;
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      I* member = Interface(list, i);
      begun_[i] = member;
      if (member) member->BeginPaint();
    }
  }

  void End(bool& painting) {
    if (!painting) return;
    painting = false;
    for (I* member : begun_) {
      if (member) member->EndPaint();
    }
    begun_.clear();
  }

  // The member at index left the list.
  void Erase(std::uint32_t index) {
    if (index < kept_.size()) kept_.erase(kept_.begin() + index);
    if (index < seen_.size()) seen_.erase(seen_.begin() + index);
    if (index < begun_.size()) begun_.erase(begun_.begin() + index);
  }

 private:
  std::vector<KaKeptMember<I>> kept_;
  std::vector<const PIXEL_OP<T>*> seen_;  // the member each kept interface was cast from
  std::vector<I*> begun_;
};

}  // namespace kafx
