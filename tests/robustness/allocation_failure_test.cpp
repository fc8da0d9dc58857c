// Memory running out: every operator new of this program (throwing and
// nothrow, single and array) and every zero-filled block of the library
// passes a countdown that can make the Nth allocation fail. A scene is run
// once to count its allocations, then again for every N: each operation must
// answer by its result, nothing may leak, and nothing may dangle (this runs
// under AddressSanitizer in CI).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kafx/kafx.h"
#include "kafx/platform/detail/allocation_gate.h"

namespace {

// The countdown. While armed, allocation number failAt (counted from 1) fails,
// and with `persistent` every later one as well.
struct Countdown {
  bool armed = false;
  bool persistent = false;
  long failAt = 0;
  long counted = 0;
  long failed = 0;
  long live = 0;  // blocks of operator new not yet deleted, armed or not
};
Countdown g_countdown;

bool MayAllocate() {
  Countdown& c = g_countdown;
  if (!c.armed) return true;
  ++c.counted;
  if (c.counted == c.failAt || (c.persistent && c.failAt > 0 && c.counted > c.failAt)) {
    ++c.failed;
    return false;
  }
  return true;
}

[[gnu::noinline]] void* Allocate(std::size_t size) {
  if (!MayAllocate()) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (p) ++g_countdown.live;
  return p;
}

// Out of line: inlined into a delete next to its new, GCC 12 takes the
// free for a mismatch (-Wmismatched-new-delete) where there is none.
[[gnu::noinline]] void Free(void* p) {
  if (!p) return;
  --g_countdown.live;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

// Arms the countdown (and the library's gate for zero-filled blocks) for its
// lifetime.
class Failing {
 public:
  explicit Failing(long failAt, bool persistent = false) {
    g_countdown.armed = true;
    g_countdown.persistent = persistent;
    g_countdown.failAt = failAt;
    g_countdown.counted = 0;
    g_countdown.failed = 0;
    previous_ = kafx::detail::SetAllocationGate([](std::size_t) { return MayAllocate(); });
  }
  ~Failing() { Disarm(); }
  Failing(const Failing&) = delete;
  Failing& operator=(const Failing&) = delete;

  void Disarm() {
    if (!g_countdown.armed) return;
    g_countdown.armed = false;
    kafx::detail::SetAllocationGate(previous_);
  }
  // Whether the allocation chosen to fail was reached.
  bool Reached() const { return g_countdown.failed > 0; }

 private:
  kafx::detail::AllocationGate previous_ = nullptr;
};

struct Listener : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int) override { ++heard; }
};

// A subscription that cannot be recorded on both sides is recorded on
// neither, and AddListener says so: the sender must not keep a listener that
// will not tell it of its death (nor the reverse).
TEST(AllocationFailure, SubscriptionIsAllOrNothing) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    KaEvent sender;
    auto listener = std::make_unique<Listener>();
    Failing failing(n);
    const bool subscribed = sender.AddListener(listener.get());
    failing.Disarm();
    if (!failing.Reached()) {
      EXPECT_TRUE(subscribed);
      break;
    }
    EXPECT_FALSE(subscribed);
    EXPECT_FALSE(sender.HasListener(listener.get()));
    listener.reset();
    EXPECT_EQ(sender.ListenerCount(), 0);
    sender.Broadcast(0);  // must not reach the destroyed listener
  }
}

// A list that cannot listen to a member does not take it: a member held
// but not heard would stay in Members after its death.
TEST(AllocationFailure, ListAddThatCannotListenAddsNothing) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    KaTransformList list;
    KaIdentity kept(CRect(0, 0, 4, 4));
    ASSERT_TRUE(list.Add(&kept));
    auto member = std::make_unique<KaIdentity>(CRect(4, 0, 8, 4));
    Listener app;
    ASSERT_TRUE(list.AddListener(&app));
    list.UpdateRegions();
    bool added = false;
    {
      Failing failing(n);
      EXPECT_NO_THROW(added = list.Add(member.get()));
      failing.Disarm();
      if (!failing.Reached()) {
        EXPECT_TRUE(added);
        break;
      }
    }
    EXPECT_FALSE(added);
    EXPECT_EQ(list.Count, 1u);
    EXPECT_FALSE(list.AreaChanged);
    EXPECT_EQ(app.heard, 0);
    EXPECT_EQ(member->ListenerCount(), 0);
    member.reset();
    EXPECT_EQ(list.Count, 1u);
    list.MoveBy(1, 0, false);  // visits every member held
  }
}

