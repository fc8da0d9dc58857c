#pragma once

// KaRepaintTracker: the region an application must repaint, learned from the
// change events it hears. It listens to the effects (or lists) it tracks and
// remembers, for each, the Covered region it last handed out as painted.
// When an effect announces a change (it moved, was re-parameterised, changed
// phase), the next TakeDirty adds both what the effect covered when last
// painted and what it covers now, so whatever it moved away from is restored
// and whatever it moved onto is drawn. An effect that stops being tracked, or
// is destroyed, leaves its last painted region behind to be repainted as well.
//
//   KaRepaintTracker tracker;
//   tracker.Track(bubble);                   // its area is dirty at first
//   ... each frame:
//   bubble.MoveBy(3, 0, false);              // broadcasts code 0
//   const KaRectSet& dirty = tracker.TakeDirty();
//   for (const CRect& r : dirty) ...         // restore the background there
//   painter.Paint(bubble, scene, screen, dirty);
//
// The dirty rectangles are disjoint. TakeDirty brings a changed effect's
// regions up to date (UpdateRegions when AreaChanged) to learn where it is
// now. Storage is kept between frames: once the scene has been through a
// frame, tracking it allocates nothing more (a region brought up to date may
// allocate in its own lists). Nothing here throws; when memory runs out the
// tracker dirties the effects' bounding rectangles instead of their regions,
// and should even that fail, TakeDirty reports it (Overflowed).

#include <cstdint>
#include <vector>

#include "kafx/base/event.h"
#include "kafx/framework/pixel_op.h"
#include "kafx/paint/rect_set.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

class KAFX_API KaRepaintTracker : public KaEvent {
 public:
  KaRepaintTracker() = default;
  KaRepaintTracker(const KaRepaintTracker&) = delete;
  KaRepaintTracker& operator=(const KaRepaintTracker&) = delete;
  ~KaRepaintTracker() override;

  // Starts listening to effect. Its current Covered region (brought up to
  // date first) is dirty for the next frame, since it has not been painted
  // yet. False, changing nothing, when effect is already tracked or memory
  // runs out.
  bool Track(PIXEL_OP<CPoint>& effect);
  bool Track(PIXEL_OP<int>& effect);

  // Stops listening; what the effect covered when last painted is dirty for
  // the next frame. False when effect is not tracked.
  bool Untrack(const KaEvent& effect);
  bool IsTracked(const KaEvent& effect) const;
  int TrackedCount() const { return static_cast<int>(entries_.size()); }

  // Makes rect dirty for the next frame (the application's own drawing).
  void Invalidate(const CRect& rect);

  // The disjoint rectangles to repaint this frame: the invalidated ones, and
  // the last painted and the current Covered region of every tracked effect
  // that changed since the previous call. The current regions count as
  // painted from now on. The set stays valid until the next TakeDirty.
  const KaRectSet& TakeDirty();

  // True when the last TakeDirty could not hold everything for lack of
  // memory: the application should repaint the whole surface that frame.
  bool Overflowed() const { return overflowed_; }

  void OnEvent(KaEvent* sender, int code) override;

 protected:
  void OnSenderDestroyed(KaEvent* sender) override;

 private:
  struct Entry {
    KaEvent* key;  // the effect as a sender; only compared once it is destroyed
    PIXEL_OP<CPoint>* transform;
    PIXEL_OP<int>* light;
    std::vector<CRect> painted;  // Covered when last handed out
    bool changed;
  };

  bool Add(KaEvent* key, PIXEL_OP<CPoint>* transform, PIXEL_OP<int>* light);
  int Find(const KaEvent* key) const;
  void Dirty(const CRect& rect);
  void DirtyPainted(const Entry& entry);
  void Refresh(Entry& entry);

  std::vector<Entry> entries_;
  KaRectSet pending_;  // dirty for the next frame
  KaRectSet frame_;    // handed out by the last TakeDirty
  bool pendingOverflow_ = false;
  bool overflowed_ = false;
};

}  // namespace kafx
