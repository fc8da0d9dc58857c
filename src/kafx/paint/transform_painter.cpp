#include "kafx/paint/transform_painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

#include "kafx/framework/op_list.h"
#include "kafx/paint/detail/rotation_rows.h"
#include "kafx/base/detail/turn_block.h"
#include "kafx/paint/detail/row_map.h"
#include "kafx/transforms/rotation.h"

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

// The fast path may read a list's spans only where the list's Map composes
// to what a single member answers, and a member that is not a transform ends
// the list's Map with false at every pixel: such a tree is painted by Map.
bool AllMembersAreTransforms(const PIXEL_OP<CPoint>& op) {
  const auto* list = dynamic_cast<const PIXEL_OP_LIST<CPoint>*>(&op);
  if (!list) return true;
  for (std::uint32_t i = 0; i < list->Count; ++i) {
    const PIXEL_OP<CPoint>* member = list->Members[i];
    if (!dynamic_cast<const KaTransform*>(member) || !AllMembersAreTransforms(*member)) return false;
  }
  return true;
}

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

// Elements of a list's span are taken as they stand only when their source
// lies in the rectangle being painted (the member's own Area): a source
// beyond it, or a cell without a source, may be composed further by the
// list's Map, which then decides.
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

template <int kBytes>
class Strips {
 public:
  Strips(const KaTransform& transform, const View& view, KaPaintStats& stats)
      : transform_(transform), view_(view), stats_(stats) {}

  void PerPixel(const CRect& piece) {
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* to = view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(piece.left) * kBytes;
      for (int x = piece.left; x < piece.right; ++x, to += kBytes) MapPixel<kBytes>(transform_, view_, x, y, to);
    }
    stats_.Mapped += piece.Width64() * piece.Height64();
  }

  // member: the list member's rectangle the piece lies in, null for a single
  // transform.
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
    if (transform_.GetColumnSpan(x, piece.top, piece.bottom, c.cells, c.origin, c.extent)) {
      return piece.bottom - piece.top;
    }
    if (!transform_.GetColumnSpan(x, piece.top, piece.top + 1, c.cells, c.origin, c.extent)) return 0;
    const std::int64_t end = std::min<std::int64_t>(piece.bottom, std::int64_t(c.origin.y) + c.extent.cy);
    if (end <= piece.top + 1) return 1;
    if (!transform_.GetColumnSpan(x, piece.top, int(end), c.cells, c.origin, c.extent)) {
      // Not the shape expected: keep the one row that did answer.
      return transform_.GetColumnSpan(x, piece.top, piece.top + 1, c.cells, c.origin, c.extent) ? 1 : 0;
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
      PerPixel(CRect(x0, piece.top, x0 + n, piece.bottom));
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
          MapPixel<kBytes>(transform_, view_, x0 + k, y, to);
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
          MapPixel<kBytes>(transform_, view_, x0 + k, y, to);
          continue;
        }
        const CPoint e = c.cells[j];
        if (unsigned(e.x) - c.lowX < c.widthX && unsigned(e.y) - c.lowY < c.heightY) {
          CopyPixel<kBytes>(to, view_.source + (c.base + std::ptrdiff_t(e.y) * pitch + std::ptrdiff_t(e.x) * kBytes));
        } else if (composeRest) {
          MapPixel<kBytes>(transform_, view_, x0 + k, y, to);
          ++composed;
        }
      }
    }
    return composed;
  }

  const KaTransform& transform_;
  const View& view_;
  KaPaintStats& stats_;
};

// A KaRotation itself (not a subclass, whose Map may answer otherwise) is
// painted row by row with Map's own arithmetic, inline (RotationRows). Where
// the rotation is nearer a quarter turn than a half one, each target row reads
// the source down a column, one cache line a pixel: the piece is then painted
// in strips of 64 columns, so that the lines one strip reads are still cached
// for the next rows. Quarter and half turns proven to be an integer mapping
// are copies: a quarter turn one block turned tile by tile (TurnBlock), a
// half turn row by row. Every pixel's source is computed on its own and
// source and target never share memory, so the order changes no result.
constexpr int kFormulaStrip = 64;