// A region that cannot grow is never partial: it empties itself, says so
// (Lost) and takes nothing until it is emptied; copies of it are lost too.
TEST(AllocationFailure, RegionThatCannotGrowIsEmptyAndSaysSo) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    KaRegion region;
    bool reached = false;
    {
      Failing failing(n);
      for (int i = 0; i < 40; ++i) EXPECT_NO_THROW(region.AddTail(KaRect(i, 0, i + 1, 1)));
      failing.Disarm();
      reached = failing.Reached();
    }
    if (!reached) {
      EXPECT_EQ(region.GetCount(), 40);
      EXPECT_FALSE(region.Lost());
      break;
    }
    EXPECT_TRUE(region.Lost());
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_FALSE(region.AddTail(KaRect(0, 0, 1, 1)));
    const KaRegion copy(region);
    EXPECT_TRUE(copy.Lost());
    region.RemoveAll();
    EXPECT_FALSE(region.Lost());
    EXPECT_TRUE(region.AddTail(KaRect(0, 0, 1, 1)));
  }
}

// A list whose regions cannot be made is empty and says so (IsComplete),
// and makes them at the next UpdateRegions once memory is back; an
// Uncovered that cannot be assembled when first read is lost.
TEST(AllocationFailure, ListWhoseRegionsCannotBeMadeIsEmptyAndSaysSo) {
  std::vector<std::unique_ptr<KaIdentity>> members;
  for (int i = 0; i < 30; ++i) members.push_back(std::make_unique<KaIdentity>(CRect(i * 4, i % 3, i * 4 + 5, i % 3 + 4)));
  KaTransformList reference;
  for (auto& member : members) reference.Add(member.get());
  reference.UpdateRegions();
  const int covered = reference.Covered.GetCount(), uncovered = reference.Uncovered.GetCount();
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    KaTransformList list;
    for (auto& member : members) ASSERT_TRUE(list.Add(member.get()));
    bool reached = false;
    {
      Failing failing(n);
      EXPECT_NO_THROW(list.UpdateRegions());
      EXPECT_NO_THROW((void)list.Uncovered.GetCount());
      failing.Disarm();
      reached = failing.Reached();
    }
    // A failure elsewhere (the kept interfaces, say) leaves the regions whole.
    if (list.IsComplete()) {
      EXPECT_EQ(list.Covered.GetCount(), covered);
      EXPECT_EQ(list.Uncovered.GetCount(), uncovered);
      if (!reached) break;
      continue;
    }
    EXPECT_TRUE(list.Uncovered.IsEmpty());
    if (list.Covered.Lost()) {
      EXPECT_TRUE(list.Covered.IsEmpty());
      EXPECT_FALSE(list.Disjoint);
      EXPECT_TRUE(list.AreaChanged);  // tried again at the next update
    } else {
      EXPECT_EQ(list.Covered.GetCount(), covered);
      list.MoveBy(1, 0, true);
      list.MoveBy(-1, 0, true);
    }
    list.UpdateRegions();
    EXPECT_TRUE(list.IsComplete());
    EXPECT_EQ(list.Covered.GetCount(), covered);
    EXPECT_EQ(list.Uncovered.GetCount(), uncovered);
  }
}

// A tracker that cannot listen to an effect does not track it, and leaves
// nothing behind on the effect.
TEST(AllocationFailure, TrackThatCannotListenTracksNothing) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    KaIdentity effect(CRect(0, 0, 4, 4));
    bool tracked = false;
    {
      KaRepaintTracker tracker;
      Failing failing(n);
      EXPECT_NO_THROW(tracked = tracker.Track(effect));
      failing.Disarm();
      if (!failing.Reached()) {
        EXPECT_TRUE(tracked);
        break;
      }
      EXPECT_FALSE(tracked);
      EXPECT_EQ(tracker.TrackedCount(), 0);
      EXPECT_FALSE(effect.HasListener(&tracker));
    }
    EXPECT_EQ(effect.ListenerCount(), 0);
    effect.MoveBy(1, 0, false);  // must not reach the destroyed tracker
  }
}

