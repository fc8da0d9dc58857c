/*
 * Drives an event object that is both sender and receiver: listeners register with it, Broadcast
 * calls each one's OnEvent in turn, and its destruction reaches them through OnSenderDestroyed.
 * Listener records what it hears and then runs a test's own action, so subscriptions can change,
 * or a party can die, while Broadcast is still on the stack. The remaining tests cover lifetimes
 * outside a broadcast and what copying does to subscriptions.
 */
#include "kafx/base/event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Records what it hears and runs an optional action on each event.
struct Listener : KaEvent {
  std::vector<KaEvent*> senders;
  std::vector<int> codes;
  std::vector<KaEvent*> destroyed_senders;
  // Runs inside Broadcast, so it may add, remove or destroy listeners, or the sender itself, in
  // mid-round. Left empty, the listener only records.
  std::function<void()> action;

  // Records before acting: the call counts even if the action destroys the sender, and a nested
  // broadcast finds its codes placed after the outer one. Nothing may use `sender` after the
  // action, since it can be dead by then.
  void OnEvent(KaEvent* sender, int code) override {
    senders.push_back(sender);
    codes.push_back(code);
    if (action) action();
  }
  void OnSenderDestroyed(KaEvent* sender) override { destroyed_senders.push_back(sender); }
  int Heard() const { return static_cast<int>(codes.size()); }
};

TEST(KaEventTest, BroadcastReachesEveryListenerWithSenderAndCode) {
  KaEvent sender;
  Listener a, b;
  sender.AddListener(&a);
  sender.AddListener(&b);
  sender.Broadcast(0);
  sender.Broadcast(7);
  EXPECT_EQ(a.codes, (std::vector<int>{0, 7}));
  EXPECT_EQ(b.codes, (std::vector<int>{0, 7}));
  EXPECT_EQ(a.senders, (std::vector<KaEvent*>{&sender, &sender}));
}

TEST(KaEventTest, SameListenerTwiceRegistersOnce) {
  KaEvent sender;
  Listener a;
  sender.AddListener(&a);
  // The second add of the same pointer is dropped, so one broadcast gives one call, not two.
  sender.AddListener(&a);
  EXPECT_EQ(sender.ListenerCount(), 1);
  sender.Broadcast(0);
  EXPECT_EQ(a.Heard(), 1);
  // One removal is enough to leave.
  sender.RemoveListener(&a);
  sender.Broadcast(0);
  EXPECT_EQ(a.Heard(), 1);
  EXPECT_FALSE(sender.HasListener(&a));
}

TEST(KaEventTest, NullSelfAndUnknownListenersAreIgnored) {
  // The sender is itself a Listener, so a self-registration that slipped through would show up as
  // Heard() being 1.
  Listener sender;
  Listener other;
  sender.AddListener(nullptr);
  sender.AddListener(&sender);
  sender.RemoveListener(nullptr);
  sender.RemoveListener(&other);  // never registered
  EXPECT_EQ(sender.ListenerCount(), 0);
  sender.Broadcast(0);
  EXPECT_EQ(sender.Heard(), 0);
}

TEST(KaEventTest, ListenerRemovingItselfDuringBroadcast) {
  KaEvent sender;
  Listener first, quitter, last;
  quitter.action = [&] { sender.RemoveListener(&quitter); };
  sender.AddListener(&first);
  sender.AddListener(&quitter);
  sender.AddListener(&last);

  // Removing `quitter` in its own call must not cost `last` its turn, as would happen if the list
  // closed up under a running index: `last` would move from place 2 to 1 while the loop went on to
  // 2.
  sender.Broadcast(0);
  EXPECT_EQ(first.Heard(), 1);
  EXPECT_EQ(quitter.Heard(), 1);
  EXPECT_EQ(last.Heard(), 1);
  EXPECT_EQ(sender.ListenerCount(), 2);

  sender.Broadcast(0);
  EXPECT_EQ(first.Heard(), 2);
  EXPECT_EQ(quitter.Heard(), 1);
  EXPECT_EQ(last.Heard(), 2);
}