template <int kBytes>
void PaintRotation(const KaRotation& rotation, const View& view, KaPaintStats& stats, const CRect& piece) {
  const kafx::detail::RotationRows rows(rotation, piece);
  const CRect bounds(0, 0, view.sourceWidth, view.sourceHeight);
  // Whole 32-bit words: aligned pixels and pitches.
  const bool words = kBytes == 4 && reinterpret_cast<std::uintptr_t>(view.source) % 4 == 0 &&
                     reinterpret_cast<std::uintptr_t>(view.target) % 4 == 0 && view.sourcePitch % 4 == 0 &&
                     view.targetPitch % 4 == 0;
  // Quarter and half turns whose rounded sources are proven an integer
  // mapping are copies.
  kafx::detail::RotationRows::Grid grid{};
  const bool copies = rows.IntegerGrid(piece, grid);
  const bool steep = std::fabs(rotation.SinAngle) > std::fabs(rotation.CosAngle);
  const std::int64_t strip = steep ? kFormulaStrip : piece.Width64();
  if (copies && grid.cos == 0) {
    // A quarter turn: one block, turned tile by tile.
    CRect block;
    std::int64_t sx = 0, sy = 0;
    if (rows.GridBlock(grid, piece, bounds, block, sx, sy)) {
      kafx::detail::TurnBlock(kBytes, view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes,
                              std::ptrdiff_t(grid.sin) * view.sourcePitch, -std::ptrdiff_t(grid.sin) * kBytes,
                              view.target + std::ptrdiff_t(block.top) * view.targetPitch +
                                  std::ptrdiff_t(block.left) * kBytes,
                              view.targetPitch, block.Width(), block.Height());
    }
    stats.Mapped += piece.Width64() * piece.Height64();
    return;
  }
  const std::ptrdiff_t step = std::ptrdiff_t(grid.cos) * kBytes + std::ptrdiff_t(grid.sin) * view.sourcePitch;
  for (int x0 = piece.left; x0 < piece.right;) {
    const int x1 = piece.right - std::int64_t(x0) > strip ? int(x0 + strip) : piece.right;
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* row = view.target + std::ptrdiff_t(y) * view.targetPitch;
      if (copies) {
        int first = 0, end = 0;
        std::int64_t sx = 0, sy = 0;
        if (!rows.GridRow(grid, y, x0, x1, bounds, first, end, sx, sy)) continue;
        const BYTE* from = view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes;
        BYTE* to = row + std::ptrdiff_t(first) * kBytes;
        for (std::ptrdiff_t i = 0; i < end - first; ++i) CopyPixel<kBytes>(to + i * kBytes, from + i * step);
        continue;
      }
      if (words) {
        rows.Row32(y, x0, x1, bounds, reinterpret_cast<const std::uint32_t*>(view.source), view.sourcePitch / 4,
                   reinterpret_cast<std::uint32_t*>(row));
        continue;
      }
      rows.Row(y, x0, x1, bounds, [&](int x, int sx, int sy) {
        CopyPixel<kBytes>(row + std::ptrdiff_t(x) * kBytes,
                          view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes);
      });
    }
    x0 = x1;
  }
  stats.Mapped += piece.Width64() * piece.Height64();
}

template <int kBytes>
void PaintPiece(const KaTransform& transform, const View& view, KaPaintStats& stats, const CRect& piece,
                bool fast, const CRect* member) {
  if (fast && !member && typeid(transform) == typeid(KaRotation)) {
    PaintRotation<kBytes>(static_cast<const KaRotation&>(transform), view, stats, piece);
    return;
  }
  Strips<kBytes> strips(transform, view, stats);
  if (fast) {
    strips.Fast(piece, member);
  } else {
    strips.PerPixel(piece);
  }
}

void PaintPiece(int bytes, const KaTransform& transform, const View& view, KaPaintStats& stats,
                const CRect& piece, bool fast, const CRect* member) {
  switch (bytes) {
    case 1: PaintPiece<1>(transform, view, stats, piece, fast, member); break;
    case 2: PaintPiece<2>(transform, view, stats, piece, fast, member); break;
    case 3: PaintPiece<3>(transform, view, stats, piece, fast, member); break;
    default: PaintPiece<4>(transform, view, stats, piece, fast, member); break;
  }
}

}  // namespace