// A painter that keeps tables between paints subscribes to what it keeps;
// when it cannot, it must keep nothing: a table of an effect that dies unheard
// would be dropped later through a dead pointer (when the painter moves on to
// other effects) or taken for a newcomer at the same address.
TEST(AllocationFailure, PainterTablesThatCannotListenKeepNothing) {
  KaSurface source, target;
  ASSERT_TRUE(source.Allocate(32, 32, KaSurface::RGB_32));
  ASSERT_TRUE(target.Allocate(32, 32, KaSurface::RGB_32));
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    KaTransformPainter painter;
    KaLightingPainter lighter;
    auto bubble = std::make_unique<KaBubble>(CRect(0, 0, 16, 16), 0.5f);
    auto bulb = std::make_unique<KaLightBulb>(CPoint(8, 8), 6, 100, 0x00FFFFFF);
    bool reached = false;
    {
      Failing failing(n);
      EXPECT_NO_THROW((void)painter.Paint(*bubble, source, target));
      EXPECT_NO_THROW((void)lighter.Paint(*bulb, target));
      failing.Disarm();
      reached = failing.Reached();
    }
    // Painted again unchanged: now the tables are built and kept.
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(painter.Paint(*bubble, source, target));
      EXPECT_TRUE(lighter.Paint(*bulb, target));
    }
    bubble.reset();
    bulb.reset();
    // More effects than either painter keeps tables for.
    std::vector<std::unique_ptr<KaBubble>> bubbles;
    std::vector<std::unique_ptr<KaLightBulb>> bulbs;
    for (int i = 0; i < 20; ++i) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(i, 0, 16 + i, 16), 0.5f));
      bulbs.push_back(std::make_unique<KaLightBulb>(CPoint(8 + i, 8), 6, 100, 0x00FFFFFF));
      for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(painter.Paint(*bubbles.back(), source, target));
        EXPECT_TRUE(lighter.Paint(*bulbs.back(), target));
      }
    }
    if (!reached || HasFailure()) break;
  }
  // The other order: the painters die first, then the effects broadcast.
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails, painters die first");
    KaBubble bubble(CRect(0, 0, 16, 16), 0.5f);
    KaLightBulb bulb(CPoint(8, 8), 6, 100, 0x00FFFFFF);
    bool reached = false;
    {
      KaTransformPainter painter;
      KaLightingPainter lighter;
      Failing failing(n);
      EXPECT_NO_THROW((void)painter.Paint(bubble, source, target));
      EXPECT_NO_THROW((void)lighter.Paint(bulb, target));
      failing.Disarm();
      reached = failing.Reached();
    }
    EXPECT_EQ(bubble.ListenerCount(), 0);
    EXPECT_EQ(bulb.ListenerCount(), 0);
    bubble.MoveBy(1, 0, false);  // must reach no painter's table
    bulb.MoveBy(1, 0, false);
    if (!reached || HasFailure()) break;
  }
}

// ---- Every allocation of a scene, in turn ------------------------------------

// Builds, lists, tracks, paints, changes and destroys a small scene of every
// kind of effect. An object whose own memory cannot be had is left out; its
// constructor must not throw (an effect short of memory is made, and says so
// through IsComplete), and neither may any other operation: `escaped` names
// those that threw.
struct Scene {
  explicit Scene(std::vector<std::string>& record) : escaped(record) {}
  std::vector<std::string>& escaped;

