#pragma once

// LIST<T>: the ordered list kafx hands out for colours (LIST<DWORD>) and
// regions (LIST<KaRect>). Append at the tail, take from either end, iterate
// from the head.
//
// Items live in one array (the first few inside the list itself, so a
// one-rectangle region never allocates) that keeps its room when emptied:
// a list refilled every frame allocates only when it outgrows itself.
//
// Nothing here throws. A list that cannot get memory for an item is never
// left partial: it empties itself and is lost (Lost() answers true), takes
// no items until RemoveAll or an assignment, and copies of it are lost too.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "kafx/platform/export.h"

namespace kafx {

template <class T>
class LIST;

// Computes the items of a list when they are first read (LIST::Defer): the
// uncovered region of a list of effects, which painters never read, is
// assembled only if somebody does.
template <class T>
class LIST_SOURCE {
 public:
  // Appends the items through Append; false when memory ran out (the list is
  // then lost).
  virtual bool Fill(LIST<T>& list) const = 0;

 protected:
  ~LIST_SOURCE() = default;
  static bool Append(LIST<T>& list, const T& item) { return list.Append(item); }
};

template <class T>
class LIST {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "items are moved as bytes");

 public:
  using const_iterator = const T*;
  using iterator = T*;

  LIST() noexcept {}  // NOLINT: user-provided, so a const LIST may be default-made
  LIST(const LIST& other) { CopyFrom(other); }
  LIST(LIST&& other) noexcept { Take(other); }
  ~LIST() { Release(); }

  // Assignment to itself does nothing; otherwise the list is emptied and
  // every element of the source appended in order.
  LIST& operator=(const LIST& other) {
    if (this == &other) return *this;
    RemoveAll();
    CopyFrom(other);
    return *this;
  }
  LIST& operator=(LIST&& other) noexcept {
    if (this == &other) return *this;
    Cancel();
    Release();
    Take(other);
    return *this;
  }

  // False, and the list lost, when memory for the item cannot be had; false
  // as well on a list already lost.
  bool AddTail(const T& item) {
    Ready();
    return Append(item);
  }

  // On an empty list the removals and GetHead/GetTail answer a
  // value-initialised T (0, a null pointer, the empty rectangle) and change
  // nothing, instead of reading outside the list.
  T RemoveHead() {
    Ready();
    if (count_ == 0) return T();
    const T item = data_[head_];
    ++head_;
    if (--count_ == 0) head_ = 0;
    return item;
  }
  T RemoveTail() {
    Ready();
    if (count_ == 0) return T();
    const T item = data_[head_ + count_ - 1];
    if (--count_ == 0) head_ = 0;
    return item;
  }
  // Empties the list, keeping its room, and clears Lost.
  void RemoveAll() {
    Cancel();
    head_ = 0;
    count_ = 0;
    lost_ = false;
  }

  const T& GetHead() const { Ready(); return count_ ? data_[head_] : Nothing(); }
  const T& GetTail() const { Ready(); return count_ ? data_[head_ + count_ - 1] : Nothing(); }

  int GetCount() const { Ready(); return static_cast<int>(count_); }
  bool IsEmpty() const { Ready(); return count_ == 0; }

  // True when items were lost for want of memory since the list was last
  // emptied or assigned: the list is then empty.
  bool Lost() const { Ready(); return lost_; }
  // Empties the list and marks it lost (an owner whose own bookkeeping ran
  // out of memory says so through its list).
  void Lose() {
    Cancel();
    Drop();
  }

  const_iterator begin() const { Ready(); return data_ + head_; }
  const_iterator end() const { Ready(); return data_ + head_ + count_; }
  iterator begin() { Ready(); return data_ + head_; }
  iterator end() { Ready(); return data_ + head_ + count_; }

  // Empties the list and lets source fill it when it is first read, on
  // whichever thread reads it first (readers on other threads wait). source
  // must outlive the deferral: RemoveAll, an assignment or destroying the
  // list ends it.
  void Defer(const LIST_SOURCE<T>* source) {
    RemoveAll();
    if (!source) return;
    source_ = source;
    pending_.store(true, std::memory_order_release);
  }

