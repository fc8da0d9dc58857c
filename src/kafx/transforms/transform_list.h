#pragma once

// KaTransformList: several transforms composed into one. Map applies the
// members in list order, each to the point left by those before it, wherever
// a member's Area contains the current point. Lists nest.

#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/transforms/transform.h"

struct KAFX_API KaTransformList : KaTransform, PIXEL_OP_LIST<CPoint> {
  // True between a BeginPaint that took effect and the matching EndPaint;
  // the members' transform interfaces are then kept at hand.
  bool Painting = false;

  KaTransformList();
  ~KaTransformList() override = default;

  // Unless Disjoint or already painting: sets Painting, and calls BeginPaint
  // on every member that is a transform, keeping its interface for Map.
  void BeginPaint() override;
  // Unless Disjoint or not painting: clears Painting and calls EndPaint on
  // the kept interfaces.
  void EndPaint() override;

  // The composed answer. An empty list, or a point no member contains,
  // answers true with the point itself. Otherwise the answer of the last
  // member that contained the current point. A member that is not a
  // transform ends Map with false when the loop reaches it.
  bool Map(int x, int y, CPoint& source) const override;

 protected:
  void MemberRemoved(std::uint32_t index) override;

 private:
  std::vector<KaTransform*> painting_;  // kept interfaces, one per member
};
