#include "kafx/paint/transform_painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "kafx/base/detail/turn_block.h"
#include "kafx/framework/op_list.h"
#include "kafx/paint/detail/bracket.h"
#include "kafx/paint/detail/kept_tables.h"
#include "kafx/paint/detail/rotation_rows.h"
#include "kafx/paint/detail/shared_work.h"
#include "kafx/paint/detail/smooth_route.h"

using kafx::detail::KeptTables;
using kafx::detail::ListOffsetsKey;
using kafx::detail::OffsetsKey;
using kafx::detail::PaintBatch;

// What a painter keeps between paints: the tables and the scratch of the walk.
struct kafx::detail::TransformPainterKept {
  KeptTables tables;
  std::vector<std::uint32_t> order;
  // Per depth of nested lists: which members stand alone, and the pieces of
  // the others painted so far.
  std::vector<std::vector<char>> isolated;
  std::vector<KaRectSet> shared;
  // Per depth: the members that meet each cell of a grid over the list's
  // Area, in list order (items[start[c] .. start[c + 1]]).
  std::vector<kafx::detail::MemberGrid> grids;
  std::vector<std::uint32_t> said;  // what an overlapping list's table depends on
  KaRectSet pieces;  // of the per-pixel path
  kafx::detail::PaintBatch batch;  // the row work of a paint shared among threads
};

namespace {

// The pixel memory of one paint, with the bounds every read is checked against.
struct View {
  const BYTE* source;
  std::ptrdiff_t sourcePitch;
  int sourceWidth;
  int sourceHeight;
  BYTE* target;
  std::ptrdiff_t targetPitch;
};

template <int kBytes>
inline void CopyPixel(BYTE* to, const BYTE* from) {
  std::memcpy(to, from, kBytes);
}

// The per-pixel protocol step: the source Map names, if it names one on the
// source surface.
template <int kBytes>
inline void MapPixel(const KaTransform& transform, const View& view, int x, int y, BYTE* to) {
  CPoint s;
  if (!transform.Map(x, y, s)) return;
  if (unsigned(s.x) >= unsigned(view.sourceWidth) || unsigned(s.y) >= unsigned(view.sourceHeight)) return;
  CopyPixel<kBytes>(to, view.source + std::ptrdiff_t(s.y) * view.sourcePitch + std::ptrdiff_t(s.x) * kBytes);
}

template <int kBytes>
void MapPiece(const KaTransform& transform, const View& view, KaPaintStats& stats, const CRect& piece) {
  for (int y = piece.top; y < piece.bottom; ++y) {
    BYTE* to = view.target + std::ptrdiff_t(y) * view.targetPitch + std::ptrdiff_t(piece.left) * kBytes;
    for (int x = piece.left; x < piece.right; ++x, to += kBytes) MapPixel<kBytes>(transform, view, x, y, to);
  }
  stats.Mapped += piece.Width64() * piece.Height64();
}

// One column of a strip: its stored elements and the range of elements that
// are sources. An element e is used when lowX <= e.x < lowX + widthX and
// lowY <= e.y < lowY + heightY: the buffer's validity rule, the source
// surface's bounds and, inside a list, the member's own rectangle folded into
// one unsigned comparison per coordinate.
struct Column {
  const CPoint* cells = nullptr;
  CPoint origin;
  CSize extent;
  unsigned lowX = 0, widthX = 0, lowY = 0, heightY = 0;
  std::ptrdiff_t base = 0;  // offset of the source pixel of element (0, 0)
  int rows = 0;             // rows read from cells, from the piece's top; Map below
};

void SetRange(std::int64_t low, std::int64_t high, unsigned& start, unsigned& width) {
  if (high <= low) {
    start = 0;
    width = 0;
    return;
  }
  start = unsigned(low);
  width = unsigned(high - low);
}

// Elements of a list member's span are taken as they stand only when their
// source lies in the member's own rectangle: a source beyond it, or a cell
// without a source, may be composed further by the list's Map, which then
// decides.
void PrepareColumn(Column& c, const View& view, const CRect* member, int bytes) {
  const std::int64_t ox = c.origin.x;
  const std::int64_t oy = c.origin.y;
  std::int64_t lowX = std::max<std::int64_t>(0, -ox);
  std::int64_t highX = std::min<std::int64_t>(c.extent.cx, view.sourceWidth - ox);
  std::int64_t lowY = std::max<std::int64_t>(0, -oy);
  std::int64_t highY = std::min<std::int64_t>(c.extent.cy, view.sourceHeight - oy);
  if (member) {
    lowX = std::max<std::int64_t>(lowX, member->left - ox);
    highX = std::min<std::int64_t>(highX, member->right - ox);
    lowY = std::max<std::int64_t>(lowY, member->top - oy);
    highY = std::min<std::int64_t>(highY, member->bottom - oy);
  }
  SetRange(lowX, highX, c.lowX, c.widthX);
  SetRange(lowY, highY, c.lowY, c.heightY);
  c.base = std::ptrdiff_t(oy) * view.sourcePitch + std::ptrdiff_t(ox) * bytes;
}

// Column spans read through GetColumnSpan of `spans` (the effect painted, or
// a list's member) in strips, row by row; what they do not answer goes to
// compose's Map (the effect painted itself).
template <int kBytes>
class Strips {
 public:
  Strips(const KaTransform& spans, const KaTransform& compose, const View& view, KaPaintStats& stats)
      : spans_(spans), compose_(compose), view_(view), stats_(stats) {}

  // member: the list member's rectangle the piece lies in, null for the
  // effect painted itself.
  void Fast(const CRect& piece, const CRect* member) {
    for (std::int64_t x0 = piece.left; x0 < piece.right; x0 += KaTransformPainter::kStripWidth) {
      const int n = int(std::min<std::int64_t>(KaTransformPainter::kStripWidth, piece.right - x0));
      Strip(piece, int(x0), n, member);
    }
  }

