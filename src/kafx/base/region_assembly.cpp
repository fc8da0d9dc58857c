#include "kafx/base/region_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace kafx {

namespace {

bool Meet(const KaRect& a, const KaRect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

void KaRegionAssembly::Add(const KaRect& r) {
  // An empty rectangle overlaps nothing and subtracts nothing.
  if (r.IsRectEmpty() || failed_) return;
  // Rectangles are counted in 32 bits: past that, as out of memory.
  if (rects_.size() >= std::size_t(INT32_MAX) - 1) {
    failed_ = true;
    return;
  }
  try {
    rects_.push_back(r);
  } catch (...) {
    failed_ = true;
  }
}

KaRegionAssembly::Cells KaRegionAssembly::CellsOf(const KaRect& r) const {
  const auto column = [this](std::int64_t x) {
    return x < left_ ? 0 : std::min(columns_ - 1, (x - left_) >> widthShift_);
  };
  const auto row = [this](std::int64_t y) { return y < top_ ? 0 : std::min(rows_ - 1, (y - top_) >> heightShift_); };
  // Clamped, so rectangles beyond the grid land in its edge cells: two that
  // meet still share a cell.
  return Cells{column(r.left), row(r.top), column(std::int64_t(r.right) - 1), row(std::int64_t(r.bottom) - 1)};
}

// Insert, MeetsEarlier, Subtract and Split throw std::bad_alloc when their
// vectors cannot grow; Prepare and Fill catch it.
void KaRegionAssembly::Insert(std::vector<std::int32_t>& heads, std::vector<Entry>& entries, const Cells& cells,
                              std::int32_t item) const {
  for (std::int64_t y = cells.y0; y <= cells.y1; ++y) {
    for (std::int64_t x = cells.x0; x <= cells.x1; ++x) {
      std::int32_t& head = heads[std::size_t(y * columns_ + x)];
      // Entries are counted in 32 bits: past that, as out of memory.
      if (entries.size() >= std::size_t(INT32_MAX)) throw std::bad_alloc();
      entries.push_back(Entry{item, head});
      head = std::int32_t(entries.size() - 1);
    }
  }
}

void KaRegionAssembly::Grid() {
  std::int64_t left = rects_[0].left, top = rects_[0].top, right = rects_[0].right, bottom = rects_[0].bottom;
  for (const KaRect& r : rects_) {
    left = std::min<std::int64_t>(left, r.left);
    top = std::min<std::int64_t>(top, r.top);
    right = std::max<std::int64_t>(right, r.right);
    bottom = std::max<std::int64_t>(bottom, r.bottom);
  }
  // About one cell per two rectangles, twice as wide as the bounding box's
  // shape would make them (the uncovered region's bands are wide): a
  // rectangle then shares its cells with a few others on average. Measured
  // over 400 squares of 32 scattered on 1280 x 720: 0.20 ms against 0.26
  // for one square cell per rectangle. Cell sides are powers of two, so a
  // cell is found by shifts.
  const std::int64_t width = right - left, height = bottom - top, n = std::int64_t(rects_.size());
  const std::int64_t cells = (n + 1) / 2;
  const double shape = std::sqrt(double(cells) * double(width) / double(height)) / 2;
  const std::int64_t columns = std::clamp<std::int64_t>(std::llround(shape), 1, std::min(cells, width));
  const std::int64_t rows = std::clamp<std::int64_t>((cells + columns - 1) / columns, 1, height);
  const auto shiftFor = [](std::int64_t side) {
    int shift = 0;
    while ((std::int64_t(1) << shift) < side) ++shift;
    return shift;
  };
  left_ = left;
  top_ = top;
  widthShift_ = shiftFor((width + columns - 1) / columns);
  heightShift_ = shiftFor((height + rows - 1) / rows);
  columns_ = ((width - 1) >> widthShift_) + 1;
  rows_ = ((height - 1) >> heightShift_) + 1;
  rectHeads_.assign(std::size_t(columns_ * rows_), -1);
  rectEntries_.clear();
}

bool KaRegionAssembly::MeetsEarlier(const KaRect& r, const Cells& cells) const {
  for (std::int64_t y = cells.y0; y <= cells.y1; ++y) {
    for (std::int64_t x = cells.x0; x <= cells.x1; ++x) {
      for (std::int32_t e = rectHeads_[std::size_t(y * columns_ + x)]; e >= 0; e = rectEntries_[std::size_t(e)].next) {
        if (Meet(rects_[std::size_t(rectEntries_[std::size_t(e)].item)], r)) return true;
      }
    }
  }
  return false;
}

void KaRegionAssembly::Split(std::int32_t piece, const KaRect& r) const {
  const KaRect rect = pieces_[std::size_t(piece)].rect;
  // KaRect::Subtract's pieces, in its order: top band, bottom band, left
  // part, right part.
  const int overlapLeft = std::max(rect.left, r.left), overlapTop = std::max(rect.top, r.top);
  const int overlapRight = std::min(rect.right, r.right), overlapBottom = std::min(rect.bottom, r.bottom);
  KaRect parts[4];
  int n = 0;
  if (overlapTop > rect.top) parts[n++] = KaRect(rect.left, rect.top, rect.right, overlapTop);
  if (overlapBottom < rect.bottom) parts[n++] = KaRect(rect.left, overlapBottom, rect.right, rect.bottom);
  if (overlapLeft > rect.left) parts[n++] = KaRect(rect.left, overlapTop, overlapLeft, overlapBottom);
  if (overlapRight < rect.right) parts[n++] = KaRect(overlapRight, overlapTop, rect.right, overlapBottom);
  if (pieces_.size() >= std::size_t(INT32_MAX) - 4) throw std::bad_alloc();
  const std::int32_t first = std::int32_t(pieces_.size());
  pieces_[std::size_t(piece)].firstChild = first;
  pieces_[std::size_t(piece)].children = n;
  wholeCount_ += n - 1;
  for (int k = 0; k < n; ++k) {
    pieces_.push_back(Piece{parts[k], -1, -1, 0});
    Insert(pieceHeads_, pieceEntries_, CellsOf(parts[k]), first + k);
    whole_.push_back(first + k);
  }
}

void KaRegionAssembly::Subtract(const KaRect& r, std::uint32_t stamp, const Cells& cells) const {
  found_.clear();
  const std::int64_t spanned = (cells.x1 - cells.x0 + 1) * (cells.y1 - cells.y0 + 1);
  if (spanned > std::int64_t(whole_.size())) {
    // Fewer pieces than cells to visit (large rectangles over a region
    // already mostly covered): test the whole pieces themselves.
    std::size_t kept = 0;
    for (std::int32_t p : whole_) {
      if (pieces_[std::size_t(p)].children >= 0) continue;
      whole_[kept++] = p;
      if (Meet(pieces_[std::size_t(p)].rect, r)) found_.push_back(p);
    }
    whole_.resize(kept);
  } else {
    for (std::int64_t y = cells.y0; y <= cells.y1; ++y) {
      for (std::int64_t x = cells.x0; x <= cells.x1; ++x) {
        std::int32_t* link = &pieceHeads_[std::size_t(y * columns_ + x)];
        while (*link >= 0) {
          Entry& entry = pieceEntries_[std::size_t(*link)];
          Piece& piece = pieces_[std::size_t(entry.item)];
          // Pieces split since they were bucketed leave the bucket here.
          if (piece.children >= 0) {
            *link = entry.next;
            continue;
          }
          if (piece.seen != stamp) {
            piece.seen = stamp;
            if (Meet(piece.rect, r)) found_.push_back(entry.item);
          }
          link = &entry.next;
        }
      }
    }
  }
  for (std::int32_t p : found_) Split(p, r);
  // The list of whole pieces keeps split ones until a scan drops them.
  if (std::int64_t(whole_.size()) > 2 * wholeCount_ + 64) {
    std::size_t kept = 0;
    for (std::int32_t p : whole_) {
      if (pieces_[std::size_t(p)].children < 0) whole_[kept++] = p;
    }
    whole_.resize(kept);
  }
}

bool KaRegionAssembly::Prepare(const KaRect& area) {
  area_ = area;
  overlapped_ = false;
  if (failed_) return false;
  if (rects_.empty()) return true;
  try {
    Grid();
    for (std::size_t i = 0; i < rects_.size(); ++i) {
      const KaRect& r = rects_[i];
      const Cells cells = CellsOf(r);
      // While none overlaps, the rectangles so far are bucketed to be met.
      if (MeetsEarlier(r, cells)) {
        overlapped_ = true;
        break;
      }
      Insert(rectHeads_, rectEntries_, cells, std::int32_t(i));
    }
  } catch (...) {
    failed_ = true;
    overlapped_ = false;
    return false;
  }
  return true;
}

void KaRegionAssembly::Assemble(const KaRect& area, KaRegion& uncovered) {
  uncovered.RemoveAll();
  if (!Prepare(area) || !Fill(uncovered)) uncovered.Lose();
}

bool KaRegionAssembly::Fill(LIST<KaRect>& list) const {
  if (failed_) return false;
  try {
    Pieces(list);
  } catch (...) {
    return false;
  }
  return true;
}

void KaRegionAssembly::Pieces(LIST<KaRect>& list) const {
  const KaRect& area = area_;
  pieces_.clear();
  whole_.clear();
  wholeCount_ = 0;
  if (rects_.empty()) {
    if (!area.IsRectEmpty() && !Append(list, area)) throw std::bad_alloc();
    return;
  }
  // The grid Prepare laid out (it depends on the rectangles alone).
  pieceHeads_.assign(std::size_t(columns_ * rows_), -1);
  pieceEntries_.clear();
  if (!area.IsRectEmpty()) {
    pieces_.push_back(Piece{area, -1, -1, 0});
    Insert(pieceHeads_, pieceEntries_, CellsOf(area), 0);
    whole_.push_back(0);
    wholeCount_ = 1;
  }
  for (std::size_t i = 0; i < rects_.size() && wholeCount_ > 0; ++i) {
    Subtract(rects_[i], std::uint32_t(i + 1), CellsOf(rects_[i]));
  }
  // The region in order: the tree's whole pieces, depth first, each split
  // piece's parts in their order.
  if (pieces_.empty()) return;
  stack_.assign(1, 0);
  while (!stack_.empty()) {
    const Piece& piece = pieces_[std::size_t(stack_.back())];
    stack_.pop_back();
    if (piece.children < 0) {
      if (!Append(list, piece.rect)) throw std::bad_alloc();
      continue;
    }
    for (std::int32_t k = piece.children - 1; k >= 0; --k) stack_.push_back(piece.firstChild + k);
  }
}

}  // namespace kafx
