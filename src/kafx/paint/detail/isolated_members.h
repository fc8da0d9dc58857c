#pragma once

// Which members of a list stand alone: their pixels are theirs only, so a
// painter may paint them through the member's own route.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "kafx/framework/op_list.h"

namespace kafx::detail {

// What FindIsolated keeps from one call to the next: the members sorted by
// the left edge of their Area (as keys: left edge above, index below) and
// their Areas in that order.
struct IsolationScratch {
  std::vector<std::uint64_t> keys;
  std::vector<CRect> sorted;
  std::vector<char> met;  // beside sorted: meets another
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // places in sorted
};

// Sorts keys, which are usually in the order of the last paint's sorted
// members: moving members swap places with a few neighbours a frame, so an
// insertion sort finishes in a pass; one that has moved too far hands the
// rest to std::sort.
inline void SortNearlySorted(std::vector<std::uint64_t>& keys) {
  const std::size_t n = keys.size();
  std::size_t budget = 8 * n + 64;  // element moves allowed before giving up
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint64_t key = keys[i];
    std::size_t j = i;
    while (j > 0 && keys[j - 1] > key) {
      keys[j] = keys[j - 1];
      --j;
    }
    keys[j] = key;
    if (i - j > budget) {
      std::sort(keys.begin(), keys.end());
      return;
    }
    budget -= i - j;
  }
}

// isolated[i] = whether member i's Area meets no other member's Area (its
// pixels then belong to it alone). A sweep along x over the Areas sorted by
// their left edge: n log n at worst (about n for members that moved a little
// since the last call with the same scratch), plus the pairs that really
// share columns. With meets, each pair of members whose Areas meet is
// appended as (earlier index, later index), each pair once.
template <class T>
void FindIsolated(const PIXEL_OP_LIST<T>& list, IsolationScratch& scratch, std::vector<char>& isolated,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>* meets = nullptr) {
  const std::uint32_t n = list.Count;
  isolated.assign(n, 1);
  PIXEL_OP<T>* const* members = list.Members;
  std::vector<std::uint64_t>& keys = scratch.keys;
  // The last call's order, when it was of as many members, is the start.
  if (keys.size() != n) {
    keys.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) keys[i] = i;
  }
  for (std::uint64_t& key : keys) {
    const std::uint32_t i = std::uint32_t(key);
    const KaRect& a = members[i]->Area;
    // Empty Areas last: they meet nothing.
    const std::uint32_t left = a.IsRectEmpty() ? UINT32_MAX : std::uint32_t(a.left) ^ 0x80000000u;
    key = std::uint64_t(left) << 32 | i;
  }
  SortNearlySorted(keys);
  std::vector<CRect>& sorted = scratch.sorted;
  std::vector<char>& met = scratch.met;
  sorted.resize(n);
  met.assign(n, 0);
  std::uint32_t live = n;  // members with an Area that is not empty
  for (std::uint32_t k = 0; k < n; ++k) {
    if (std::uint32_t(keys[k] >> 32) == UINT32_MAX) {
      live = k;
      break;
    }
    sorted[k] = members[std::uint32_t(keys[k])]->Area;
  }
  // Whether two Areas that share columns share rows too is a coin toss to
  // the branch predictor: taken without branches, and each pair written to
  // its slot and kept or not by the answer.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs = scratch.pairs;
  std::size_t found = 0;
  for (std::uint32_t k = 0; k < live; ++k) {
    const CRect a = sorted[k];
    if (pairs.size() < found + (live - k)) pairs.resize(std::max(pairs.size() * 2, found + (live - k)));
    char any = 0;
    for (std::uint32_t m = k + 1; m < live && sorted[m].left < a.right; ++m) {
      const CRect& b = sorted[m];
      const char meet = char((b.top < a.bottom) & (a.top < b.bottom));
      met[m] |= meet;
      any |= meet;
      pairs[found] = {k, m};
      found += std::size_t(meet);
    }
    met[k] |= any;
  }
  for (std::uint32_t k = 0; k < live; ++k) isolated[std::uint32_t(keys[k])] = !met[k];
  if (!meets) return;
  meets->resize(found);
  for (std::size_t p = 0; p < found; ++p) {
    const std::uint32_t i = std::uint32_t(keys[pairs[p].first]), j = std::uint32_t(keys[pairs[p].second]);
    (*meets)[p] = {std::min(i, j), std::max(i, j)};
  }
}

// The same answer for a caller that keeps only an order between calls: the
// sweep over the members sorted afresh, each pair of Areas read through its
// member.
template <class T>
void FindIsolated(const PIXEL_OP_LIST<T>& list, std::vector<std::uint32_t>& order, std::vector<char>& isolated) {
  const std::uint32_t n = list.Count;
  order.resize(n);
  isolated.assign(n, 1);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
  PIXEL_OP<T>* const* members = list.Members;
  std::sort(order.begin(), order.end(),
            [members](std::uint32_t a, std::uint32_t b) { return members[a]->Area.left < members[b]->Area.left; });
  for (std::uint32_t k = 0; k < n; ++k) {
    const KaRect& a = members[order[k]]->Area;
    if (a.IsRectEmpty()) continue;
    for (std::uint32_t m = k + 1; m < n; ++m) {
      const KaRect& b = members[order[m]]->Area;
      if (b.left >= a.right) break;
      if (b.IsRectEmpty() || b.top >= a.bottom || a.top >= b.bottom) continue;
      isolated[order[k]] = 0;
      isolated[order[m]] = 0;
    }
  }
}

}  // namespace kafx::detail
