#pragma once

// The member grid: which members of an overlapping list meet each cell of a
// grid over its Area, so that the members holding a point are found among a
// few.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kafx/framework/op_list.h"

namespace kafx::detail {

// Buckets over a list's Area, each listing, in list order, the members whose
// Area meets it: the members holding a point are found among the few of its
// bucket instead of all. Square cells of a power of two about a member's
// size, at most 2^16 of them. Storage is kept from one list to the next.
struct MemberGrid {
  CRect bounds;
  int shift = 0, columns = 0;  // cells of 2^shift pixels square
  std::vector<std::uint32_t> start, items;

  // The bucket of p, a point inside bounds: items[start[c] .. start[c + 1]].
  std::size_t CellOf(const CPoint& p) const {
    return std::size_t(((std::int64_t(p.y) - bounds.top) >> shift) * columns +
                       ((std::int64_t(p.x) - bounds.left) >> shift));
  }

  template <class T>
  void Make(const PIXEL_OP_LIST<T>& list) {
    const KaRect& area = list.Area;
    bounds = area;
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      sum += std::min<std::int64_t>(list.Members[i]->Area.Width64(), list.Members[i]->Area.Height64());
    }
    const std::int64_t size = std::clamp<std::int64_t>(list.Count ? sum / std::int64_t(list.Count) : 64, 16, 1 << 20);
    shift = 4;
    while ((std::int64_t(1) << shift) < size) ++shift;
    auto columnsOf = [&](int s) { return (area.Width64() + (std::int64_t(1) << s) - 1) >> s; };
    auto rowsOf = [&](int s) { return (area.Height64() + (std::int64_t(1) << s) - 1) >> s; };
    while (columnsOf(shift) * rowsOf(shift) > (1 << 16)) ++shift;
    columns = int(std::max<std::int64_t>(1, columnsOf(shift)));
    const std::size_t cells = std::size_t(columns) * std::size_t(std::max<std::int64_t>(1, rowsOf(shift)));
    start.assign(cells + 1, 0);
    // Counted, then placed in list order.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        CRect a;
        if (!a.IntersectRect(list.Members[i]->Area, area)) continue;
        const std::int64_t c0 = (std::int64_t(a.left) - area.left) >> shift;
        const std::int64_t c1 = (std::int64_t(a.right) - 1 - area.left) >> shift;
        const std::int64_t r0 = (std::int64_t(a.top) - area.top) >> shift;
        const std::int64_t r1 = (std::int64_t(a.bottom) - 1 - area.top) >> shift;
        for (std::int64_t r = r0; r <= r1; ++r) {
          for (std::int64_t c = c0; c <= c1; ++c) {
            const std::size_t at = std::size_t(r * columns + c);
            if (pass == 0) {
              ++start[at + 1];
            } else {
              items[start[at]++] = i;
            }
          }
        }
      }
      if (pass == 0) {
        for (std::size_t k = 0; k < cells; ++k) start[k + 1] += start[k];
        items.resize(start[cells]);
      } else {
        // Placing moved every start to the next cell's: back by one cell.
        for (std::size_t k = cells; k > 0; --k) start[k] = start[k - 1];
        start[0] = 0;
      }
    }
  }
};

}  // namespace kafx::detail