 private:
  // Asks for column x's span over the piece's rows. A transform copied at a
  // rectangle larger than its buffer answers only for the rows the buffer
  // holds: those are read as a shorter span, the rest go through Map.
  int SpanRows(int x, const CRect& piece, Column& c) {
    if (spans_.GetColumnSpan(x, piece.top, piece.bottom, c.cells, c.origin, c.extent)) {
      return piece.bottom - piece.top;
    }
    if (!spans_.GetColumnSpan(x, piece.top, piece.top + 1, c.cells, c.origin, c.extent)) return 0;
    const std::int64_t end = std::min<std::int64_t>(piece.bottom, std::int64_t(c.origin.y) + c.extent.cy);
    if (end <= piece.top + 1) return 1;
    if (!spans_.GetColumnSpan(x, piece.top, int(end), c.cells, c.origin, c.extent)) {
      // Not the shape expected: keep the one row that did answer.
      return spans_.GetColumnSpan(x, piece.top, piece.top + 1, c.cells, c.origin, c.extent) ? 1 : 0;
    }
    return int(end - piece.top);
  }

  void Strip(const CRect& piece, int x0, int n, const CRect* member) {
    Column columns[KaTransformPainter::kStripWidth];
    const int height = piece.bottom - piece.top;
    std::int64_t spannedPixels = 0;
    bool uniform = true;
    for (int k = 0; k < n; ++k) {
      Column& c = columns[k];
      c.rows = SpanRows(x0 + k, piece, c);
      if (c.rows == 0) {
        uniform = false;
        continue;
      }
      PrepareColumn(c, view_, member, kBytes);
      if (c.rows != height || c.origin != columns[0].origin || c.extent != columns[0].extent) uniform = false;
      spannedPixels += c.rows;
    }
    if (spannedPixels == 0) {
      MapPiece<kBytes>(compose_, view_, stats_, CRect(x0, piece.top, x0 + n, piece.bottom));
      return;
    }
    std::int64_t composed;
    if (!uniform) {
      composed = MixedRows(piece, x0, n, columns, member != nullptr);
    } else if (member) {
      composed = UniformRows<true>(piece, x0, n, columns);
    } else {
      composed = UniformRows<false>(piece, x0, n, columns);
    }
    stats_.Mapped += std::int64_t(n) * height - spannedPixels + composed;
    stats_.Spanned += spannedPixels - composed;
  }

  // Every column spanned over every row, from one buffer at one origin: one
  // range for all.
  // kComposeRest: a list's cells that cannot be taken as they stand go to its
  // Map; a single transform's are simply no source.
  template <bool kComposeRest>
  std::int64_t UniformRows(const CRect& piece, int x0, int n, const Column* columns) {
    const Column& c = columns[0];
    const unsigned lowX = c.lowX, widthX = c.widthX, lowY = c.lowY, heightY = c.heightY;
    const BYTE* const source = view_.source;
    const std::ptrdiff_t base = c.base;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const CPoint* cells[KaTransformPainter::kStripWidth];
    for (int k = 0; k < n; ++k) cells[k] = columns[k].cells;
    std::int64_t composed = 0;
    for (int y = piece.top, j = 0; y < piece.bottom; ++y, ++j) {
      BYTE* to = view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(x0) * kBytes;
      for (int k = 0; k < n; ++k, to += kBytes) {
        const CPoint e = cells[k][j];
        if (unsigned(e.x) - lowX < widthX && unsigned(e.y) - lowY < heightY) {
          CopyPixel<kBytes>(to, source + (base + std::ptrdiff_t(e.y) * pitch + std::ptrdiff_t(e.x) * kBytes));
        } else if (kComposeRest) {
          MapPixel<kBytes>(compose_, view_, x0 + k, y, to);
          ++composed;
        }
      }
    }
    return composed;
  }

  // Columns of different buffers or row counts, or without spans.
  std::int64_t MixedRows(const CRect& piece, int x0, int n, const Column* columns, bool composeRest) {
    const std::ptrdiff_t pitch = view_.sourcePitch;
    std::int64_t composed = 0;
    for (int y = piece.top, j = 0; y < piece.bottom; ++y, ++j) {
      BYTE* to = view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(x0) * kBytes;
      for (int k = 0; k < n; ++k, to += kBytes) {
        const Column& c = columns[k];
        if (j >= c.rows) {
          MapPixel<kBytes>(compose_, view_, x0 + k, y, to);
          continue;
        }
        const CPoint e = c.cells[j];
        if (unsigned(e.x) - c.lowX < c.widthX && unsigned(e.y) - c.lowY < c.heightY) {
          CopyPixel<kBytes>(to, view_.source + (c.base + std::ptrdiff_t(e.y) * pitch + std::ptrdiff_t(e.x) * kBytes));
        } else if (composeRest) {
          MapPixel<kBytes>(compose_, view_, x0 + k, y, to);
          ++composed;
        }
      }
    }
    return composed;
  }

  const KaTransform& spans_;
  const KaTransform& compose_;
  const View& view_;
  KaPaintStats& stats_;
};

// A rotation's piece, row by row with Map's own arithmetic inline
// (RotationRows). Where the rotation is nearer a quarter turn than a half
// one, each target row reads the source down a column, one cache line a
// pixel: the piece is then painted in tiles (32-bit pixels) or in strips of
// columns, so that the lines read are still cached for the next rows.
// Quarter, half and whole turns proven to be an integer mapping are copies
// of one block: a quarter turn turned tile by tile (TurnBlock), the others
// row by row. Every pixel's source is computed on its own and source and
// target never share memory, so the order changes no result.
//
// compose: the effect painted, when pixels without a rotation source must be
// asked of it (a list whose later members may still answer for them); null
// otherwise.

// to[i] = from[-i] for n 32-bit words (from points at the first one read).
inline void ReverseWords(BYTE* to, const BYTE* from, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint32_t w;
    std::memcpy(&w, from - i * 4, 4);
    std::memcpy(to + i * 4, &w, 4);
  }
}

