#include "kafx/paint/repaint_tracker.h"

#include <new>
#include <utility>

namespace kafx {

namespace {

// The bounding rectangle of a region.
template <class Region>
CRect BoundsOf(const Region& region) {
  CRect bounds;
  for (const CRect& r : region) bounds.UnionRect(bounds, r);
  return bounds;
}

}  // namespace

KaRepaintTracker::~KaRepaintTracker() { DetachAll(); }

bool KaRepaintTracker::Track(PIXEL_OP<CPoint>& effect) { return Add(&effect, &effect, nullptr); }

bool KaRepaintTracker::Track(PIXEL_OP<int>& effect) { return Add(&effect, nullptr, &effect); }

bool KaRepaintTracker::Add(KaEvent* key, PIXEL_OP<CPoint>* transform, PIXEL_OP<int>* light) {
  if (Find(key) >= 0) return false;
  try {
    entries_.push_back(Entry{key, transform, light, {}, true});
  } catch (const std::bad_alloc&) {
    return false;
  }
  // An entry without a subscription would never hear its effect die.
  if (!key->AddListener(this)) {
    entries_.pop_back();
    return false;
  }
  return true;
}

bool KaRepaintTracker::Untrack(const KaEvent& effect) {
  const int index = Find(&effect);
  if (index < 0) return false;
  Entry& entry = entries_[static_cast<std::size_t>(index)];
  DirtyPainted(entry);
  entry.key->RemoveListener(this);
  entries_.erase(entries_.begin() + index);
  return true;
}

bool KaRepaintTracker::IsTracked(const KaEvent& effect) const { return Find(&effect) >= 0; }

int KaRepaintTracker::Find(const KaEvent* key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

void KaRepaintTracker::Invalidate(const CRect& rect) { Dirty(rect); }

void KaRepaintTracker::Dirty(const CRect& rect) {
  if (!pending_.Add(rect)) pendingOverflow_ = true;
}

void KaRepaintTracker::DirtyPainted(const Entry& entry) {
  for (const CRect& r : entry.painted) Dirty(r);
}

void KaRepaintTracker::OnEvent(KaEvent* sender, int code) {
  (void)code;
  const int index = Find(sender);
  if (index >= 0) entries_[static_cast<std::size_t>(index)].changed = true;
}

void KaRepaintTracker::OnSenderDestroyed(KaEvent* sender) {
  const int index = Find(sender);
  if (index < 0) return;
  // The effect is already partly destroyed: only what was remembered is used.
  DirtyPainted(entries_[static_cast<std::size_t>(index)]);
  entries_.erase(entries_.begin() + index);
}

// The old region is dirtied, then the current one, which is remembered as
// painted. Should remembering it fail, its bounding rectangle is remembered.
void KaRepaintTracker::Refresh(Entry& entry) {
  DirtyPainted(entry);
  const KaRegion* covered = nullptr;
  if (entry.transform) {
    if (entry.transform->AreaChanged) entry.transform->UpdateRegions();
    covered = &entry.transform->Covered;
  } else {
    if (entry.light->AreaChanged) entry.light->UpdateRegions();
    covered = &entry.light->Covered;
  }
  entry.painted.clear();
  try {
    for (const CRect& r : *covered) {
      entry.painted.push_back(r);
      Dirty(r);
    }
  } catch (const std::bad_alloc&) {
    // clear() kept the capacity of at least one rectangle unless it never had one.
    const CRect bounds = BoundsOf(*covered);
    entry.painted.clear();
    if (entry.painted.capacity() > 0) {
      entry.painted.push_back(bounds);
    } else {
      pendingOverflow_ = true;
    }
    Dirty(bounds);
  }
  entry.changed = false;
}

const KaRectSet& KaRepaintTracker::TakeDirty() {
  try {
    for (Entry& entry : entries_) {
      if (entry.changed) Refresh(entry);
    }
  } catch (...) {
    // UpdateRegions of an effect ran out of memory: repaint everything.
    pendingOverflow_ = true;
  }
  frame_.Swap(pending_);
  pending_.Clear();
  overflowed_ = pendingOverflow_;
  pendingOverflow_ = false;
  return frame_;
}

}  // namespace kafx
