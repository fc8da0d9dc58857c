#include "kafx/paint/repaint_tracker.h"

#include <gtest/gtest.h>

#include <memory>

#include "kafx/lighting/light_bulb.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/identity.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/z_rotation.h"

namespace {

// The set holds exactly the pixels of the given rectangles' union.
testing::AssertionResult Holds(const KaRectSet& set, std::initializer_list<CRect> rects) {
  KaRectSet expected;
  for (const CRect& r : rects) expected.Add(r);
  if (set.PixelCount() != expected.PixelCount()) {
    return testing::AssertionFailure() << set.PixelCount() << " pixels dirty, expected " << expected.PixelCount();
  }
  for (const CRect& r : set) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (!expected.Contains(CPoint(x, y))) return testing::AssertionFailure() << "(" << x << ", " << y << ") is dirty";
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(RepaintTracker, MovesDirtyTheOldAndTheNewArea) {
  KaBubble bubble(CRect(0, 0, 20, 20), 0.5f);
  KaRepaintTracker tracker;
  ASSERT_TRUE(tracker.Track(bubble));
  EXPECT_FALSE(tracker.Track(bubble));
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 20, 20)}));  // not painted yet
  EXPECT_TRUE(tracker.TakeDirty().IsEmpty());

  bubble.MoveBy(5, 3, false);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 20, 20), CRect(5, 3, 25, 23)}));
  EXPECT_FALSE(bubble.AreaChanged);  // brought up to date to learn where it is

  // Two moves within one frame: the place in between was never painted.
  bubble.MoveBy(30, 0, false);
  bubble.MoveBy(0, 30, false);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(5, 3, 25, 23), CRect(35, 33, 55, 53)}));

  // A quiet move is not announced, so it is not heard.
  bubble.MoveBy(1, 1, true);
  EXPECT_TRUE(tracker.TakeDirty().IsEmpty());
  EXPECT_FALSE(tracker.Overflowed());
}

TEST(RepaintTracker, ChangesInPlaceDirtyTheArea) {
  KaZRotation turn(CRect(10, 10, 40, 30), 30);
  KaDroplet droplet(CRect(50, 0, 80, 30));
  KaLightBulb bulb(CPoint(100, 100), 10, 100, 0x00FFFFFF);
  KaRepaintTracker tracker;
  tracker.Track(turn);
  tracker.Track(droplet);
  tracker.Track(bulb);
  EXPECT_EQ(tracker.TrackedCount(), 3);
  tracker.TakeDirty();
  turn.ReCalculate(60);
  droplet.IncrementPhase();
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(10, 10, 40, 30), CRect(50, 0, 80, 30)}));
  bulb.MoveBy(-5, 0, false);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(85, 90, 110, 110)}));
  tracker.Invalidate(CRect(0, 0, 3, 3));
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 3, 3)}));
}

// A tracked list hears its members: the list's old and new regions are dirty.
TEST(RepaintTracker, ListsPassTheirMembersChangesOn) {
  KaIdentity a(CRect(0, 0, 10, 10));
  KaIdentity b(CRect(20, 0, 30, 10));
  KaTransformList list;
  list.Add(&a);
  list.Add(&b);
  KaRepaintTracker tracker;
  tracker.Track(list);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 10, 10), CRect(20, 0, 30, 10)}));
  b.MoveBy(0, 15, false);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 10, 10), CRect(20, 0, 30, 10), CRect(20, 15, 30, 25)}));
  EXPECT_FALSE(list.AreaChanged);
}

// Members added to, removed from or destroyed in a tracked list change what
// the list shows, though no member moved.
TEST(RepaintTracker, MembershipChangesOfATrackedListAreDirty) {
  KaIdentity a(CRect(0, 0, 10, 10)), b(CRect(20, 0, 30, 10));
  auto c = std::make_unique<KaIdentity>(CRect(40, 0, 50, 10));
  KaTransformList list;
  list.Add(&a);
  list.Add(&b);
  KaRepaintTracker tracker;
  tracker.Track(list);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 10, 10), CRect(20, 0, 30, 10)}));
  // The bounding rectangle, which did not change, is no part of the answer:
  // only what the list covered when painted and covers now.
  list.Remove(&b);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 10, 10), CRect(20, 0, 30, 10)}));
  list.Add(c.get());
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 10, 10), CRect(40, 0, 50, 10)}));
  c.reset();
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 10, 10), CRect(40, 0, 50, 10)}));
  EXPECT_TRUE(tracker.TakeDirty().IsEmpty());
}

// Whatever goes leaves the place it was last painted at to be repainted, in
// either order of destruction.
TEST(RepaintTracker, EffectsThatGoLeaveTheirAreaDirty) {
  KaRepaintTracker tracker;
  KaIdentity kept(CRect(0, 0, 5, 5));
  auto gone = std::make_unique<KaIdentity>(CRect(10, 10, 20, 20));
  tracker.Track(kept);
  tracker.Track(*gone);
  tracker.TakeDirty();
  gone->MoveBy(10, 0, false);  // moved but never painted there
  gone.reset();
  EXPECT_EQ(tracker.TrackedCount(), 1);
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(10, 10, 20, 20)}));

  ASSERT_TRUE(tracker.Untrack(kept));
  EXPECT_FALSE(tracker.Untrack(kept));
  EXPECT_FALSE(tracker.IsTracked(kept));
  EXPECT_TRUE(Holds(tracker.TakeDirty(), {CRect(0, 0, 5, 5)}));
  kept.MoveBy(1, 0, false);
  EXPECT_TRUE(tracker.TakeDirty().IsEmpty());

  KaIdentity outlives(CRect(0, 0, 1, 1));
  {
    KaRepaintTracker shortLived;
    shortLived.Track(outlives);
  }
  outlives.MoveBy(1, 1, false);  // nobody listens any more
  EXPECT_EQ(outlives.ListenerCount(), 0);
}

}  // namespace