  std::unique_ptr<KaBubble> bubble;
  std::unique_ptr<KaZRotation> turn;
  std::unique_ptr<KaRotation> rotation;
  std::unique_ptr<KaRightAngleBendX> bend;
  std::unique_ptr<KaRightAngleBendY> bendCopy;
  std::unique_ptr<KaBubble> late;  // made after bendCopy died, painted by the same painters
  std::unique_ptr<KaWater> water;
  std::unique_ptr<KaDroplet> droplet;
  std::unique_ptr<KaIdentity> identity;
  std::unique_ptr<KaLightBulb> bulb;
  std::unique_ptr<KaLightBulb> bulbCopy;
  std::unique_ptr<KaTransformList> inner;
  std::unique_ptr<KaTransformList> transforms;
  std::unique_ptr<KaLightingEffectList> lights;
  std::unique_ptr<KaRepaintTracker> tracker;
  std::unique_ptr<KaTransformPainter> fast;
  std::unique_ptr<KaTransformPainter> perPixel;
  std::unique_ptr<KaLightingPainter> lighter;

  template <class T, class... Args>
  void Make(std::unique_ptr<T>& object, Args&&... args) {
    Answering("a constructor", [&] { object.reset(new (std::nothrow) T(std::forward<Args>(args)...)); });
  }

  // f answers by its result; it must not throw.
  template <class F>
  void Answering(const char* what, F f) {
    try {
      f();
    } catch (...) {
      if (escaped.size() < escaped.capacity()) escaped.push_back(what);
    }
  }

  template <class List, class Member>
  void Add(List* list, Member* member) {
    if (list && member) Answering("Add", [&] { list->Add(member); });
  }

  void Build() {
    Make(bubble, CRect(2, 2, 13, 13), 0.5f);
    Make(turn, CRect(14, 2, 25, 11), 30);
    Make(rotation, CRect(0, 14, 12, 26), 20);
    Make(bend, CRect(13, 14, 24, 25), KaRightAngleBend::TOP_LEFT);
    Make(bendCopy, CRect(38, 14, 47, 25), KaRightAngleBend::BOTTOM_RIGHT);
    Make(water, CRect(26, 2, 37, 13), DWORD(0));
    Make(droplet, CRect(26, 14, 37, 25));
    Make(identity, CRect(40, 2, 46, 8));
    Make(bulb, CPoint(20, 30), 6, 100, DWORD(0x00FFFFFF));
    if (bulb) Make(bulbCopy, CPoint(24, 26), *bulb);  // shares the buffer, overlaps
    Make(inner);
    Make(transforms);
    Make(lights);
    Make(tracker);
    Make(fast, KaTransformPainter::FAST);
    Make(perPixel, KaTransformPainter::PER_PIXEL);
    Make(lighter);
  }

  void List() {
    Add(inner.get(), bend.get());
    Add(inner.get(), identity.get());
    Add(transforms.get(), bubble.get());
    Add(transforms.get(), turn.get());
    Add(transforms.get(), inner.get());
    Add(transforms.get(), water.get());
    Add(transforms.get(), droplet.get());
    Add(lights.get(), bulb.get());
    Add(lights.get(), bulbCopy.get());
    if (tracker) {
      if (transforms) Answering("Track", [&] { tracker->Track(*transforms); });
      if (rotation) Answering("Track", [&] { tracker->Track(*rotation); });
      if (lights) Answering("Track", [&] { tracker->Track(*lights); });
      if (bendCopy) Answering("Track", [&] { tracker->Track(*bendCopy); });
    }
  }

  // A list short of memory for its regions is empty and says so; so is its
  // Uncovered, made when first read.
  template <class List>
  void Regions(List* list) {
    if (!list) return;
    Answering("UpdateRegions", [&] { list->UpdateRegions(); });
    Answering("Uncovered", [&] { (void)list->Uncovered.GetCount(); });
    if (!list->IsComplete()) {
      EXPECT_TRUE(list->Covered.IsEmpty() || list->Uncovered.Lost());
      EXPECT_TRUE(list->Uncovered.IsEmpty());
    }
  }

