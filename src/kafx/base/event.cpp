#include "kafx/base/event.h"

#include <algorithm>

namespace kafx {

namespace {

void Erase(std::vector<KaEvent*>& v, const KaEvent* item) {
  v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

}  // namespace

KaEvent::~KaEvent() {
  DetachAll();
  if (destroyed_) *destroyed_ = true;
}

void KaEvent::DetachAll() {
  // Leave every sender first, then tell every listener we are gone.
  std::vector<KaEvent*> senders;
  senders.swap(senders_);
  for (KaEvent* sender : senders) sender->RemoveListener(this);
  // One listener at a time from the live vector: a listener told of our end
  // may destroy others (a list that passes its loss on, and an application
  // that deletes things when it hears), and those leave the vector as they go.
  while (!listeners_.empty()) {
    KaEvent* listener = listeners_.back();
    listeners_.pop_back();
    if (!listener) continue;
    Erase(listener->senders_, this);
    listener->OnSenderDestroyed(this);
  }
}

void KaEvent::OnEvent(KaEvent*, int) {}

void KaEvent::OnSenderDestroyed(KaEvent*) {}

void KaEvent::Broadcast(int code) {
  bool destroyed = false;
  bool* const outer = destroyed_;
  destroyed_ = &destroyed;
  ++broadcasting_;
  // Index loop over the live vector: removals during the broadcast only null
  // their entry, and entries appended meanwhile lie beyond the first count.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count && i < listeners_.size(); ++i) {
    if (KaEvent* listener = listeners_[i]) listener->OnEvent(this, code);
    if (destroyed) {
      // A listener destroyed this object: leave without touching it, and
      // tell an enclosing broadcast of the same object.
      if (outer) *outer = true;
      return;
    }
  }
  destroyed_ = outer;
  if (--broadcasting_ == 0 && removed_during_broadcast_) {
    Erase(listeners_, nullptr);
    removed_during_broadcast_ = false;
  }
}

bool KaEvent::AddListener(KaEvent* listener) {
  if (!listener || listener == this) return false;
  if (HasListener(listener)) return true;
  // Both sides or neither: a push_back that throws leaves its vector as it
  // was, and the first one is taken back when the second fails.
  try {
    listeners_.push_back(listener);
  } catch (...) {
    return false;
  }
  try {
    listener->senders_.push_back(this);
  } catch (...) {
    listeners_.pop_back();
    return false;
  }
  return true;
}

void KaEvent::RemoveListener(KaEvent* listener) {
  if (!listener) return;
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  if (broadcasting_ > 0) {
    *it = nullptr;
    removed_during_broadcast_ = true;
  } else {
    listeners_.erase(it);
  }
  Erase(listener->senders_, this);
}

bool KaEvent::HasListener(const KaEvent* listener) const {
  return listener && std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

int KaEvent::ListenerCount() const {
  return static_cast<int>(std::count_if(listeners_.begin(), listeners_.end(),
                                        [](const KaEvent* l) { return l != nullptr; }));
}

}  // namespace kafx
