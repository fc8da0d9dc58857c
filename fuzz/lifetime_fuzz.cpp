// Object lifetimes: effects, lists, repaint trackers and painters created,
// copied, assigned, destroyed, listed and unlisted, moved, painted (through
// the painters and through a paint bracket of their own) in any order the
// input gives, and the survivors destroyed in an order it gives too. Run
// under ASan and UBSan: nothing may touch an object that is gone. A model of
// the memberships kept beside the scene checks every answer of Add and
// Remove, and after each step the lists' invariants: the members in order,
// each listened to, and, brought up to date, the bounding Area, Covered as
// the members' rectangles in order, Uncovered and Disjoint as defined.
//
// Input: one selector byte per operation, followed by its parameters.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "kafx/kafx.h"

namespace {

using kafx::fuzz::InputReader;

constexpr int kMaxItems = 16;
constexpr int kMaxOperations = 96;
constexpr int kSurfaceSide = 24;

enum Kind {
  IDENTITY,
  ROTATION,
  BUBBLE,
  BEND,
  DROPLET,
  BULB,
  TRANSFORM_LIST,
  LIGHT_LIST,
  TRACKER,
  TRANSFORM_PAINTER,
  LIGHT_PAINTER,
  KINDS
};

struct Item {
  int id = 0;
  Kind kind = IDENTITY;
  std::unique_ptr<KaEvent> object;  // effects, lists and trackers
  std::unique_ptr<KaTransformPainter> transformPainter;
  std::unique_ptr<KaLightingPainter> lightPainter;
  KaTransform* transform = nullptr;
  KaLightingEffect* light = nullptr;
  PIXEL_OP_LIST<CPoint>* transformList = nullptr;
  PIXEL_OP_LIST<int>* lightList = nullptr;
  KaRepaintTracker* tracker = nullptr;
  std::vector<int> members;  // model: ids in list order
  std::vector<int> tracked;  // model: ids a tracker tracks
};

CRect SmallArea(InputReader& in) {
  const int left = in.SignedByte() % 20, top = in.SignedByte() % 20;
  // Read in input order (a call's arguments are evaluated in an order of
  // the compiler's): the replay must build what the fuzzer built.
  const int width = in.Byte() % 9;
  return CRect(left, top, left + width, top + in.Byte() % 9);
}

class Lifetimes {
 public:
  Lifetimes() {
    source_.Allocate(kSurfaceSide, kSurfaceSide, KaSurface::RGB_32);
    target_.Allocate(kSurfaceSide, kSurfaceSide, KaSurface::RGB_32);
    for (int y = 0; y < kSurfaceSide; ++y) {
      for (int x = 0; x < kSurfaceSide; ++x) source_.SetColor(x, y, DWORD(x * 10) | DWORD(y * 10) << 8 | 0x300000);
    }
  }

  void Run(InputReader& in) {
    for (int op = 0; op < kMaxOperations && in.RestSize() > 0; ++op) {
      Step(in);
      CheckLists();
    }
    // The survivors, in an order of the input's.
    while (!items_.empty()) Destroy(in.Byte() % items_.size());
  }

 private:
  Item* Pick(InputReader& in) { return items_.empty() ? nullptr : items_[in.Byte() % items_.size()].get(); }
  Item* Find(int id) {
    for (auto& item : items_) {
      if (item->id == id) return item.get();
    }
    return nullptr;
  }

  std::unique_ptr<Item> Make(Kind kind, InputReader& in) {
    auto item = std::make_unique<Item>();
    item->kind = kind;
    const CRect area = kind <= DROPLET ? SmallArea(in) : CRect();
    switch (kind) {
      case IDENTITY: Adopt(*item, new KaIdentity(area)); break;
      case ROTATION: Adopt(*item, new KaRotation(area, in.SignedByte())); break;
      case BUBBLE: Adopt(*item, new KaBubble(area, 0.5f)); break;
      case BEND: Adopt(*item, new KaRightAngleBendX(area, KaRightAngleBend::ROTATION_AXIS(in.Byte() & 3))); break;
      case DROPLET: Adopt(*item, new KaDroplet(area)); break;
      case BULB: {
        const int x = in.SignedByte() % 20;
        const CPoint center(x, in.SignedByte() % 20);
        Adopt(*item, new KaLightBulb(center, in.Byte() % 6, 80, 0x00FFFFFF));
        break;
      }
      case TRANSFORM_LIST: Adopt(*item, new KaTransformList()); break;
      case LIGHT_LIST: Adopt(*item, new KaLightingEffectList()); break;
      case TRACKER: {
        auto* t = new KaRepaintTracker();
        item->object.reset(t);
        item->tracker = t;
        break;
      }
      case TRANSFORM_PAINTER: item->transformPainter = std::make_unique<KaTransformPainter>(); break;
      case LIGHT_PAINTER: item->lightPainter = std::make_unique<KaLightingPainter>(); break;
      case KINDS: break;
    }
    item->id = ++lastId_;
    return item;
  }