// PaintRotation: rowsTop .. rowsBottom are the rows of piece painted now (all of them unless
// its rows are shared among threads); every choice is made for the whole
// piece, so each row is painted as it is in a paint of the whole.
template <int kBytes>
void PaintRotation(const KaRowFormula& formula, const View& view, KaPaintStats& stats, const CRect& piece,
                   const KaTransform* compose, int rowsTop, int rowsBottom) {
  const kafx::detail::RotationRows rows(formula, piece);
  const CRect bounds(0, 0, view.sourceWidth, view.sourceHeight);
  const std::int64_t area = piece.Width64() * (std::int64_t(rowsBottom) - rowsTop);
  if (compose) {
    // Which pixels got a source is needed: the plain rows, with a flag each.
    constexpr int kChunk = kafx::detail::RotationRows::kBatch;
    for (int y = rowsTop; y < rowsBottom; ++y) {
      BYTE* row = view.target + std::ptrdiff_t(y) * view.targetPitch;
      for (std::int64_t x0 = piece.left; x0 < piece.right; x0 += kChunk) {
        const int x1 = int(std::min<std::int64_t>(piece.right, x0 + kChunk));
        bool got[kChunk] = {};
        rows.Row(y, int(x0), x1, bounds, [&](int x, int sx, int sy) {
          CopyPixel<kBytes>(row + std::ptrdiff_t(x) * kBytes,
                            view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes);
          got[x - x0] = true;
        });
        for (int x = int(x0); x < x1; ++x) {
          if (got[x - x0]) continue;
          MapPixel<kBytes>(*compose, view, x, y, row + std::ptrdiff_t(x) * kBytes);
          ++stats.Mapped;
          --stats.Rows;
        }
      }
    }
    stats.Rows += area;
    return;
  }
  // Whole 32-bit words: aligned pixels and pitches.
  const bool words = kBytes == 4 && reinterpret_cast<std::uintptr_t>(view.source) % 4 == 0 &&
                     reinterpret_cast<std::uintptr_t>(view.target) % 4 == 0 && view.sourcePitch % 4 == 0 &&
                     view.targetPitch % 4 == 0;
  kafx::detail::RotationRows::Grid grid{};
  if (rows.IntegerGrid(piece, grid)) {
    // Quarter, half and whole turns proven to be an integer mapping: one
    // block of copies.
    CRect block;
    std::int64_t sx = 0, sy = 0;
    if (rows.GridBlock(grid, piece, bounds, block, sx, sy)) {
      const int top = std::max<int>(block.top, rowsTop), bottom = std::min<int>(block.bottom, rowsBottom);
      if (top < bottom) {
        // One row down moves the source by (-grid.sin, grid.cos).
        sx -= std::int64_t(grid.sin) * (top - block.top);
        sy += std::int64_t(grid.cos) * (top - block.top);
        const BYTE* from = view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes;
        BYTE* to = view.target + std::ptrdiff_t(top) * view.targetPitch + std::ptrdiff_t(block.left) * kBytes;
        const std::ptrdiff_t n = block.Width();
        if (grid.cos == 0) {
          // A quarter turn, tile by tile.
          kafx::detail::TurnBlock(kBytes, from, std::ptrdiff_t(grid.sin) * view.sourcePitch,
                                  -std::ptrdiff_t(grid.sin) * kBytes, to, view.targetPitch, int(n), bottom - top);
        } else if (grid.cos == 1) {
          // No turn at all: the rows as they stand.
          kafx::detail::CopyBlock(to, view.targetPitch, from, view.sourcePitch, std::size_t(n) * kBytes, bottom - top);
        } else {
          // A half turn: each row backwards, in words the compiler can
          // reverse a vector at a time (source and target never overlap).
          for (int y = top; y < bottom; ++y, from -= view.sourcePitch, to += view.targetPitch) {
            if (kBytes == 4) {
              ReverseWords(to, from, n);
            } else {
              for (std::ptrdiff_t i = 0; i < n; ++i) CopyPixel<kBytes>(to + i * kBytes, from - i * kBytes);
            }
          }
        }
      }
    }
    stats.Copied += area;
    return;
  }
  stats.Rows += area;
  if (words) {
    rows.Block32(CRect(piece.left, rowsTop, piece.right, rowsBottom), bounds,
                 reinterpret_cast<const std::uint32_t*>(view.source), view.sourcePitch / 4,
                 reinterpret_cast<std::uint32_t*>(view.target), view.targetPitch / 4);
    return;
  }
  const std::int64_t strip = rows.Steep() ? kafx::detail::RotationRows::kStrip : piece.Width64();
  for (int x0 = piece.left; x0 < piece.right;) {
    const int x1 = piece.right - std::int64_t(x0) > strip ? int(x0 + strip) : piece.right;
    for (int y = rowsTop; y < rowsBottom; ++y) {
      BYTE* row = view.target + std::ptrdiff_t(y) * view.targetPitch;
      rows.Row(y, x0, x1, bounds, [&](int x, int sx, int sy) {
        CopyPixel<kBytes>(row + std::ptrdiff_t(x) * kBytes,
                          view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes);
      });
    }
    x0 = x1;
  }
}

// Target rows from a table of source offsets relative to from (kNone: the
// pixel keeps its value). Everything in locals: the stores through the byte
// pointers could otherwise alias what the loop reads. Out of line: inlined
// into a caller, the compiler turned the select below into a branch (case 9
// of many small lenses 15 to 20 % slower).
template <int kBytes>
[[gnu::noinline]] void PaintOffsets(const BYTE* from, const std::uint32_t* offsets, BYTE* target, std::ptrdiff_t pitch, int width,
                  int height) {
  for (int j = 0; j < height; ++j, offsets += width, target += pitch) {
    BYTE* to = target;
    if constexpr (kBytes == 4) {
      // A pixel without a source is written back as it was: a select, not
      // a branch, which maps with many such pixels (the far side of a bend)
      // would mispredict. Offset 0 is always a pixel of the source.
      for (int k = 0; k < width; ++k, to += 4) {
        const std::uint32_t o = offsets[k];
        std::uint32_t value, kept;
        std::memcpy(&value, from + (o != KeptTables::kNone ? o : 0), 4);
        std::memcpy(&kept, to, 4);
        const std::uint32_t v = o != KeptTables::kNone ? value : kept;
        std::memcpy(to, &v, 4);
      }
    } else {
      for (int k = 0; k < width; ++k, to += kBytes) {
        const std::uint32_t o = offsets[k];
        if (o != KeptTables::kNone) std::memcpy(to, from + o, kBytes);
      }
    }
  }
}

