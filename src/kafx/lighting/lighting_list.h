#pragma once

// KaLightingEffectList: several lighting effects painted as one. A pixel's
// colour passes through every member whose Area contains it, in list order,
// each member working on the colour the ones before it left: overlapping
// lights add up, and where lights of different colours overlap the order
// matters. The list does not own its members; lists nest.

#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/lighting/lighting_effect.h"

struct KAFX_API KaLightingEffectList : KaLightingEffect, PIXEL_OP_LIST<int> {
  // True between a BeginPaint that took effect and the next EndPaint; the
  // members' lighting interfaces are then kept at hand. Members must not be
  // added or re-ordered meanwhile (one that is removed or destroyed leaves
  // its kept interface with it).
  bool Painting = false;

  // Area (0, 0, 0, 0), no members and an empty Covered. Broadcasts nothing.
  KaLightingEffectList();
  ~KaLightingEffectList() override = default;

  // Unless Disjoint or already painting: sets Painting, and calls BeginPaint
  // on every member that is a lighting effect, keeping its interface. A list
  // whose members do not overlap is painted without the bracket.
  void BeginPaint() override;
  // Unless not painting: clears Painting and calls EndPaint on the kept
  // interfaces. Disjoint is not consulted, so a pass that was begun is always
  // ended, even when an UpdateRegions in between made the list Disjoint.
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

 protected:
  void MemberRemoved(std::uint32_t index) override;

 private:
  // The lighting interface of member i: kept while painting, else cast.
  const KaLightingEffect* Member(std::uint32_t i) const;

  std::vector<KaLightingEffect*> painting_;  // kept interfaces, one per member
};
