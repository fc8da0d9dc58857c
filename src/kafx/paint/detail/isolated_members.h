#pragma once

// Which members of a list stand alone: their pixels are theirs only, so a
// painter may paint them through the member's own route.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kafx/framework/op_list.h"

namespace kafx::detail {

// isolated[i] = whether member i's Area meets no other member's Area (its
// pixels then belong to it alone). A sweep along x over the Areas sorted by
// their left edge: n log n, plus the pairs that really share columns. With
// groups, groups[i] also names the group of members whose Areas meet, one
// after another, member i's: the smallest index among them.
template <class T>
void FindIsolated(const PIXEL_OP_LIST<T>& list, std::vector<std::uint32_t>& order, std::vector<char>& isolated,
                  std::vector<std::uint32_t>* groups = nullptr) {
  const std::uint32_t n = list.Count;
  order.resize(n);
  isolated.assign(n, 1);
  if (groups) groups->resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    order[i] = i;
    if (groups) (*groups)[i] = i;
  }
  // Union by the smaller index, halving the paths as they are walked.
  auto find = [groups](std::uint32_t i) {
    std::vector<std::uint32_t>& g = *groups;
    while (g[i] != i) i = g[i] = g[g[i]];
    return i;
  };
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
      if (groups) {
        const std::uint32_t x = find(order[k]), y = find(order[m]);
        if (x != y) (*groups)[std::max(x, y)] = std::min(x, y);
      }
    }
  }
  if (groups) {
    for (std::uint32_t i = 0; i < n; ++i) (*groups)[i] = find(i);
  }
}

}  // namespace kafx::detail