// Whether every list in transform's tree is up to date and holds only
// transforms (a member of another kind ends the list's Map with false at
// every pixel, so such a tree is painted by Map alone); and whether it
// holds lists below the top.
bool Walkable(const KaTransform& transform, int depth, bool& nested, int& deepest) {
  KaTransformOffer offer;
  transform.Offer(offer);
  if (offer.Kind != KaTransformOffer::MEMBERS) return true;
  if (!offer.List || offer.KeptCount != offer.List->Count || depth > 64) return false;
  if (depth > 0) nested = true;
  deepest = std::max(deepest, depth);
  for (std::uint32_t i = 0; i < offer.KeptCount; ++i) {
    if (!offer.Kept[i].Interface || !Walkable(*offer.Kept[i].Interface, depth + 1, nested, deepest)) return false;
  }
  return true;
}

// Paints one effect's tree by what each effect offers.
template <int kBytes>
class Walk {
 public:
  Walk(const KaTransform& root, const View& view, KaPaintStats& stats, const CRect* clips, int clipCount,
       const CRect& bounds, kafx::detail::TransformPainterKept* kept, bool nested, KaExecutor* executor)
      : root_(root), view_(view), stats_(stats), clips_(clips), clipCount_(clipCount), bounds_(bounds),
        kept_(kept), nested_(nested), executor_(executor), batch_(&kept->batch) {}

  bool PerPixel() {
    kept_->pieces.Clear();
    for (const KaRect& covered : root_.Covered) {
      if (!kafx::detail::ForEachNewPiece(kept_->pieces, covered, clips_, clipCount_, bounds_, [&](const CRect& piece) {
            MapRows(root_, piece);
            return true;
          })) {
        return false;
      }
    }
    return true;
  }

  bool Node(const KaTransform& node, const CRect* member, int depth) {
    KaTransformOffer offer;
    node.Offer(offer);
    if (offer.Kind == KaTransformOffer::MEMBERS) return List(offer, depth);
    if (node.Covered.GetCount() > 1) {
      // Rectangles that may overlap (an effect of the application's that
      // covers several): each pixel once, through the effect's own route.
      kept_->pieces.Clear();
      for (const KaRect& covered : node.Covered) {
        if (!kafx::detail::ForEachNewPiece(kept_->pieces, covered, clips_, clipCount_, bounds_, [&](const CRect& piece) {
              Leaf(node, offer, piece, member ? &static_cast<const CRect&>(covered) : nullptr, false);
              return true;
            })) {
          return false;
        }
      }
      return true;
    }
    for (const KaRect& covered : node.Covered) {
      const CRect& own = covered;
      if (!kafx::detail::ForEachClipped(covered, clips_, clipCount_, bounds_, [&](const CRect& piece) {
            // A piece that is all of its rectangle on the target may be kept.
            CRect whole;
            whole.IntersectRect(own, bounds_);
            Leaf(node, offer, piece, member ? &own : nullptr, clipCount_ == 1 && piece == whole);
            return true;
          })) {
        return false;
      }
    }
    return true;
  }

