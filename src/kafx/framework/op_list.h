#pragma once

// PIXEL_OP_LIST<T>: an ordered list of pixel operations acting as one. Its
// Area is the bounding rectangle of its members, Covered the union of theirs
// (rectangles may overlap), Uncovered what the bounding rectangle holds beyond
// them; moving it moves every member, and a change announced by a member is
// announced by the list as its own. Lists nest.
//
// The list does not own its members. It listens to each of them, so a member
// that is destroyed first leaves the list by itself; a list destroyed first
// stops listening. Neither order leaves a dangling pointer.

#include <cstdint>
#include <new>

#include "kafx/base/region_assembly.h"
#include "kafx/framework/pixel_op.h"

namespace kafx {

template <class T>
struct KAFX_API PIXEL_OP_LIST : virtual PIXEL_OP<T> {
  // Number of members.
  std::uint32_t Count = 0;
  // Entries Members has room for; 20 at construction, grown as needed.
  int Capacity = kInitialCapacity;
  // At the last UpdateRegions no member rectangle overlapped an earlier one.
  bool Disjoint = false;
  // The members in list order (index 0 first).
  PIXEL_OP<T>** Members = nullptr;

  // The list's own Area starts as the empty rectangle (0, 0, 0, 0).
  PIXEL_OP_LIST() : PIXEL_OP<T>(CRect()) { Members = new (std::nothrow) PIXEL_OP<T>*[kInitialCapacity]; if (!Members) Capacity = 0; }
  PIXEL_OP_LIST(const PIXEL_OP_LIST&) = delete;
  PIXEL_OP_LIST& operator=(const PIXEL_OP_LIST&) = delete;
  ~PIXEL_OP_LIST() override {
    // Uncovered outlives assembly_, its source.
    this->Uncovered.RemoveAll();
    delete[] Members;
  }

  // Appends member, listens to it, sets AreaChanged and broadcasts code 0
  // (the list's output changed). Answers false (and changes nothing) for
  // null, for a member already held, for the list itself or a list that holds
  // it (directly or nested: a cycle would make UpdateRegions, MoveBy and
  // every event recurse without end), or when memory runs out (the member
  // array cannot grow, or the subscription cannot be recorded).
  bool Add(PIXEL_OP<T>* member) {
    if (!member || IndexOf(member) >= 0 || Reaches(member, this)) return false;
    if (Count == std::uint32_t(Capacity) && !Grow()) return false;
    // Listening first: a member held but not heard would stay in Members
    // after its death.
    if (!member->AddListener(this)) return false;
    Members[Count++] = member;
    this->AreaChanged = true;
    this->Broadcast(0);
    return true;
  }

  // Removes member, keeping the others' order, stops listening to it, sets
  // AreaChanged and broadcasts code 0. Answers false when the member is not
  // held.
  bool Remove(PIXEL_OP<T>* member) {
    if (!member) return false;
    const int index = IndexOf(member);
    if (index < 0) return false;
    member->RemoveListener(this);
    Erase(static_cast<std::uint32_t>(index));
    this->Broadcast(0);
    return true;
  }

  // Index of member in list order, or -1.
  int IndexOf(const PIXEL_OP<T>* member) const {
    for (std::uint32_t i = 0; i < Count; ++i) {
      if (Members[i] == member) return static_cast<int>(i);
    }
    return -1;
  }

  // A member announced a change: mark the regions stale and pass the code on.
  void OnEvent(KaEvent* sender, int code) override {
    (void)sender;
    this->AreaChanged = true;
    this->Broadcast(code);
  }

  // Recomputes the bounding Area (start values +-10000: the list handles
  // coordinates within that bound), Covered, Uncovered and Disjoint, after
  // bringing every member up to date. Does nothing unless AreaChanged. When
  // memory runs out, Covered and Uncovered are left empty and lost (see
  // IsComplete), Disjoint false and AreaChanged set, so that the next
  // UpdateRegions tries again. (A lost Uncovered can also come from its own
  // assembly, made when it is first read.)
  void UpdateRegions() override {
    if (!this->AreaChanged) return;
    KaRect& area = this->Area;
    // Ends a deferred fill of the last assembly before its storage is reused.
    this->Uncovered.RemoveAll();
    this->Covered.RemoveAll();
    if (Count == 0) {
      area = KaRect();
      this->AreaChanged = false;
      return;
    }
    area = KaRect(10000, 10000, -10000, -10000);
    for (std::uint32_t i = 0; i < Count; ++i) {
      PIXEL_OP<T>* member = Members[i];
      member->UpdateRegions();
      const KaRect& m = member->Area;
      if (m.left < area.left) area.left = m.left;
      if (m.top < area.top) area.top = m.top;
      if (m.right > area.right) area.right = m.right;
      if (m.bottom > area.bottom) area.bottom = m.bottom;
    }
    // Covered: every member's rectangles in list order. Disjoint: none meets
    // an earlier one, from buckets of nearby rectangles rather than every
    // pair. Uncovered: Area minus each of them in turn, assembled only when
    // somebody reads it (painters do not). With 400 moving members an update
    // cost 0.27 us a member with Uncovered assembled at once, 0.02 us with it
    // deferred; the first read of Uncovered pays the difference.
    assembly_.Begin();
    bool complete = true;
    for (std::uint32_t i = 0; i < Count && complete; ++i) {
      for (const KaRect& r : Members[i]->Covered) {
        assembly_.Add(r);
        if (!this->Covered.AddTail(r)) {
          complete = false;
          break;
        }
      }
    }
    if (complete && assembly_.Prepare(area)) {
      Disjoint = !assembly_.Overlapped();
      this->Uncovered.Defer(&assembly_);
    } else {
      Disjoint = false;
      this->Covered.Lose();
      this->Uncovered.Lose();
      return;
    }
    this->AreaChanged = false;
  }