  template <class T>
  void Adopt(Item& item, T* t) {
    item.object.reset(t);
    if constexpr (std::is_base_of_v<KaTransform, T>) item.transform = t;
    if constexpr (std::is_base_of_v<KaLightingEffect, T>) item.light = t;
    if constexpr (std::is_base_of_v<PIXEL_OP_LIST<CPoint>, T>) item.transformList = t;
    if constexpr (std::is_base_of_v<PIXEL_OP_LIST<int>, T>) item.lightList = t;
  }

  // A copy of an effect that allows it: a new object, in no list, heard by
  // nobody.
  std::unique_ptr<Item> Copy(Item& from, InputReader& in) {
    auto item = std::make_unique<Item>();
    item->kind = from.kind;
    switch (from.kind) {
      case IDENTITY: Adopt(*item, new KaIdentity(*static_cast<KaIdentity*>(from.transform))); break;
      case ROTATION: Adopt(*item, new KaRotation(*static_cast<KaRotation*>(from.transform))); break;
      case BUBBLE: Adopt(*item, new KaBubble(*static_cast<KaBubble*>(from.transform))); break;
      case BEND:
        Adopt(*item, new KaRightAngleBendX(SmallArea(in), *static_cast<KaRightAngleBendX*>(from.transform)));
        break;
      case BULB: {
        const int x = in.SignedByte() % 20;
        const CPoint topLeft(x, in.SignedByte() % 20);
        Adopt(*item, new KaLightBulb(topLeft, *static_cast<KaLightBulb*>(from.light)));
        break;
      }
      default: return nullptr;
    }
    item->id = ++lastId_;
    KAFX_FUZZ_CHECK(item->object->ListenerCount() == 0);
    return item;
  }

  // Assignment between effects of one type: the target keeps its own
  // subscriptions (and so its place in lists and trackers).
  void Assign(Item& to, Item& from) {
    if (to.kind != from.kind || &to == &from || !to.object) return;
    const int listeners = to.object->ListenerCount();
    switch (to.kind) {
      case IDENTITY: *static_cast<KaIdentity*>(to.transform) = *static_cast<KaIdentity*>(from.transform); break;
      case ROTATION: *static_cast<KaRotation*>(to.transform) = *static_cast<KaRotation*>(from.transform); break;
      case BUBBLE: *static_cast<KaBubble*>(to.transform) = *static_cast<KaBubble*>(from.transform); break;
      case BULB: *static_cast<KaLightBulb*>(to.light) = *static_cast<KaLightBulb*>(from.light); break;
      default: return;
    }
    KAFX_FUZZ_CHECK(to.object->ListenerCount() == listeners);
  }

  // Whether, in the model, target is op itself or held by it through lists.
  bool Reaches(int op, int target) {
    if (op == target) return true;
    Item* item = Find(op);
    if (!item) return false;
    for (int m : item->members) {
      if (Reaches(m, target)) return true;
    }
    return false;
  }

  void Destroy(std::size_t index) {
    const int id = items_[index]->id;
    // Take it out of the vector first, so that the scene never holds it dead.
    std::unique_ptr<Item> gone = std::move(items_[index]);
    items_.erase(items_.begin() + std::ptrdiff_t(index));
    gone.reset();
    for (auto& item : items_) {
      item->members.erase(std::remove(item->members.begin(), item->members.end(), id), item->members.end());
      item->tracked.erase(std::remove(item->tracked.begin(), item->tracked.end(), id), item->tracked.end());
    }
  }