 private:
  // A list: members whose Area meets no other member's are painted through
  // their own offers (all of them when the list is Disjoint); the pixels of
  // the others, each once, through the list's Map (a grid of buckets finds
  // the few members each point meets), or the effect's where that could
  // differ.
  bool List(const KaTransformOffer& offer, int depth) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    if (list.Disjoint) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (!Node(*offer.Kept[i].Interface, &list.Members[i]->Area, depth + 1)) return false;
      }
      return true;
    }
    const std::size_t level = std::size_t(depth);
    std::vector<char>& isolated = kept_->isolated[level];
    kafx::detail::FindIsolated(list, kept_->order, isolated);
    // The list's own Map is what the effect painted answers for the pixels of
    // its members, when it is that effect, or when no member's answer can
    // leave the member's Area (none then leaves the list's).
    bool own = depth == 0;
    if (!own) {
      own = true;
      for (std::uint32_t i = 0; i < list.Count && own; ++i) {
        if (!isolated[i]) own = StaysInside(*offer.Kept[i].Interface);
      }
    }
    // Members that cover just their Area (no list among them): a pixel is
    // then painted by the first member whose Area holds it, found through
    // the grid, instead of subtracting rectangles from one another.
    bool plain = own;
    for (std::uint32_t i = 0; i < list.Count && plain; ++i) {
      if (!isolated[i]) plain = list.Members[i]->Covered.GetCount() <= 1;
    }
    if (own) {
      // Recorded pieces of a list met before at this depth read its grid.
      batch_->Run();
      kept_->grids[level].Make(list);
    }
    KaRectSet& shared = kept_->shared[level];
    shared.Clear();
    if (plain) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (isolated[i] && !Node(*offer.Kept[i].Interface, &list.Members[i]->Area, depth + 1)) return false;
      }
      Overlaps(offer, level, depth == 0);
      return true;
    }
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (isolated[i]) {
        if (!Node(*offer.Kept[i].Interface, &list.Members[i]->Area, depth + 1)) return false;
        continue;
      }
      for (const KaRect& covered : list.Members[i]->Covered) {
        if (!kafx::detail::ForEachNewPiece(shared, covered, clips_, clipCount_, bounds_, [&](const CRect& piece) {
              if (own) {
                std::uint32_t* none = nullptr;
                GridRows(offer, kept_->grids[level], piece, UINT32_MAX, none);
              } else {
                MapRows(root_, piece);
              }
              return true;
            })) {
          return false;
        }
      }
    }
    return true;
  }

 public:
  // Scratch for every depth up to level.
  void Grow(std::size_t level) {
    if (kept_->isolated.size() <= level) kept_->isolated.resize(level + 1);
    if (kept_->shared.size() <= level) kept_->shared.resize(level + 1);
    if (kept_->grids.size() <= level) kept_->grids.resize(level + 1);
  }

 private:
  using Grid = kafx::detail::MemberGrid;

  // Whether a member's answers always lie in its own Area: a rotation's, and
  // a buffered transform's whose buffer does not reach beyond it.
  static bool StaysInside(const KaTransform& member) {
    KaTransformOffer offer;
    member.Offer(offer);
    if (offer.Kind == KaTransformOffer::ROW_FORMULA) return true;
    if (offer.Kind != KaTransformOffer::CELLS) return false;
    if (!offer.Cells) return true;
    const KaRect& a = member.Area;
    return offer.Origin.x >= a.left && offer.Origin.y >= a.top &&
           std::int64_t(offer.Origin.x) + offer.Cells->cx <= a.right &&
           std::int64_t(offer.Origin.y) + offer.Cells->cy <= a.bottom;
  }

  // The pixels of a list's members that overlap, each painted by the first
  // member holding it, through the list's Map. For a list whose members
  // answer only from what their offers describe (cells named by serial
  // numbers, rotation formulas) and that stays as it was, the sources found
  // are kept as a table of source offsets, keyed on all of that, and the
  // next paints are copies.
  void Overlaps(const KaTransformOffer& offer, std::size_t level, bool top) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    const Grid& grid = kept_->grids[level];
    const std::vector<char>& isolated = kept_->isolated[level];
    auto each = [&](auto&& paint) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (isolated[i]) continue;
        for (const KaRect& covered : list.Members[i]->Covered) {
          kafx::detail::ForEachClipped(covered, clips_, clipCount_, bounds_, [&](const CRect& piece) {
            paint(piece, i);
            return true;
          });
        }
      }
    };
    KeptTables::Table* table = nullptr;
    bool fresh = false;
    std::vector<std::uint32_t>& said = kept_->said;
    std::size_t pixels = 0;
    if (top && clipCount_ == 1 && Describe(offer, said)) {
      each([&](const CRect& piece, std::uint32_t) { pixels += std::size_t(piece.Width()) * std::size_t(piece.Height()); });
      std::uint64_t hash = 0xCBF29CE484222325ull;
      for (std::uint32_t w : said) hash = (hash ^ w) * 0x100000001B3ull;
      ListOffsetsKey key;
      key.description = hash;
      key.pitch = view_.sourcePitch;
      key.words = int(said.size());
      key.bytes = kBytes;
      BeforeFind(pixels + said.size() + 1);
      table = kept_->tables.Find(key, pixels + said.size() + 1, fresh);
      // The description is kept after the offsets and compared in full: a
      // hash alone could take another list for this one.
      if (table && !fresh &&
          !std::equal(said.begin(), said.end(), table->words.begin() + std::ptrdiff_t(pixels) + 1)) {
        table = nullptr;
      }
    }
    if (table && !fresh) {
      const std::uint32_t* offsets = table->words.data();
      each([&](const CRect& piece, std::uint32_t) {
        OffsetRows(view_.source, offsets, piece);
        offsets += std::size_t(piece.Width()) * std::size_t(piece.Height());
      });
      stats_.Tabled += table->words[pixels];
      return;
    }
    std::uint32_t* record = table ? table->words.data() : nullptr;
    // A table being made needs the count of its pixels painted: the batch
    // runs before and after them.
    if (table) batch_->Run();
    const std::int64_t before = stats_.Mapped + batch_->Counted().Mapped;
    each([&](const CRect& piece, std::uint32_t i) { GridRows(offer, grid, piece, i, record); });
    if (table) {
      batch_->Run();
      table->words[pixels] = std::uint32_t(stats_.Mapped + batch_->Counted().Mapped - before);
      std::copy(said.begin(), said.end(), table->words.begin() + std::ptrdiff_t(pixels) + 1);
    }
  }

  // What the list's Map over its overlapping members depends on, in words:
  // false when a member's answers are not all described by its offer, or the
  // sources could not be kept as 32-bit offsets.
  bool Describe(const KaTransformOffer& offer, std::vector<std::uint32_t>& said) const {
    if (view_.sourcePitch <= 0 ||
        std::int64_t(view_.sourcePitch) * view_.sourceHeight >= std::int64_t(KeptTables::kNone) - 1) {
      return false;
    }
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    const std::vector<char>& isolated = kept_->isolated[std::size_t(0)];
    said.clear();
    auto put = [&](std::int64_t v) {
      said.push_back(std::uint32_t(v));
      said.push_back(std::uint32_t(std::uint64_t(v) >> 32));
    };
    auto bits = [](float f) {
      std::uint32_t b;
      std::memcpy(&b, &f, 4);
      return b;
    };
    for (const CRect& r : {clips_[0], bounds_}) {
      put(r.left), put(r.top), put(r.right), put(r.bottom);
    }
    put(view_.sourceWidth), put(view_.sourceHeight), put(list.Count);
    // Members standing alone matter only where a member's source may leave
    // its Area (and land in theirs).
    bool alone = true;
    for (std::uint32_t i = 0; i < list.Count && alone; ++i) {
      if (!isolated[i]) alone = StaysInside(*offer.Kept[i].Interface);
    }
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (isolated[i] && alone) continue;
      const KaTransform& member = *offer.Kept[i].Interface;
      KaTransformOffer o;
      member.Offer(o);
      const KaRect& a = member.Area;
      put(i), put(o.Kind), put(a.left), put(a.top), put(a.right), put(a.bottom);
      if (o.Kind == KaTransformOffer::CELLS) {
        put(o.Cells ? std::int64_t(o.Cells->Serial) : -1), put(o.Origin.x), put(o.Origin.y);
      } else if (o.Kind == KaTransformOffer::ROW_FORMULA) {
        const KaRowFormula& f = o.Rows;
        put(f.Area.left), put(f.Area.top), put(f.Area.right), put(f.Area.bottom);
        said.push_back(bits(f.AxisX)), said.push_back(bits(f.AxisY));
        said.push_back(bits(f.CosAngle)), said.push_back(bits(f.SinAngle));
      } else {
        return false;
      }
    }
    return true;
  }

  // The list's Map, pixel by pixel: the members containing the current
  // point, in list order, found through the grid's cell of that point.
  // owner: the member the piece belongs to; a pixel an earlier member's Area
  // holds is that member's to paint (UINT32_MAX: every pixel is painted).
  // record: where to write, pixel by pixel, the source offset painted (kNone
  // for none), when the sources are being kept.
  void GridPiece(const KaTransformOffer& offer, const Grid& grid, const CRect& piece, std::uint32_t owner,
                 std::uint32_t*& record, KaPaintStats& stats) const {
    PIXEL_OP<CPoint>* const* members = offer.List->Members;
    auto cellOf = [&](const CPoint& p) { return grid.CellOf(p); };
    const std::uint32_t* const items = grid.items.data();
    std::int64_t painted = 0;
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* to = view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(piece.left) * kBytes;
      for (int x = piece.left; x < piece.right; ++x, to += kBytes) {
        if (owner != UINT32_MAX) {
          // Cells list members in order: an earlier holder comes first.
          const CPoint p(x, y);
          const std::size_t at = cellOf(p);
          const std::uint32_t* m = items + grid.start[at];
          const std::uint32_t* end = items + grid.start[at + 1];
          while (m != end && *m < owner && !members[*m]->Area.PtInRect(p)) ++m;
          if (m != end && *m < owner) {
            if (record) *record++ = KeptTables::kNone;
            continue;
          }
        }
        ++painted;
        CPoint current(x, y), source(x, y);
        bool answer = true;
        std::uint32_t next = 0;
        while (grid.bounds.PtInRect(current)) {
          const std::size_t at = cellOf(current);
          const std::uint32_t* m = items + grid.start[at];
          const std::uint32_t* end = items + grid.start[at + 1];
          while (m != end && (*m < next || !members[*m]->Area.PtInRect(current))) ++m;
          if (m == end) break;
          CPoint t;
          answer = offer.Kept[*m].Interface->Map(current.x, current.y, t);
          next = *m + 1;
          if (answer) current = source = t;
        }
        if (!answer || unsigned(source.x) >= unsigned(view_.sourceWidth) ||
            unsigned(source.y) >= unsigned(view_.sourceHeight)) {
          if (record) *record++ = KeptTables::kNone;
          continue;
        }
        const std::ptrdiff_t at = std::ptrdiff_t(source.y) * view_.sourcePitch + std::ptrdiff_t(source.x) * kBytes;
        if (record) *record++ = std::uint32_t(at);
        CopyPixel<kBytes>(to, view_.source + at);
      }
    }
    stats.Mapped += painted;
  }

  // The pixel work of a route, shared among the executor's tasks (see
  // detail/shared_work.h): rows recorded in the paint's batch (each part
  // copies what it needs of the walk's locals), or strips of columns at
  // once where the route reads a piece strip by strip. A transform paints
  // each target pixel once, from the source alone, so strips painted now
  // and rows recorded before them never meet.
  void MapRows(const KaTransform& transform, const CRect& piece) {
    const KaTransform* t = &transform;
    const View* view = &view_;
    batch_->Add(piece, kafx::detail::kMap, [t, view](const CRect& rows, KaPaintStats& stats) {
      MapPiece<kBytes>(*t, *view, stats, rows);
    });
  }

  // Before the kept tables may let one go: a recorded piece may read it.
  void BeforeFind(std::size_t words) {
    if (batch_->Pending() && kept_->tables.MayEvict(words)) batch_->Run();
  }

  void StripColumns(const KaTransform& node, const CRect& piece, const CRect* member) {
    kafx::detail::ShareStrips(executor_, piece, KaTransformPainter::kStripWidth, kafx::detail::kTable, stats_,
                              [&](const CRect& columns, KaPaintStats& stats) {
                                Strips<kBytes>(node, root_, view_, stats).Fast(columns, member);
                              });
  }

  void RotationBands(const KaRowFormula& formula, const CRect& piece, const KaTransform* compose) {
    const View* view = &view_;
    batch_->Add(piece, compose ? kafx::detail::kMap : kafx::detail::kFormula,
                [formula, view, piece, compose](const CRect& rows, KaPaintStats& stats) {
                  PaintRotation<kBytes>(formula, *view, stats, piece, compose, rows.top, rows.bottom);
                });
  }

  // GridPiece over bands of rows; record, when kept, advances over the
  // piece's pixels row by row, so each band starts at its own row's entry.
  void GridRows(const KaTransformOffer& offer, const Grid& grid, const CRect& piece, std::uint32_t owner,
                std::uint32_t*& record) {
    std::uint32_t* const first = record;
    const Walk* self = this;
    const Grid* cells = &grid;
    PIXEL_OP_LIST<CPoint>* list = offer.List;
    const KaKeptMember<KaTransform>* kept = offer.Kept;
    batch_->Add(piece, kafx::detail::kMap,
                [self, cells, list, kept, piece, owner, first](const CRect& rows, KaPaintStats& stats) {
                  KaTransformOffer members;
                  members.List = list;
                  members.Kept = kept;
                  std::uint32_t* at =
                      first ? first + std::size_t(rows.top - piece.top) * std::size_t(piece.Width()) : nullptr;
                  self->GridPiece(members, *cells, rows, owner, at, stats);
                });
    if (first) record = first + std::size_t(piece.Width()) * std::size_t(piece.Height());
  }

  // PaintOffsets over the piece's rows; offsets: the piece's, row by row.
  void OffsetRows(const BYTE* from, const std::uint32_t* offsets, const CRect& piece) {
    const View* view = &view_;
    batch_->Add(piece, kafx::detail::kTable, [from, offsets, piece, view](const CRect& rows, KaPaintStats&) {
      PaintOffsets<kBytes>(from, offsets + std::size_t(rows.top - piece.top) * std::size_t(piece.Width()),
                           view->target + std::ptrdiff_t(rows.top) * view->targetPitch +
                               std::ptrdiff_t(rows.left) * kBytes,
                           view->targetPitch, rows.Width(), rows.Height());
    });
  }

  // member: the rectangle of a list member the piece lies in (its sources
  // must land there to be final), null for the effect painted itself.
  void Leaf(const KaTransform& node, const KaTransformOffer& offer, const CRect& piece, const CRect* member,
            bool whole) {
    // Inside nested lists a pixel the member has no source for may still be
    // answered by a later list: those go to the effect's Map.
    const bool compose = member && nested_;
    switch (offer.Kind) {
      case KaTransformOffer::CELLS:
        if (!offer.Cells) {
          if (compose) {
            MapRows(root_, piece);
          } else {
            stats_.Sourceless += piece.Width64() * piece.Height64();
          }
          return;
        }
        if (offer.Shifts && !compose && ShiftedRows(offer, piece, member)) return;
        if (whole && !compose && FromTable(offer, piece, member)) return;
        StripColumns(node, piece, member);
        return;
      case KaTransformOffer::ROW_FORMULA:
        RotationBands(offer.Rows, piece, compose ? &root_ : nullptr);
        return;
      case KaTransformOffer::SPANS:
        StripColumns(node, piece, member);
        return;
      default:
        MapRows(member ? root_ : node, piece);
        return;
    }
  }

  // Cells that are shifted rows (offer.Shifts), copied row by row: the run
  // of cells (i + s, j) as one copy, then the last column repeated where the
  // shift reaches past it. Only where every source the cells can name is
  // final, as for a kept table.
  bool ShiftedRows(const KaTransformOffer& offer, const CRect& piece, const CRect* member) {
    const PIXEL_OP_BUFFER<CPoint>& buffer = *offer.Cells;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const std::int64_t rx = piece.left - ox, ry = piece.top - oy;
    const int width = piece.Width(), height = piece.Height();
    if (offer.Period <= 0 || buffer.cx <= 0) return false;
    if (rx < 0 || ry < 0 || rx + width > buffer.cx || ry + height > buffer.cy) return false;
    const std::int64_t boxRight = ox + buffer.cx, boxBottom = oy + buffer.cy;
    if (ox < 0 || oy < 0 || boxRight > view_.sourceWidth || boxBottom > view_.sourceHeight) return false;
    if (member && (ox < member->left || oy < member->top || boxRight > member->right || boxBottom > member->bottom)) {
      return false;
    }
    const std::int64_t last = buffer.cx - 1;
    const View* view = &view_;
    const int* shifts = offer.Shifts;
    const int period = offer.Period;
    auto rows = [view, shifts, period, piece, ox, oy, rx, ry, width, last](const CRect& band, KaPaintStats&) {
      for (int k = band.top - piece.top; k < band.bottom - piece.top; ++k) {
        const std::int64_t j = ry + k;
        const std::int64_t shift = shifts[j % period];
        const BYTE* from = view->source + std::ptrdiff_t(oy + j) * view->sourcePitch + std::ptrdiff_t(ox) * kBytes;
        BYTE* to =
            view->target + std::ptrdiff_t(piece.top + k) * view->targetPitch + std::ptrdiff_t(piece.left) * kBytes;
        // Cells rx .. run - 1 read rx + shift onwards; the rest read column last.
        const std::int64_t run = std::min<std::int64_t>(rx + width, std::max<std::int64_t>(rx, last - shift));
        if (run > rx) std::memcpy(to, from + std::ptrdiff_t(rx + shift) * kBytes, std::size_t(run - rx) * kBytes);
        for (std::int64_t i = run; i < rx + width; ++i) {
          CopyPixel<kBytes>(to + std::ptrdiff_t(i - rx) * kBytes, from + std::ptrdiff_t(last) * kBytes);
        }
      }
    };
    batch_->Add(piece, kafx::detail::kCopy, rows);
    stats_.Copied += std::int64_t(width) * height;
    return true;
  }

  // The piece from a kept table of source offsets relative to the buffer's
  // origin. Only where every source the cells can name is final: inside the
  // source surface and, in a list, inside the member's rectangle.
  bool FromTable(const KaTransformOffer& offer, const CRect& piece, const CRect* member) {
    const PIXEL_OP_BUFFER<CPoint>& buffer = *offer.Cells;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const std::int64_t rx = piece.left - ox, ry = piece.top - oy;
    const int width = piece.Width(), height = piece.Height();
    if (rx < 0 || ry < 0 || rx + width > buffer.cx || ry + height > buffer.cy) return false;
    const std::int64_t boxRight = ox + buffer.cx, boxBottom = oy + buffer.cy;
    if (ox < 0 || oy < 0 || boxRight > view_.sourceWidth || boxBottom > view_.sourceHeight) return false;
    if (member && (ox < member->left || oy < member->top || boxRight > member->right || boxBottom > member->bottom)) {
      return false;
    }
    const std::ptrdiff_t pitch = view_.sourcePitch;
    // Offsets are 32-bit: the buffer's last source byte must stay below kNone.
    if (pitch <= 0 || std::int64_t(buffer.cy) * pitch >= std::int64_t(KeptTables::kNone)) return false;
    OffsetsKey key;
    key.serial = buffer.Serial;
    key.pitch = pitch;
    key.x = int(rx);
    key.y = int(ry);
    key.width = width;
    key.height = height;
    key.bytes = kBytes;
    bool fresh = false;
    BeforeFind(std::size_t(width) * std::size_t(height));
    KeptTables::Table* table =
        kept_->tables.Find(key, std::size_t(width) * std::size_t(height), fresh);
    if (!table) return false;
    if (fresh) Build(buffer, int(rx), int(ry), width, height, *table);
    OffsetRows(view_.source + std::ptrdiff_t(oy) * pitch + std::ptrdiff_t(ox) * kBytes, table->words.data(), piece);
    stats_.Tabled += std::int64_t(width) * height;
    return true;
  }

  // The offsets of the cells of (rx, ry, width x height), written strip by
  // strip so that both the column streams read and the rows written stay few
  // at a time. A cell is a source when it lies inside the buffer.
  void Build(const PIXEL_OP_BUFFER<CPoint>& buffer, int rx, int ry, int width, int height,
             KeptTables::Table& table) {
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const unsigned cx = unsigned(buffer.cx), cy = unsigned(buffer.cy);
    std::int64_t empty = 0;
    constexpr int kStrip = 32;
    for (int i0 = 0; i0 < width; i0 += kStrip) {
      const int n = std::min(kStrip, width - i0);
      const CPoint* cells[kStrip];
      for (int k = 0; k < n; ++k) cells[k] = buffer.Columns[rx + i0 + k] + ry;
      for (int j = 0; j < height; ++j) {
        std::uint32_t* to = table.words.data() + std::size_t(j) * width + i0;
        for (int k = 0; k < n; ++k) {
          const CPoint e = cells[k][j];
          const bool source = unsigned(e.x) < cx && unsigned(e.y) < cy;
          to[k] = source ? std::uint32_t(std::int64_t(e.y) * pitch + std::int64_t(e.x) * kBytes) : KeptTables::kNone;
          empty += !source;
        }
      }
    }
    table.empty = empty;
  }

  const KaTransform& root_;
  const View& view_;
  KaPaintStats& stats_;
  const CRect* clips_;
  int clipCount_;
  CRect bounds_;
  kafx::detail::TransformPainterKept* kept_;
  bool nested_;
  KaExecutor* executor_;  // null: the pixel work on the calling thread
  PaintBatch* batch_;     // where the rows of the paint are recorded
};