TEST(KaEventTest, ListenerRemovingOthersDuringBroadcast) {
  KaEvent sender;
  Listener earlier, remover, later;
  // Removes one listener whose turn has passed and one still waiting; only the second removal
  // changes who is called in this round.
  remover.action = [&] {
    sender.RemoveListener(&earlier);
    sender.RemoveListener(&later);
  };
  sender.AddListener(&earlier);
  sender.AddListener(&remover);
  sender.AddListener(&later);

  sender.Broadcast(0);
  EXPECT_EQ(earlier.Heard(), 1);  // already called when removed
  EXPECT_EQ(later.Heard(), 0);    // removed before its turn
  EXPECT_EQ(sender.ListenerCount(), 1);
  EXPECT_FALSE(sender.HasListener(&later));
}

TEST(KaEventTest, ListenerAddedDuringBroadcastHearsOnlyTheNextOne) {
  KaEvent sender;
  Listener adder, newcomer;
  // The action runs in both rounds; in the second one the add is a duplicate and changes nothing.
  adder.action = [&] { sender.AddListener(&newcomer); };
  sender.AddListener(&adder);
  sender.Broadcast(0);
  EXPECT_EQ(newcomer.Heard(), 0);
  sender.Broadcast(0);
  EXPECT_EQ(newcomer.Heard(), 1);
}

TEST(KaEventTest, RemovedAndAddedAgainDuringBroadcast) {
  KaEvent sender;
  Listener juggler, other;
  // The new registration has to wait for the next round. If it were called in the current one, it
  // would re-register itself again and the round would never end.
  juggler.action = [&] {
    sender.RemoveListener(&juggler);
    sender.AddListener(&juggler);
  };
  sender.AddListener(&juggler);
  sender.AddListener(&other);
  sender.Broadcast(0);
  EXPECT_EQ(juggler.Heard(), 1);
  EXPECT_EQ(other.Heard(), 1);
  EXPECT_EQ(sender.ListenerCount(), 2);
  juggler.action = nullptr;
  sender.Broadcast(0);
  EXPECT_EQ(juggler.Heard(), 2);
}

TEST(KaEventTest, NestedBroadcastWithRemoval) {
  // A listener that makes the sender broadcast again while it is broadcasting,
  // and removes a listener in the inner round.
  KaEvent sender;
  Listener echo, victim;
  int depth = 0;
  echo.action = [&] {
    // The outer call sees depth 0 and goes on, the inner one sees 1 and returns. Without this
    // guard every call would start another broadcast.
    if (depth++ > 0) return;
    sender.RemoveListener(&victim);
    sender.Broadcast(1);
  };
  sender.AddListener(&echo);
  sender.AddListener(&victim);
  sender.Broadcast(0);
  EXPECT_EQ(echo.codes, (std::vector<int>{0, 1}));
  // The removal comes before the inner broadcast, so `victim` is missed by the inner round and by
  // what remains of the outer one.
  EXPECT_EQ(victim.Heard(), 0);
  EXPECT_EQ(sender.ListenerCount(), 1);
}

TEST(KaEventTest, ListenerDestroyedDuringBroadcast) {
  KaEvent sender;
  Listener killer;
  auto before = std::make_unique<Listener>();
  auto after = std::make_unique<Listener>();
  // Destroying a listener takes it off the sender's list, so the count falls from 3 to 1. In the
  // second round both pointers are already null and the resets do nothing.
  killer.action = [&] {
    before.reset();
    after.reset();
  };
  sender.AddListener(before.get());
  sender.AddListener(&killer);
  sender.AddListener(after.get());
  sender.Broadcast(0);  // must not call the destroyed `after`
  EXPECT_EQ(sender.ListenerCount(), 1);
  sender.Broadcast(0);
  EXPECT_EQ(killer.Heard(), 2);
}