  void AddOrRemove(Item& list, Item& member, bool remove) {
    const bool held = std::find(list.members.begin(), list.members.end(), member.id) != list.members.end();
    bool answer = false;
    if (list.transformList && member.transform) {
      answer = remove ? list.transformList->Remove(member.transform) : list.transformList->Add(member.transform);
    } else if (list.lightList && member.light) {
      answer = remove ? list.lightList->Remove(member.light) : list.lightList->Add(member.light);
    } else {
      return;
    }
    if (remove) {
      KAFX_FUZZ_CHECK(answer == held);
      if (held) list.members.erase(std::find(list.members.begin(), list.members.end(), member.id));
    } else {
      // Refused when held already or when it would close a cycle.
      KAFX_FUZZ_CHECK(answer == (!held && !Reaches(member.id, list.id)));
      if (answer) list.members.push_back(member.id);
    }
  }

  // A custom painter's bracket: BeginPaint, every pixel of Area, EndPaint.
  static void Bracket(KaTransform& t) {
    if (t.AreaChanged) t.UpdateRegions();
    t.BeginPaint();
    CPoint s;
    for (int y = t.Area.top; y < t.Area.bottom && y < t.Area.top + 32; ++y) {
      for (int x = t.Area.left; x < t.Area.right && x < t.Area.left + 32; ++x) t.Map(x, y, s);
    }
    t.EndPaint();
  }
  static void Bracket(KaLightingEffect& l) {
    if (l.AreaChanged) l.UpdateRegions();
    l.BeginPaint();
    for (int y = l.Area.top; y < l.Area.bottom && y < l.Area.top + 32; ++y) {
      for (int x = l.Area.left; x < l.Area.right && x < l.Area.left + 32; ++x) {
        DWORD c = 0x00404040;
        l.Map(x, y, c);
      }
    }
    l.EndPaint();
  }

  void Step(InputReader& in) {
    const std::uint8_t what = in.Byte();
    switch (what % 12) {
      case 0:
      case 1:
        if (items_.size() < kMaxItems) items_.push_back(Make(Kind(in.Byte() % KINDS), in));
        break;
      case 2: {
        Item* from = Pick(in);
        if (from && items_.size() < kMaxItems) {
          if (auto copy = Copy(*from, in)) items_.push_back(std::move(copy));
        }
        break;
      }
      case 3: {
        Item* to = Pick(in);
        Item* from = Pick(in);
        if (to && from) Assign(*to, *from);
        break;
      }
      case 4:
        if (!items_.empty()) Destroy(in.Byte() % items_.size());
        break;
      case 5:
      case 6: {
        Item* list = Pick(in);
        Item* member = Pick(in);
        if (list && member) AddOrRemove(*list, *member, what % 12 == 6);
        break;
      }
      case 7: {
        Item* i = Pick(in);
        const int dx = in.SignedByte() % 5, dy = in.SignedByte() % 5;
        const bool quiet = in.Byte() & 1;
        if (i && i->transform) i->transform->MoveBy(dx, dy, quiet);
        if (i && i->light) i->light->MoveBy(dx, dy, quiet);
        if (i && (what & 0x80)) {
          if (auto* d = dynamic_cast<KaDroplet*>(i->transform)) d->IncrementPhase();
          if (auto* r = dynamic_cast<KaRotation*>(i->transform)) r->Rotate(dx * 7);
        }
        break;
      }
      case 8: {
        Item* i = Pick(in);
        // A list's Uncovered is assembled when first read: read it first,
        // perhaps long after its update, members moved or gone since.
        if (i && (what & 0x40)) {
          const KaRegion* uncovered = i->transform ? &i->transform->Uncovered : i->light ? &i->light->Uncovered : nullptr;
          if (uncovered) {
            for (const KaRect& r : *uncovered) KAFX_FUZZ_CHECK(!r.IsRectEmpty());
          }
        }
        if (i && i->transform) Bracket(*i->transform);
        if (i && i->light) Bracket(*i->light);
        break;
      }
      case 9: {  // a painter paints an effect
        Item* p = Pick(in);
        Item* e = Pick(in);
        if (!p || !e) break;
        if (p->transformPainter && e->transform) {
          KAFX_FUZZ_CHECK(p->transformPainter->Paint(*e->transform, source_, target_));
        }
        if (p->lightPainter && e->light) KAFX_FUZZ_CHECK(p->lightPainter->Paint(*e->light, target_));
        break;
      }
      case 10: {  // a tracker tracks or lets go
        Item* t = Pick(in);
        Item* e = Pick(in);
        if (!t || !t->tracker || !e) break;
        const bool held = std::find(t->tracked.begin(), t->tracked.end(), e->id) != t->tracked.end();
        if (in.Byte() & 1) {
          if (!e->object) break;
          KAFX_FUZZ_CHECK(t->tracker->Untrack(*e->object) == held);
          if (held) t->tracked.erase(std::find(t->tracked.begin(), t->tracked.end(), e->id));
        } else if (e->transform || e->light) {
          const bool answer = e->transform ? t->tracker->Track(*e->transform) : t->tracker->Track(*e->light);
          KAFX_FUZZ_CHECK(answer == !held);
          if (answer) t->tracked.push_back(e->id);
        }
        break;
      }
      default: {
        Item* t = Pick(in);
        if (t && t->tracker) {
          t->tracker->TakeDirty();
          KAFX_FUZZ_CHECK(!t->tracker->Overflowed());
        }
        break;
      }
    }
  }