 private:
  // UpdateRegions' buckets and pieces, kept so that a list that moves every
  // frame reuses their storage (400 members: 0.35 ms with fresh storage,
  // 0.25 kept). The source of Uncovered until the next UpdateRegions.
  KaRegionAssembly assembly_;

 public:
  // Arms or opens the latch of the list and then of every member.
  void SetMoveOnce(bool once) override {
    PIXEL_OP<T>::SetMoveOnce(once);
    for (std::uint32_t i = 0; i < Count; ++i) Members[i]->SetMoveOnce(once);
  }

  // Moves the list's Area (by the single-operation rule) and every member
  // (quietly, each with its own latch), then broadcasts code 0 once unless
  // quiet, even when no move took effect. An empty list only sets AreaChanged.
  void MoveBy(int dx, int dy, bool quiet) override {
    this->AreaChanged = true;
    if (Count == 0) return;
    PIXEL_OP<T>::MoveBy(dx, dy, true);
    for (std::uint32_t i = 0; i < Count; ++i) Members[i]->MoveBy(dx, dy, true);
    this->AreaChanged = true;
    if (!quiet) this->Broadcast(0);
  }

  // Answers through the first member that answers, but only while the regions
  // are up to date and no two members overlap; otherwise false with column
  // and origin untouched, and the painter uses the interface's Map.
  bool GetColumn(int x, int yBegin, int yEnd, const T*& column, CPoint& origin) const override {
    if (this->AreaChanged || !Disjoint) return false;
    for (std::uint32_t i = 0; i < Count; ++i) {
      if (Members[i]->GetColumn(x, yBegin, yEnd, column, origin)) return true;
    }
    return false;
  }

  // GetColumn's rule, asking the members' GetColumnSpan.
  bool GetColumnSpan(int x, int yBegin, int yEnd, const T*& column, CPoint& origin,
                     CSize& extent) const override {
    if (this->AreaChanged || !Disjoint) return false;
    for (std::uint32_t i = 0; i < Count; ++i) {
      if (Members[i]->GetColumnSpan(x, yBegin, yEnd, column, origin, extent)) return true;
    }
    return false;
  }

 protected:
  // Called after the member at index has left the list (removed, or
  // destroyed), so that interface lists can drop what they keep for it.
  virtual void MemberRemoved(std::uint32_t index) { (void)index; }

  // A member that dies leaves the list, which tells its own listeners: what
  // the member showed is gone from the list's output.
  void OnSenderDestroyed(KaEvent* sender) override {
    for (std::uint32_t i = 0; i < Count; ++i) {
      // Only addresses are compared: the member is already partly destroyed.
      if (static_cast<KaEvent*>(Members[i]) == sender) {
        Erase(i);
        this->Broadcast(0);
        return;
      }
    }
  }

 private:
  static constexpr int kInitialCapacity = 20;

  // True when target is op itself or a member of it, through nested lists.
  static bool Reaches(const PIXEL_OP<T>* op, const PIXEL_OP<T>* target) {
    if (op == target) return true;
    const auto* list = dynamic_cast<const PIXEL_OP_LIST*>(op);
    if (!list) return false;
    for (std::uint32_t i = 0; i < list->Count; ++i) {
      if (Reaches(list->Members[i], target)) return true;
    }
    return false;
  }

  bool Grow() {
    const std::int64_t wanted = Capacity > 0 ? std::int64_t(Capacity) * 2 : kInitialCapacity;
    if (wanted > INT32_MAX) return false;
    auto* grown = new (std::nothrow) PIXEL_OP<T>*[static_cast<std::size_t>(wanted)];
    if (!grown) return false;
    for (std::uint32_t i = 0; i < Count; ++i) grown[i] = Members[i];
    delete[] Members;
    Members = grown;
    Capacity = static_cast<int>(wanted);
    return true;
  }

  void Erase(std::uint32_t index) {
    for (std::uint32_t i = index + 1; i < Count; ++i) Members[i - 1] = Members[i];
    --Count;
    this->AreaChanged = true;
    MemberRemoved(index);
  }
};

}  // namespace kafx