template <int kBytes>
bool PaintTree(const KaTransform& root, bool fast, const View& view, KaPaintStats& stats, const CRect* clips,
               int clipCount, const CRect& bounds, kafx::detail::TransformPainterKept* kept, KaExecutor* executor) {
  bool nested = false;
  int deepest = 0;
  const bool walkable = fast && Walkable(root, 0, nested, deepest);
  Walk<kBytes> walk(root, view, stats, clips, clipCount, bounds, kept, nested, executor);
  kept->batch.Start(executor, stats);
  bool done;
  if (!walkable) {
    done = walk.PerPixel();
  } else {
    // The scratch of every depth made before the walk holds references to it.
    walk.Grow(std::size_t(deepest));
    done = walk.Node(root, nullptr, 0);
  }
  kept->batch.Finish();
  return done;
}

}  // namespace

KaTransformPainter::KaTransformPainter(PATH path) : Path(path) {}

KaTransformPainter::~KaTransformPainter() = default;
KaTransformPainter::KaTransformPainter(KaTransformPainter&&) noexcept = default;
KaTransformPainter& KaTransformPainter::operator=(KaTransformPainter&&) noexcept = default;

void KaTransformPainter::Forget() {
  if (kept_) kept_->tables.Clear();
}

std::size_t KaTransformPainter::KeptBytes() const { return kept_ ? kept_->tables.Bytes() : 0; }