 private:
  friend class LIST_SOURCE<T>;
  static constexpr std::uint32_t kInline = sizeof(T) <= 16 ? 4 : 1;

  static const T& Nothing() {
    static const T nothing{};
    return nothing;
  }

  T* Inline() { return reinterpret_cast<T*>(inline_); }
  bool OnHeap() const { return data_ != reinterpret_cast<const T*>(inline_); }

  // Fills a deferred list before it is read or changed.
  void Ready() const {
    if (pending_.load(std::memory_order_acquire)) const_cast<LIST*>(this)->Fill();
  }
  [[gnu::noinline]] void Fill() {
    while (filling_.exchange(true, std::memory_order_acquire)) {
    }
    if (pending_.load(std::memory_order_relaxed)) {
      if (!source_->Fill(*this)) Drop();
      source_ = nullptr;
      pending_.store(false, std::memory_order_release);
    }
    filling_.store(false, std::memory_order_release);
  }
  // Ends a deferral that was never read.
  void Cancel() {
    if (!pending_.load(std::memory_order_relaxed)) return;
    source_ = nullptr;
    pending_.store(false, std::memory_order_release);
  }

  // Empties the list and marks it lost; a deferral is left as it is (the
  // fill calls this).
  void Drop() {
    head_ = 0;
    count_ = 0;
    lost_ = true;
  }

  bool Append(const T& item) {
    if (lost_) return false;
    // A copy first: item may be one of this list's own, which Room moves.
    const T copy = item;
    if (head_ + count_ == capacity_ && !Room()) {
      Drop();
      return false;
    }
    data_[head_ + count_] = copy;
    ++count_;
    return true;
  }

  // Makes room for one more item at the tail: slides the items to the front
  // when the head has room, else doubles the array.
  bool Room() {
    if (head_ > 0) {
      std::memmove(static_cast<void*>(data_), data_ + head_, std::size_t(count_) * sizeof(T));
      head_ = 0;
      return true;
    }
    // Counts are read as int (GetCount): no more items than that.
    if (capacity_ > std::uint32_t(INT32_MAX) / 2) return false;
    const std::uint32_t grown = capacity_ * 2;
    T* bigger = static_cast<T*>(::operator new(std::size_t(grown) * sizeof(T), std::nothrow));
    if (!bigger) return false;
    std::memcpy(static_cast<void*>(bigger), data_, std::size_t(count_) * sizeof(T));
    if (OnHeap()) ::operator delete(data_);
    data_ = bigger;
    capacity_ = grown;
    return true;
  }

  void CopyFrom(const LIST& other) {
    other.Ready();
    if (other.lost_) {
      lost_ = true;
      return;
    }
    for (std::uint32_t i = 0; i < other.count_; ++i) {
      if (!Append(other.data_[other.head_ + i])) return;
    }
  }

  // Takes other's items (other is left empty, not lost).
  void Take(LIST& other) {
    other.Ready();
    lost_ = other.lost_;
    count_ = other.count_;
    if (other.OnHeap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      head_ = other.head_;
      other.data_ = other.Inline();
      other.capacity_ = kInline;
    } else {
      std::memcpy(static_cast<void*>(Inline()), other.data_ + other.head_, std::size_t(count_) * sizeof(T));
      head_ = 0;
    }
    other.head_ = 0;
    other.count_ = 0;
    other.lost_ = false;
  }

  void Release() {
    if (OnHeap()) ::operator delete(data_);
    data_ = Inline();
    capacity_ = kInline;
  }

  alignas(T) unsigned char inline_[kInline * sizeof(T)];
  T* data_ = Inline();
  std::uint32_t capacity_ = kInline;
  std::uint32_t head_ = 0;   // index of the first item
  std::uint32_t count_ = 0;
  bool lost_ = false;
  std::atomic<bool> pending_{false};  // Defer'd and not yet filled
  mutable std::atomic<bool> filling_{false};
  const LIST_SOURCE<T>* source_ = nullptr;
};

}  // namespace kafx
