#pragma once

// KaEvent: change notification between effects, lists and the application.
// An object broadcasts a code to every listener registered on it; kafx only
// ever sends code 0 ("my output or my area changed").
//
// Subscriptions are tracked on both sides, so no destruction order leaves a
// dangling pointer: an object that dies unsubscribes from everything it
// listens to and detaches every listener it has.

#include <vector>

#include "kafx/platform/export.h"

namespace kafx {

class KAFX_API KaEvent {
 public:
  KaEvent() = default;
  // Subscriptions belong to an object, not to its value: a copy starts with
  // none, and assignment keeps the target's own.
  KaEvent(const KaEvent&) {}
  KaEvent& operator=(const KaEvent&) { return *this; }
  virtual ~KaEvent();

  // Called for every broadcast of an object this one listens to.
  virtual void OnEvent(KaEvent* sender, int code);

  // Calls OnEvent(this, code) on every listener, synchronously. A listener may
  // add or remove listeners (itself included) or be destroyed while the
  // broadcast runs; listeners added during the broadcast are not called by it.
  // A listener may even destroy the broadcaster: the broadcast then stops
  // without touching it, so call Broadcast last in an operation (as every
  // kafx operation does), since the object may be gone when it returns.
  void Broadcast(int code);

  // Registers listener to hear this object's broadcasts; true when it now
  // does. Registering the same listener twice registers it once (true). False,
  // changing nothing on either side, for null, for this object itself, and
  // when memory runs out: a caller that goes on as if subscribed would keep
  // a pointer that nobody clears when the other side dies.
  bool AddListener(KaEvent* listener);
  void RemoveListener(KaEvent* listener);

  bool HasListener(const KaEvent* listener) const;
  int ListenerCount() const;

 protected:
  // Called on a listener while one of its senders is being destroyed, after
  // the sender has left all its subscriptions. Compare the pointer, never
  // call through it: the sender is already partly destroyed.
  virtual void OnSenderDestroyed(KaEvent* sender);

  // Leaves every subscription on both sides, telling each listener through
  // OnSenderDestroyed. The destructor does this; a class whose listeners
  // compare typed pointers calls it earlier in its own destructor, while
  // that type is still alive.
  void DetachAll();

 private:
  std::vector<KaEvent*> listeners_;  // who hears this object
  std::vector<KaEvent*> senders_;    // whom this object hears
  int broadcasting_ = 0;             // nesting depth of Broadcast on this object
  bool removed_during_broadcast_ = false;
  // Written by the destructor, so that a running Broadcast learns that
  // this object died under it; points at the innermost Broadcast's flag.
  bool* destroyed_ = nullptr;
};

}  // namespace kafx
