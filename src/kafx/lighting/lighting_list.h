#pragma once

// KaLightingEffectList: several lighting effects painted as one. A pixel's
// colour passes through every member whose Area contains it, in list order,
// each member working on the colour the ones before it left: overlapping
// lights add up, and where lights of different colours overlap the order
// matters. The list does not own its members; lists nest.
//
// The members' lighting interfaces are found once per UpdateRegions (and
// for a member added since, by a cast until the next one), never per pixel.

#include "kafx/framework/kept_members.h"
#include "kafx/framework/op_list.h"
#include "kafx/lighting/lighting_effect.h"

namespace kafx {

struct KAFX_API KaLightingEffectList : KaLightingEffect, PIXEL_OP_LIST<int> {
  // True between a BeginPaint that took effect and the next EndPaint.
  // Members must not be added or re-ordered meanwhile (one that is removed
  // or destroyed is simply not ended).
  bool Painting = false;

  // Area (0, 0, 0, 0), no members and an empty Covered. Broadcasts nothing.
  KaLightingEffectList();
  ~KaLightingEffectList() override = default;

  // Unless Disjoint or already painting: sets Painting, and calls BeginPaint
  // on every member that is a lighting effect. A list whose members do not
  // overlap is painted without the bracket.
  void BeginPaint() override;
  // Unless not painting: clears Painting and calls EndPaint on the members
  // BeginPaint called. Disjoint is not consulted, so a pass that was begun
  // is always ended, even when an UpdateRegions in between made the list
  // Disjoint.
  void EndPaint() override;

  // The colour after every member containing (x, y) has lit it in list order.
  // True when at least one member answered true. False, colour untouched, for
  // an empty list, a pixel no member lights, or when a member that is not a
  // lighting effect is reached.
  bool Map(int x, int y, DWORD& color) const override;

  // Only for a Disjoint list: what the one member containing (x, y) answers.
  // False, level untouched, when members overlap, no member contains the
  // pixel, or a member that is not a lighting effect is reached first. The
  // list's own DimmerOn and DimmerLevel are not consulted.
  bool Dimmer(int x, int y, int& level) const override;

  // Unless AreaChanged, nothing; else the regions (PIXEL_OP_LIST), then the
  // members' interfaces and Areas, kept until the regions are next remade.
  void UpdateRegions() override;

  // MEMBERS: the list and what it kept of its members.
  void Offer(KaLightingOffer& offer) const override;

 protected:
  void MemberRemoved(std::uint32_t index) override;

 private:
  KEPT_MEMBERS<int, KaLightingEffect> kept_;
};

}  // namespace kafx
