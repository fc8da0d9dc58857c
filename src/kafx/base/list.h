#pragma once

// LIST<T>: the ordered list kafx hands out for colours (LIST<DWORD>) and
// regions (LIST<KaRect>). Append at the tail, take from either end, iterate
// from the head.

#include <cstddef>
#include <deque>

template <class T>
class LIST {
 public:
  using const_iterator = typename std::deque<T>::const_iterator;
  using iterator = typename std::deque<T>::iterator;

  LIST() = default;
  LIST(const LIST& other) : items_(other.items_) {}

  // Assignment to itself does nothing; otherwise the list is emptied and
  // every element of the source appended in order.
  LIST& operator=(const LIST& other) {
    if (this == &other) return *this;
    RemoveAll();
    for (const T& item : other.items_) AddTail(item);
    return *this;
  }

  void AddTail(const T& item) { items_.push_back(item); }

  // On an empty list the removals and GetHead/GetTail answer a
  // value-initialised T (0, a null pointer, the empty rectangle) and change
  // nothing, instead of reading outside the list.
  T RemoveHead() {
    if (items_.empty()) return T();
    T item = items_.front();
    items_.pop_front();
    return item;
  }
  T RemoveTail() {
    if (items_.empty()) return T();
    T item = items_.back();
    items_.pop_back();
    return item;
  }
  void RemoveAll() { items_.clear(); }

  const T& GetHead() const { return items_.empty() ? Nothing() : items_.front(); }
  const T& GetTail() const { return items_.empty() ? Nothing() : items_.back(); }

  int GetCount() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }

 private:
  static const T& Nothing() {
    static const T nothing{};
    return nothing;
  }

  std::deque<T> items_;
};
