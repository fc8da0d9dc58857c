#pragma once

// KaTransformList: several transforms composed into one. Map applies the
// members in list order, each to the point left by those before it, wherever
// a member's Area contains the current point. Lists nest.
//
// The members' transform interfaces are found once per UpdateRegions (and
// for a member added since, by a cast until the next one), never per pixel.

#include "kafx/framework/kept_members.h"
#include "kafx/framework/op_list.h"
#include "kafx/transforms/transform.h"

namespace kafx {

struct KAFX_API KaTransformList : KaTransform, PIXEL_OP_LIST<CPoint> {
  // True between a BeginPaint that took effect and the matching EndPaint.
  bool Painting = false;

  KaTransformList();
  ~KaTransformList() override = default;

  // Unless Disjoint or already painting: sets Painting, and calls BeginPaint
  // on every member that is a transform.
  void BeginPaint() override;
  // Unless not painting: clears Painting and calls EndPaint on the members
  // BeginPaint called, also when an UpdateRegions in between made the list
  // Disjoint (a pass that was begun is always ended).
  void EndPaint() override;

  // The composed answer. An empty list, or a point no member contains,
  // answers true with the point itself. Otherwise the answer of the last
  // member that contained the current point. A member that is not a
  // transform ends Map with false when the loop reaches it.
  bool Map(int x, int y, CPoint& source) const override;
  // Map's composition, the last answer taken from its member's MapFine; a
  // point no member contains answers itself, limited by nothing.
  bool MapFine(int x, int y, KaFinePoint& source) const override;
  // Where the list answers false because the first member containing the
  // point answered false there, and no later member contains it: that
  // member's MapEdge. Otherwise false.
  bool MapEdge(int x, int y, KaFinePoint& source) const override;
  // PrepareSmooth of every member that is a transform; false when one failed.
  bool PrepareSmooth() override;

  // Unless AreaChanged, nothing; else the regions (PIXEL_OP_LIST), then the
  // members' interfaces and Areas, kept until the regions are next remade.
  void UpdateRegions() override;

  // MEMBERS: the list and what it kept of its members.
  void Offer(KaTransformOffer& offer) const override;

 protected:
  void MemberRemoved(std::uint32_t index) override;

 private:
  // The walk Map and MapFine share: the members in list order whose Area
  // holds the current point are asked Map for it, the point moving on with
  // each true answer, which answered(member, point asked, answer) sees.
  // False when a member is not a transform; contained tells whether any
  // member held the point, answer is the last one's.
  template <class Answered>
  bool Walk(int x, int y, bool& contained, bool& answer, Answered&& answered) const;

  KEPT_MEMBERS<CPoint, KaTransform> kept_;
};

}  // namespace kafx