  template <class T>
  void CheckList(Item& item, PIXEL_OP_LIST<T>& list) {
    KAFX_FUZZ_CHECK(list.Count == item.members.size());
    for (std::size_t i = 0; i < item.members.size(); ++i) {
      Item* m = Find(item.members[i]);
      KAFX_FUZZ_CHECK(m != nullptr);
      PIXEL_OP<T>* op = nullptr;
      if constexpr (std::is_same_v<T, CPoint>) op = m->transform;
      else op = m->light;
      KAFX_FUZZ_CHECK(list.Members[i] == op);
      KAFX_FUZZ_CHECK(op->HasListener(&list));
    }
    // Brought up to date from the members as they are now.
    list.MoveBy(0, 0, true);
    list.UpdateRegions();
    KAFX_FUZZ_CHECK(!list.AreaChanged);
    if (list.Count == 0) {
      KAFX_FUZZ_CHECK(list.Area == KaRect() && list.Covered.IsEmpty() && list.Uncovered.IsEmpty());
      return;
    }
    CRect area(10000, 10000, -10000, -10000);
    KaRegion covered;
    bool disjoint = true;
    std::int64_t coveredPixels = 0;
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      const PIXEL_OP<T>* m = list.Members[i];
      area.left = std::min(area.left, m->Area.left);
      area.top = std::min(area.top, m->Area.top);
      area.right = std::max(area.right, m->Area.right);
      area.bottom = std::max(area.bottom, m->Area.bottom);
      for (const KaRect& r : m->Covered) {
        if (covered.Intersects(r)) disjoint = false;
        covered.AddTail(r);
      }
    }
    KAFX_FUZZ_CHECK(list.Area == area);
    KAFX_FUZZ_CHECK(list.Disjoint == disjoint);
    auto c = list.Covered.begin();
    for (const KaRect& r : covered) {
      KAFX_FUZZ_CHECK(c != list.Covered.end() && *c == r);
      ++c;
    }
    KAFX_FUZZ_CHECK(c == list.Covered.end());
    // Uncovered: within the bounding Area, disjoint from Covered, and with
    // Covered (when the members do not overlap) filling the Area.
    std::int64_t uncoveredPixels = 0;
    for (const KaRect& u : list.Uncovered) {
      KAFX_FUZZ_CHECK(!u.IsRectEmpty());
      KAFX_FUZZ_CHECK(u.left >= area.left && u.top >= area.top && u.right <= area.right && u.bottom <= area.bottom);
      KAFX_FUZZ_CHECK(!covered.Intersects(u));
      uncoveredPixels += u.Width64() * u.Height64();
    }
    for (const KaRect& r : covered) coveredPixels += r.Width64() * r.Height64();
    if (disjoint && area.Width64() > 0 && area.Height64() > 0) {
      KAFX_FUZZ_CHECK(coveredPixels + uncoveredPixels == area.Width64() * area.Height64());
    }
  }

  void CheckLists() {
    for (auto& item : items_) {
      if (item->transformList) CheckList(*item, *item->transformList);
      if (item->lightList) CheckList(*item, *item->lightList);
      if (item->tracker) KAFX_FUZZ_CHECK(item->tracker->TrackedCount() == int(item->tracked.size()));
    }
  }

  KaSurface source_, target_;
  std::vector<std::unique_ptr<Item>> items_;
  int lastId_ = 0;
};

}  // namespace

bool FuzzLifetime(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  Lifetimes scene;
  scene.Run(in);
  return true;
}

KAFX_FUZZ_ENTRY(FuzzLifetime)