  void Paint(const KaSurface& source, KaSurface& target) {
    Regions(transforms.get());
    Regions(lights.get());
    const KaRectSet* dirty = nullptr;
    if (tracker) Answering("TakeDirty", [&] { dirty = &tracker->TakeDirty(); });
    for (KaTransformPainter* painter : {fast.get(), perPixel.get()}) {
      if (!painter) continue;
      for (KaTransform* t :
           std::initializer_list<KaTransform*>{transforms.get(), rotation.get(), bendCopy.get(), late.get()}) {
        if (!t) continue;
        Answering("Paint", [&] { (void)painter->Paint(*t, source, target); });
        if (dirty) Answering("Paint", [&] { (void)painter->Paint(*t, source, target, *dirty); });
      }
    }
    if (lighter) {
      if (lights) Answering("Paint", [&] { (void)lighter->Paint(*lights, target); });
      if (bulb) Answering("Paint", [&] { (void)lighter->Paint(*bulb, target, CRect(15, 25, 22, 40)); });
    }
  }

  void Change() {
    if (bubble) bubble->MoveBy(3, 1, false);
    if (transforms) transforms->MoveBy(1, 0, true);
    if (water) water->ShiftPhase();
    if (droplet) droplet->IncrementPhase();
    if (turn) turn->ReCalculate(60);
    if (rotation) rotation->Rotate(10);
    if (lights) lights->MoveBy(0, -2, false);
    if (transforms && turn) Answering("Remove", [&] { transforms->Remove(turn.get()); });
    // An effect the painters and the tracker know dies; another takes its
    // place (perhaps at its address).
    bendCopy.reset();
    Make(late, CRect(38, 14, 47, 25), 0.7f);
    if (tracker && late) Answering("Track", [&] { tracker->Track(*late); });
  }

  // Effects and lists first, or the painters and the tracker first.
  void Destroy(bool effectsFirst) {
    auto effects = [&] {
      bubble.reset();
      inner.reset();  // a list going before its members
      identity.reset();
      bulb.reset();
      transforms.reset();
      turn.reset();
      rotation.reset();
      bend.reset();
      bendCopy.reset();
      late.reset();
      water.reset();
      droplet.reset();
      bulbCopy.reset();
      lights.reset();
    };
    auto users = [&] {
      tracker.reset();
      fast.reset();
      perPixel.reset();
      lighter.reset();
    };
    if (effectsFirst) {
      effects();
      users();
    } else {
      users();
      effects();
    }
  }
};

class EveryAllocation : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Allocate(48, 40, KaSurface::RGB_32));
    ASSERT_TRUE(target_.Allocate(48, 40, KaSurface::RGB_32));
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 48; ++x) source_.SetColor(x, y, DWORD(x * 5) | DWORD(y * 6) << 8 | 0x400000);
    }
  }

  // Runs the scene with allocation failAt failing (0: none); answers whether
  // that allocation was reached, and the allocations counted.
  bool Run(long failAt, bool persistent, long* counted = nullptr) {
    std::vector<std::string> escaped;
    escaped.reserve(64);  // before arming: the record must not fail
    const long liveBefore = g_countdown.live;
    bool reached = false;
    {
      Scene scene(escaped);
      Failing failing(failAt, persistent);
      scene.Build();
      scene.List();
      scene.Paint(source_, target_);
      scene.Change();
      scene.Paint(source_, target_);
      scene.Paint(source_, target_);
      scene.Destroy(GetParam());
      failing.Disarm();
      reached = failing.Reached();
      if (counted) *counted = g_countdown.counted;
    }
    EXPECT_EQ(g_countdown.live, liveBefore) << "blocks left alive";
    for (const std::string& what : escaped) ADD_FAILURE() << what << " threw";
    return reached;
  }

  KaSurface source_, target_;
};

// The scene once to count, then with each allocation failing alone, and with
// every allocation from it on failing (what recovery code allocates fails
// too).
TEST_P(EveryAllocation, OfASceneFailsCleanly) {
  Run(0, false);  // first uses of process-wide state out of the way
  long total = 0;
  Run(0, false, &total);
  ASSERT_GT(total, 100);
  RecordProperty("allocations", static_cast<int>(total));
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    EXPECT_TRUE(Run(n, false));
    EXPECT_TRUE(Run(n, true));
    if (HasFailure()) break;  // the first failing allocation tells enough
  }
}

INSTANTIATE_TEST_SUITE_P(DestructionOrders, EveryAllocation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "EffectsFirst" : "PaintersFirst");
                         });

}  // namespace