// Row tables of the last few transforms painted alone (RowMap).
struct KaTransformPainter::Tables {
  static constexpr int kCount = 4;
  kafx::detail::RowMap maps[kCount];
  std::uint64_t lastUse[kCount] = {};
  std::uint64_t clock = 0;

  kafx::detail::RowMap& For(const KaTransform& transform) {
    int chosen = 0;
    for (int i = 0; i < kCount; ++i) {
      if (maps[i].Transform() == &transform) {
        chosen = i;
        break;
      }
      if (lastUse[i] < lastUse[chosen]) chosen = i;
    }
    lastUse[chosen] = ++clock;
    return maps[chosen];
  }
};

KaTransformPainter::KaTransformPainter(PATH path) : Path(path) {}

KaTransformPainter::~KaTransformPainter() = default;

void KaTransformPainter::Forget() {
  if (!tables_) return;
  for (kafx::detail::RowMap& map : tables_->maps) map.Drop();
}

bool KaTransformPainter::PaintFromTable(KaTransform& transform, const KaSurface& source, KaSurface& target,
                                        const CRect& piece) {
  if (!tables_) {
    tables_.reset(new (std::nothrow) Tables);
    if (!tables_) return false;
  }
  kafx::detail::RowMap& map = tables_->For(transform);
  const BYTE* from = source.Bits();
  const std::ptrdiff_t fromPitch = source.Pitch(), toPitch = target.Pitch();
  bool painted = false;
  switch (target.BytesPerPixel()) {
    case 1: painted = map.Paint<1>(transform, from, fromPitch, source.Width(), source.Height(), target.Bits(), toPitch, piece); break;
    case 2: painted = map.Paint<2>(transform, from, fromPitch, source.Width(), source.Height(), target.Bits(), toPitch, piece); break;
    case 3: painted = map.Paint<3>(transform, from, fromPitch, source.Width(), source.Height(), target.Bits(), toPitch, piece); break;
    default: painted = map.Paint<4>(transform, from, fromPitch, source.Width(), source.Height(), target.Bits(), toPitch, piece); break;
  }
  if (painted) stats_.Spanned += piece.Width64() * piece.Height64();
  return painted;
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

  const View view{source.Bits(), source.Pitch(), source.Width(), source.Height(), target.Bits(), target.Pitch()};
  const CRect bounds(0, 0, target.Width(), target.Height());
  const int bytes = target.BytesPerPixel();
  bool begun = false;
  try {
    if (transform.AreaChanged) transform.UpdateRegions();
    transform.BeginPaint();
    begun = true;
    const bool fast = Path == FAST && AllMembersAreTransforms(transform);
    const bool list = dynamic_cast<const PIXEL_OP_LIST<CPoint>*>(&transform) != nullptr;
    // A single transform painted as one piece may be painted from a table.
    const bool tabled = fast && !list && clipCount == 1 && transform.Covered.GetCount() == 1;
    pieces_.Clear();
    for (const KaRect& covered : transform.Covered) {
      // The pieces this rectangle adds are the part no earlier one held.
      const int first = pieces_.Count();
      for (int c = 0; c < clipCount; ++c) {
        CRect clip;
        if (!clip.IntersectRect(clips[c], bounds)) continue;
        if (!pieces_.Add(covered, clip)) {
          begun = false;
          transform.EndPaint();
          return false;
        }
      }
      for (int p = first; p < pieces_.Count(); ++p) {
        if (tabled && PaintFromTable(transform, source, target, pieces_[p])) continue;
        PaintPiece(bytes, transform, view, stats_, pieces_[p], fast, list ? &covered : nullptr);
      }
    }
    begun = false;
    transform.EndPaint();
  } catch (...) {
    if (begun) {
      try {
        transform.EndPaint();
      } catch (...) {
      }
    }
    return false;
  }
  return true;
}