void KaTransformPainter::SetKeptBudget(std::size_t bytes) {
  budget_ = bytes;
  if (kept_) kept_->tables.SetBudget(bytes);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& source, KaSurface& target) {
  const CRect all(0, 0, target.Width(), target.Height());
  return PaintPieces(transform, source, target, &all, 1);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& source, KaSurface& target,
                               const CRect& clip) {
  return PaintPieces(transform, source, target, &clip, 1);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& source, KaSurface& target,
                               const KaRectSet& clip) {
  return PaintPieces(transform, source, target, clip.begin(), clip.Count());
}

bool KaTransformPainter::Paint(KaTransform& transform, HDC source, HDC target) {
  stats_ = KaPaintStats();
  const KaSurface* from = GetDCSurface(source);
  KaSurface* to = GetDCSurface(target);
  if (!from || !to) return false;
  CRect clip;
  GetClipRect(target, &clip);  // an empty clip paints nothing but still runs the protocol
  return PaintPieces(transform, *from, *to, &clip, 1);
}

bool KaTransformPainter::PaintPieces(KaTransform& transform, const KaSurface& source, KaSurface& target,
                                     const CRect* clips, int clipCount) {
  stats_ = KaPaintStats();
  if (source.IsEmpty() || target.IsEmpty() || source.Format() != target.Format()) return false;
  if (&source == &target || source.Bits() == target.Bits()) return false;
  if (!kept_) {
    kept_.reset(new (std::nothrow) kafx::detail::TransformPainterKept);
    if (!kept_) return false;
    kept_->tables.SetBudget(budget_);
  }
  const View view{source.Bits(), source.Pitch(), source.Width(), source.Height(), target.Bits(), target.Pitch()};
  const CRect bounds(0, 0, target.Width(), target.Height());
  const bool fast = Path == FAST;
  try {
    kafx::detail::BringUpToDate<CPoint, KaTransform>(transform);
    bool smooth = Sampling == SMOOTH && target.BytesPerPixel() > 1;
    if (smooth) transform.PrepareSmooth();  // on failure, smooth from the rounded cells
    if (smooth && kafx::detail::SmoothIsNearest(transform)) smooth = false;
    kafx::detail::PaintBracket<KaTransform> bracket(transform);
    bool done = false;
    if (smooth) {
      const kafx::detail::SmoothView smoothView{view.source, view.sourcePitch, view.sourceWidth, view.sourceHeight,
                                                view.target, view.targetPitch, target.Format()};
      done = kafx::detail::PaintSmooth(transform, fast, Edges == SOFT, smoothView, stats_, kept_->pieces, clips,
                                       clipCount, bounds, &kept_->tables, executor_);
    } else {
      switch (target.BytesPerPixel()) {
        case 1: done = PaintTree<1>(transform, fast, view, stats_, clips, clipCount, bounds, kept_.get(), executor_); break;
        case 2: done = PaintTree<2>(transform, fast, view, stats_, clips, clipCount, bounds, kept_.get(), executor_); break;
        case 3: done = PaintTree<3>(transform, fast, view, stats_, clips, clipCount, bounds, kept_.get(), executor_); break;
        default: done = PaintTree<4>(transform, fast, view, stats_, clips, clipCount, bounds, kept_.get(), executor_); break;
      }
    }
    bracket.End();
    return done;
  } catch (...) {
    return false;
  }
}