TEST(KaEventTest, BroadcasterDestroyedByItsListener) {
  auto sender = std::make_unique<KaEvent>();
  Listener killer, later;
  killer.action = [&] { sender.reset(); };
  sender->AddListener(&killer);
  sender->AddListener(&later);
  // The action empties `sender` while the call is running, so the call goes through a separate raw
  // pointer, later used only for comparison.
  KaEvent* raw = sender.get();
  raw->Broadcast(0);  // stops at once, touching nothing of the dead sender
  EXPECT_EQ(killer.Heard(), 1);
  EXPECT_EQ(later.Heard(), 0);
  // The notice of destruction reaches `killer` while it is still inside its own OnEvent.
  EXPECT_EQ(killer.destroyed_senders, std::vector<KaEvent*>{raw});
}

TEST(KaEventTest, BroadcasterDestroyedInsideANestedBroadcast) {
  auto sender = std::make_unique<KaEvent>();
  Listener echo;
  int depth = 0;
  echo.action = [&] {
    // Depth 0 starts the inner round; the call at depth 1 destroys the sender with two Broadcast
    // calls still on the stack, and both must notice.
    if (depth++ == 0) sender->Broadcast(1);  // inner round
    else sender.reset();
  };
  sender->AddListener(&echo);
  KaEvent* raw = sender.get();
  raw->Broadcast(0);  // both rounds end without touching the dead sender
  EXPECT_EQ(echo.codes, (std::vector<int>{0, 1}));
}

TEST(KaEventTest, SenderDestroyedFirst) {
  Listener listener;
  std::uintptr_t address = 0;  // compared, never used as a pointer
  {
    KaEvent sender;
    address = reinterpret_cast<std::uintptr_t>(&sender);
    sender.AddListener(&listener);
  }
  // An ASSERT, because the next check reads element 0.
  ASSERT_EQ(listener.destroyed_senders.size(), 1u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(listener.destroyed_senders[0]), address);
  // The listener holds nothing of the dead sender: it can subscribe and die.
  KaEvent another;
  another.AddListener(&listener);
  another.Broadcast(0);
  EXPECT_EQ(listener.Heard(), 1);
}

TEST(KaEventTest, ListenerDestroyedFirst) {
  KaEvent sender;
  {
    Listener a;
    Listener b;
    sender.AddListener(&a);
    sender.AddListener(&b);
    // Here `b` is a listener of `sender` and a sender to `a`. It dies first, being declared last,
    // so its end must undo both links before `a` goes.
    b.AddListener(&a);  // listeners may listen to each other too
  }
  EXPECT_EQ(sender.ListenerCount(), 0);
  sender.Broadcast(0);  // reaches no dead listener
}

TEST(KaEventTest, CopiesStartWithoutSubscriptions) {
  KaEvent sender;
  Listener listener;
  sender.AddListener(&listener);

  KaEvent sender_copy(sender);
  EXPECT_EQ(sender_copy.ListenerCount(), 0);
  sender_copy.Broadcast(0);
  EXPECT_EQ(listener.Heard(), 0);

  // The copy takes over the records, still empty here, but not the registration, so the next
  // broadcast reaches only the original.
  Listener listener_copy(listener);
  sender.Broadcast(0);
  EXPECT_EQ(listener.Heard(), 1);
  EXPECT_EQ(listener_copy.Heard(), 0);

  // Assignment keeps the target's own subscriptions.
  KaEvent other;
  Listener second;
  other.AddListener(&second);
  // `other` neither loses `second` nor gains `listener`, whose count stays at 1 from the earlier
  // broadcast.
  other = sender;
  EXPECT_EQ(other.ListenerCount(), 1);
  other.Broadcast(0);
  EXPECT_EQ(second.Heard(), 1);
  EXPECT_EQ(listener.Heard(), 1);
}

}  // namespace
