#include "kafx/paint/transform_painter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "kafx/base/detail/crowd_rows.h"
#include "kafx/base/detail/kernels.h"
#include "kafx/base/detail/offset_rows.h"
#include "kafx/base/detail/turn_block.h"
#include "kafx/framework/op_list.h"
#include "kafx/paint/detail/composite.h"
#include "kafx/paint/detail/kept_tables.h"
#include "kafx/paint/detail/rotation_rows.h"
#include "kafx/paint/detail/shared_work.h"
#include "kafx/paint/detail/smooth_route.h"
#include "kafx/paint/detail/walk.h"
#include "kafx/tools/detail/surface_rules.h"

namespace kafx {

using kafx::detail::KeptTables;
using kafx::detail::ListOffsetsKey;
using kafx::detail::OffsetsKey;
using kafx::detail::PaintBatch;

namespace {

// A member of a moving crowd: a buffered transform whose buffer is all
// of its Area (so its sources stay in it), answered from its cells
// wherever the list's Map reaches it; where, besides, no earlier member
// may compose a pixel of its own before it (owns), it paints its own
// pixels, those no earlier member covers: copied from its kept offsets
// where no later member meets it, else pixel by pixel from its cells, the
// list's composition going on from the later member holding its answer.
struct CrowdMember {
  bool cells = false;  // answered from its cells
  bool owns = false;   // paints its own pixels from them
  const PIXEL_OP_BUFFER<CPoint>* buffer = nullptr;
  CPoint origin;
  // The buffer's kept table (KeptTables), where it lies on the source: what
  // each cell names, row by row, as (y << 16) | x relative to the buffer
  // (kNone for no source), or for buffers of 2^16 cells or more a side its
  // source offsets (points null); then the rows' and columns' spans (Build).
  const std::uint32_t* offsets = nullptr;
  const std::uint32_t* points = nullptr;
  const std::uint32_t* spans = nullptr;
  // The same points for the earlier members' pieces to go on through (row
  // by row, where its buffer's columns lie apart): set only where every
  // crowd member's table was found before any piece was recorded.
  const std::uint32_t* answers = nullptr;
  // Its neighbours (the members whose Area meets its own) in list order,
  // and their Areas; near[0 .. earlier - 1] come before it.
  const std::uint32_t* near = nullptr;
  const CRect* nearAreas = nullptr;
  std::uint32_t earlier = 0, count = 0;
  // What its later neighbours' Areas span of its own (empty: none meets it).
  CRect laterSpan;
  // The kernel's steps to the same neighbours (crowd_rows.h), count -
  // earlier of them.
  const kafx::detail::CrowdStep* steps = nullptr;
};

}  // namespace

// What a painter keeps between paints: the tables and the scratch of the walk.
struct kafx::detail::TransformPainterKept {
  KeptTables tables;
  WalkScratch walk;
  std::vector<std::uint32_t> description;  // what an overlapping list's table depends on
  // The list painted last at the top of a paint with one clip, and its
  // members' Areas then (empty for the isolated ones): NearestRule::Moved.
  const void* layoutOf = nullptr;
  std::vector<CRect> layout;
  bool layoutMoved = false;  // at that paint
  // Per depth of nested lists, per member: the way back to the member's
  // table of offsets.
  std::vector<std::vector<KeptTables::Slot<OffsetsKey>>> slots;
  std::vector<std::vector<CrowdMember>> crowds;  // per depth of nested lists
  std::vector<std::vector<kafx::detail::CrowdStep>> crowdSteps;  // their steps, per depth
  SmoothCrowd smoothCrowd;                       // an overlapping list's, painted smooth
};

namespace {

// The pixel memory of one paint, with the bounds every read is checked
// against. The source is a sprite whose pixel (0, 0) lies at `at` in the
// target's coordinates: point p reads sprite pixel p - at.
struct View {
  const BYTE* source;
  std::ptrdiff_t sourcePitch;
  int sourceWidth;
  int sourceHeight;
  BYTE* target;
  std::ptrdiff_t targetPitch;
  CPoint at;
  kafx::detail::CompositeRule composite;
  // The sprite's rectangle in the target's coordinates, when it fits the
  // int range (spriteFits); routes that clip against a CRect need it.
  CRect sprite;
  bool spriteFits;

  // The sprite pixel of point (x, y), if there is one.
  bool Sprite(int x, int y, std::int64_t& sx, std::int64_t& sy) const {
    sx = std::int64_t(x) - at.x;
    sy = std::int64_t(y) - at.y;
    return std::uint64_t(sx) < std::uint64_t(sourceWidth) && std::uint64_t(sy) < std::uint64_t(sourceHeight);
  }
  // Whether every route may paint: a copy from a sprite at (0, 0).
  bool Plain() const { return at.x == 0 && at.y == 0 && composite.Copies(); }
  // The sprite pixel of point (x, y) in the target's coordinates, which
  // lies on the sprite.
  template <int kBytes>
  const BYTE* SourceAt(std::int64_t x, std::int64_t y) const {
    return source + std::ptrdiff_t(y - at.y) * sourcePitch + std::ptrdiff_t(x - at.x) * kBytes;
  }
  // Whether the rectangle (x, y, x + width, y + height) lies on the sprite.
  bool Holds(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) const {
    return x >= at.x && y >= at.y && x + width <= std::int64_t(at.x) + sourceWidth &&
           y + height <= std::int64_t(at.y) + sourceHeight;
  }
};

// One source pixel put on the target: a copy, or by the paint's composite.
template <int kBytes, bool kCopies>
inline void Put(const View& view, BYTE* to, const BYTE* from) {
  if constexpr (kCopies) {
    std::memcpy(to, from, kBytes);
  } else {
    kafx::detail::PutPixel<kBytes>(view.composite, to, from);
  }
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
  std::int64_t sx, sy;
  if (!transform.Map(x, y, s) || !view.Sprite(s.x, s.y, sx, sy)) return;
  kafx::detail::PutPixel<kBytes>(view.composite, to,
                                 view.source + std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * kBytes);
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
  // The buffer's origin on the sprite.
  const std::int64_t sx = ox - view.at.x, sy = oy - view.at.y;
  std::int64_t lowX = std::max<std::int64_t>(0, -sx);
  std::int64_t highX = std::min<std::int64_t>(c.extent.cx, view.sourceWidth - sx);
  std::int64_t lowY = std::max<std::int64_t>(0, -sy);
  std::int64_t highY = std::min<std::int64_t>(c.extent.cy, view.sourceHeight - sy);
  if (member) {
    lowX = std::max<std::int64_t>(lowX, member->left - ox);
    highX = std::min<std::int64_t>(highX, member->right - ox);
    lowY = std::max<std::int64_t>(lowY, member->top - oy);
    highY = std::min<std::int64_t>(highY, member->bottom - oy);
  }
  SetRange(lowX, highX, c.lowX, c.widthX);
  SetRange(lowY, highY, c.lowY, c.heightY);
  // Read only with an element in range, which makes it a sprite pixel's offset.
  c.base = std::ptrdiff_t(sy) * view.sourcePitch + std::ptrdiff_t(sx) * bytes;
}

// Column spans read through GetColumnSpan of `spans` (the effect painted, or
// a list's member) in strips, row by row; what they do not answer goes to
// compose's Map (the effect painted itself). kCopies: the paint copies
// (else its composite puts each pixel).
template <int kBytes, bool kCopies>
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
          Put<kBytes, kCopies>(view_, to, source + (base + std::ptrdiff_t(e.y) * pitch + std::ptrdiff_t(e.x) * kBytes));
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
          Put<kBytes, kCopies>(view_, to,
                               view_.source + (c.base + std::ptrdiff_t(e.y) * pitch + std::ptrdiff_t(e.x) * kBytes));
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

// to[i] = from[-i] for n 32-bit words (from points at the first one read).
inline void ReverseWords(BYTE* to, const BYTE* from, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint32_t w;
    std::memcpy(&w, from - i * 4, 4);
    std::memcpy(to + i * 4, &w, 4);
  }
}

// What the rotation routes read: the rows of piece painted now (rowsTop ..
// rowsBottom, all of them unless its rows are shared among threads) and
// what was settled for the whole piece, so that each row is painted as it
// is in a paint of the whole. compose: the effect painted, when pixels
// without a rotation source must be asked of it (a list whose later
// members may still answer for them); null otherwise.
struct RotationPlace {
  const kafx::detail::RotationRows& rows;
  const View& view;
  const CRect& piece;
  const KaTransform* compose;
  int rowsTop, rowsBottom;
  CRect bounds;  // the source surface
  kafx::detail::RotationRows::Grid grid;
  bool copies;  // a quarter, half or whole turn proven an integer mapping: grid holds its steps
  bool words;   // whole aligned 32-bit words
};

template <int kBytes>
struct RotationRoutes {
  static bool Composed(const RotationPlace& p) { return p.compose != nullptr; }
  static bool QuarterTurn(const RotationPlace& p) { return p.copies && p.grid.cos == 0; }
  static bool NoTurn(const RotationPlace& p) { return p.copies && p.grid.cos == 1; }
  static bool HalfTurn(const RotationPlace& p) { return p.copies && p.grid.cos == -1; }
  static bool Words(const RotationPlace& p) { return p.words; }
  static bool Always(const RotationPlace&) { return true; }

  // Which pixels got a source is needed: the plain rows, with a flag each.
  static void Flagged(const RotationPlace& p, KaPaintStats& stats) {
    constexpr int kChunk = kafx::detail::RotationRows::kBatch;
    const View& view = p.view;
    for (int y = p.rowsTop; y < p.rowsBottom; ++y) {
      BYTE* row = view.target + std::ptrdiff_t(y) * view.targetPitch;
      for (std::int64_t x0 = p.piece.left; x0 < p.piece.right; x0 += kChunk) {
        const int x1 = int(std::min<std::int64_t>(p.piece.right, x0 + kChunk));
        bool got[kChunk] = {};
        p.rows.Row(y, int(x0), x1, p.bounds, [&](int x, int sx, int sy) {
          kafx::detail::PutPixel<kBytes>(view.composite, row + std::ptrdiff_t(x) * kBytes,
                                         view.template SourceAt<kBytes>(sx, sy));
          got[x - x0] = true;
        });
        for (int x = int(x0); x < x1; ++x) {
          if (got[x - x0]) continue;
          MapPixel<kBytes>(*p.compose, view, x, y, row + std::ptrdiff_t(x) * kBytes);
          ++stats.Mapped;
          --stats.Rows;
        }
      }
    }
  }

  // An integer mapping's block, the part of it in the rows painted now:
  // copy(from, to, columns, top, bottom), one row down moving the source by
  // (-grid.sin, grid.cos).
  template <class Copy>
  static void Block(const RotationPlace& p, Copy&& copy) {
    CRect block;
    std::int64_t sx = 0, sy = 0;
    if (!p.rows.GridBlock(p.grid, p.piece, p.bounds, block, sx, sy)) return;
    const int top = std::max<int>(block.top, p.rowsTop), bottom = std::min<int>(block.bottom, p.rowsBottom);
    if (top >= bottom) return;
    sx -= std::int64_t(p.grid.sin) * (top - block.top);
    sy += std::int64_t(p.grid.cos) * (top - block.top);
    const View& view = p.view;
    copy(view.template SourceAt<kBytes>(sx, sy),
         view.target + std::ptrdiff_t(top) * view.targetPitch + std::ptrdiff_t(block.left) * kBytes,
         std::ptrdiff_t(block.Width()), top, bottom);
  }

  // A quarter turn, tile by tile; composited, each tile turned into a
  // scratch block first (every pixel of the block has a source), then put
  // on the target row by row.
  static void TurnBlocks(const RotationPlace& p, KaPaintStats&) {
    const std::ptrdiff_t across = std::ptrdiff_t(p.grid.sin) * p.view.sourcePitch;
    const std::ptrdiff_t down = -std::ptrdiff_t(p.grid.sin) * kBytes;
    Block(p, [&](const BYTE* from, BYTE* to, std::ptrdiff_t n, int top, int bottom) {
      if (p.view.composite.Copies()) {
        kafx::detail::TurnBlock(kBytes, from, across, down, to, p.view.targetPitch, int(n), bottom - top);
        return;
      }
      constexpr int kColumns = 64, kRows = 32;
      BYTE scratch[kColumns * kRows * kBytes];
      const int rows = bottom - top;
      for (int y0 = 0; y0 < rows; y0 += kRows) {
        const int h = std::min(kRows, rows - y0);
        for (std::ptrdiff_t x0 = 0; x0 < n; x0 += kColumns) {
          const int w = int(std::min<std::ptrdiff_t>(kColumns, n - x0));
          kafx::detail::TurnBlock(kBytes, from + x0 * across + std::ptrdiff_t(y0) * down, across, down, scratch,
                                  std::ptrdiff_t(w) * kBytes, w, h);
          for (int i = 0; i < h; ++i) {
            kafx::detail::PutRun<kBytes>(p.view.composite,
                                         to + std::ptrdiff_t(y0 + i) * p.view.targetPitch + x0 * kBytes,
                                         scratch + std::ptrdiff_t(i) * w * kBytes, w);
          }
        }
      }
    });
  }
  // No turn at all: the rows as they stand (composited, a run each).
  static void CopyRows(const RotationPlace& p, KaPaintStats&) {
    Block(p, [&](const BYTE* from, BYTE* to, std::ptrdiff_t n, int top, int bottom) {
      if (p.view.composite.Copies()) {
        kafx::detail::CopyBlock(to, p.view.targetPitch, from, p.view.sourcePitch, std::size_t(n) * kBytes,
                                bottom - top);
        return;
      }
      for (int y = top; y < bottom; ++y, from += p.view.sourcePitch, to += p.view.targetPitch) {
        kafx::detail::PutRun<kBytes>(p.view.composite, to, from, int(n));
      }
    });
  }
  // A half turn: each row backwards, in words the compiler can reverse a
  // vector at a time (source and target never overlap); composited, each
  // row reversed into a scratch run first.
  static void ReverseRows(const RotationPlace& p, KaPaintStats&) {
    Block(p, [&](const BYTE* from, BYTE* to, std::ptrdiff_t n, int top, int bottom) {
      const bool copies = p.view.composite.Copies();
      for (int y = top; y < bottom; ++y, from -= p.view.sourcePitch, to += p.view.targetPitch) {
        if (!copies) {
          constexpr std::ptrdiff_t kRun = 256;
          BYTE run[kRun * kBytes];
          for (std::ptrdiff_t i0 = 0; i0 < n; i0 += kRun) {
            const std::ptrdiff_t m = std::min(kRun, n - i0);
            for (std::ptrdiff_t i = 0; i < m; ++i) CopyPixel<kBytes>(run + i * kBytes, from - (i0 + i) * kBytes);
            kafx::detail::PutRun<kBytes>(p.view.composite, to + i0 * kBytes, run, int(m));
          }
        } else if (kBytes == 4) {
          ReverseWords(to, from, n);
        } else {
          for (std::ptrdiff_t i = 0; i < n; ++i) CopyPixel<kBytes>(to + i * kBytes, from - i * kBytes);
        }
      }
    });
  }
  // 32-bit rows in tiles (RotationRows::Block32At); composited, each tile
  // of rows gathered into a scratch block first, no source marked as what
  // the composite leaves the target under, then put on the target row by
  // row through the kernels.
  static void WordBlocks(const RotationPlace& p, KaPaintStats&) {
    const View& view = p.view;
    const auto* source = reinterpret_cast<const std::uint32_t*>(view.source);
    const std::ptrdiff_t pitch = view.sourcePitch / 4, targetPitch = view.targetPitch / 4;
    const CRect rows(p.piece.left, p.rowsTop, p.piece.right, p.rowsBottom);
    if (rows.IsRectEmpty()) return;
    if (view.composite.Copies()) {
      p.rows.Block32At(rows, p.bounds, view.at, source, pitch,
                       reinterpret_cast<std::uint32_t*>(view.target) + std::ptrdiff_t(rows.top) * targetPitch +
                           rows.left,
                       targetPitch);
      return;
    }
    constexpr int kColumns = 256, kRows = 16;
    std::uint32_t scratch[kColumns * kRows];
    const std::uint32_t none = view.composite.NoSource();
    for (int x0 = rows.left; x0 < rows.right; x0 += std::min(kColumns, rows.right - x0)) {
      const int w = std::min(kColumns, rows.right - x0);
      for (int y0 = rows.top; y0 < rows.bottom; y0 += std::min(kRows, rows.bottom - y0)) {
        const int h = std::min(kRows, rows.bottom - y0);
        std::fill(scratch, scratch + std::ptrdiff_t(w) * h, none);
        p.rows.Block32At(CRect(x0, y0, x0 + w, y0 + h), p.bounds, view.at, source, pitch, scratch, w);
        for (int i = 0; i < h; ++i) {
          kafx::detail::PutRun<4>(view.composite,
                                  view.target + std::ptrdiff_t(y0 + i) * view.targetPitch + std::ptrdiff_t(x0) * 4,
                                  reinterpret_cast<const BYTE*>(scratch + std::ptrdiff_t(i) * w), w);
        }
      }
    }
  }
  // The plain rows, in strips of columns where the turn is steep.
  template <bool kCopies>
  static void PixelRowsOf(const RotationPlace& p) {
    const View& view = p.view;
    const std::int64_t strip = p.rows.Steep() ? kafx::detail::RotationRows::kStrip : p.piece.Width64();
    for (int x0 = p.piece.left; x0 < p.piece.right;) {
      const int x1 = p.piece.right - std::int64_t(x0) > strip ? int(x0 + strip) : p.piece.right;
      for (int y = p.rowsTop; y < p.rowsBottom; ++y) {
        BYTE* row = view.target + std::ptrdiff_t(y) * view.targetPitch;
        p.rows.Row(y, x0, x1, p.bounds, [&](int x, int sx, int sy) {
          Put<kBytes, kCopies>(view, row + std::ptrdiff_t(x) * kBytes, view.template SourceAt<kBytes>(sx, sy));
        });
      }
      x0 = x1;
    }
  }
  static void PixelRows(const RotationPlace& p, KaPaintStats&) {
    if (p.view.composite.Copies()) {
      PixelRowsOf<true>(p);
    } else {
      PixelRowsOf<false>(p);
    }
  }

  struct Route {
    bool (*takes)(const RotationPlace&);
    void (*paint)(const RotationPlace&, KaPaintStats&);
    std::int64_t KaPaintStats::*counts;  // the statistic the route's pixels count as
  };
  // Tried in order; the first that takes the piece paints it.
  static constexpr Route kRoutes[] = {
      {Composed, Flagged, &KaPaintStats::Rows},  // less the pixels it sends to Map
      {QuarterTurn, TurnBlocks, &KaPaintStats::Copied},
      {NoTurn, CopyRows, &KaPaintStats::Copied},
      {HalfTurn, ReverseRows, &KaPaintStats::Copied},
      {Words, WordBlocks, &KaPaintStats::Rows},
      {Always, PixelRows, &KaPaintStats::Rows},
  };
};

// The rows rowsTop .. rowsBottom of a rotation's piece, by the first
// rotation route that takes it. The sprite must fit the int range
// (View::spriteFits): its rectangle is the rows' bounds.
template <int kBytes>
void PaintRotation(const KaRowFormula& formula, const View& view, KaPaintStats& stats, const CRect& piece,
                   const KaTransform* compose, int rowsTop, int rowsBottom) {
  const kafx::detail::RotationRows rows(formula, piece);
  RotationPlace place{rows, view, piece, compose, rowsTop, rowsBottom, view.sprite, {}, false, false};
  place.copies = !compose && rows.IntegerGrid(piece, place.grid);
  place.words = kBytes == 4 && reinterpret_cast<std::uintptr_t>(view.source) % 4 == 0 &&
                reinterpret_cast<std::uintptr_t>(view.target) % 4 == 0 && view.sourcePitch % 4 == 0 &&
                view.targetPitch % 4 == 0;
  for (const auto& route : RotationRoutes<kBytes>::kRoutes) {
    if (!route.takes(place)) continue;
    route.paint(place, stats);
    stats.*route.counts += piece.Width64() * (std::int64_t(rowsBottom) - rowsTop);
    return;
  }
}

// Target rows from a table of source offsets relative to from (kNone: the
// pixel keeps its value). Everything in locals: the stores through the byte
// pointers could otherwise alias what the loop reads. Out of line: inlined
// into a caller, the compiler turned the select below into a branch (case 9
// of many small lenses 15 to 20 % slower). Aligned to a page: where its
// loop fell moved it by 16 bytes within a cache line, and, with the line
// kept, by its place within the page, and either way painting many small
// effects one by one ran 20 to 25 % slower (the crowd kernel's code before
// it moved it so). On a page of its own the code elsewhere no longer moves
// it; the cost is at most a page of padding a form. The WebAssembly build paints
// 32-bit rows by the kernel table's offset rows (a SIMD form, and the plain
// one, this loop again: offset_rows.h); elsewhere the table has the plain
// form only and the loop stays here: painted through the table, case 9's
// bubbles ran 20 to 30 % slower (a call for each member row of 32 pixels,
// or where the code then fell).
template <int kBytes>
[[gnu::noinline, gnu::aligned(4096)]] void PaintOffsets(const BYTE* from, const std::uint32_t* offsets, BYTE* target, std::ptrdiff_t pitch, int width,
                  int height) {
#if defined(__wasm_simd128__)
  if constexpr (kBytes == 4) {
    static_assert(KeptTables::kNone == kafx::detail::kNoOffset, "the offset rows' marker is the kept tables'");
    kafx::detail::ActiveKernels().offset_rows32(from, offsets, target, pitch, width, height);
    return;
  }
#endif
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

// PaintOffsets for a paint that composites: 32-bit rows gathered into a
// scratch run (no source marked as what the composite leaves the target
// under) and put through the kernels, other sizes pixel by pixel.
template <int kBytes>
void PutOffsets(const kafx::detail::CompositeRule& rule, const BYTE* from, const std::uint32_t* offsets, BYTE* target,
                std::ptrdiff_t pitch, int width, int height) {
  for (int j = 0; j < height; ++j, offsets += width, target += pitch) {
    if constexpr (kBytes == 4) {
      constexpr int kRun = 256;
      std::uint32_t run[kRun];
      const std::uint32_t none = rule.NoSource();
      for (int k0 = 0; k0 < width; k0 += kRun) {
        const int n = std::min(kRun, width - k0);
        for (int k = 0; k < n; ++k) {
          const std::uint32_t o = offsets[k0 + k];
          std::uint32_t value = none;
          if (o != KeptTables::kNone) std::memcpy(&value, from + o, 4);
          run[k] = value;
        }
        kafx::detail::PutRun<4>(rule, target + std::ptrdiff_t(k0) * 4, reinterpret_cast<const BYTE*>(run), n);
      }
    } else {
      BYTE* to = target;
      for (int k = 0; k < width; ++k, to += kBytes) {
        const std::uint32_t o = offsets[k];
        if (o != KeptTables::kNone) kafx::detail::PutPixel<kBytes>(rule, to, from + o);
      }
    }
  }
}

// Target rows from a table of offsets, by the paint's composite.
template <int kBytes>
inline void PaintOffsetsAs(const View& view, const BYTE* from, const std::uint32_t* offsets, BYTE* target,
                           std::ptrdiff_t pitch, int width, int height) {
  if (view.composite.Copies()) {
    PaintOffsets<kBytes>(from, offsets, target, pitch, width, height);
  } else {
    PutOffsets<kBytes>(view.composite, from, offsets, target, pitch, width, height);
  }
}

template <int kBytes>
class NearestRule;

template <int kBytes>
using NearestWalk = kafx::detail::Walk<CPoint, KaTransform, NearestRule<kBytes>>;

// The nearest paint's routes and per-pixel rule (detail/walk.h walks the
// tree): a piece of one effect by the first route of kRoutes that takes
// its offer, and the pixels of overlapping list members as the list's Map
// composes them.
template <int kBytes>
class NearestRule {
 public:
  using Walk = NearestWalk<kBytes>;

  NearestRule(const View& view, KaPaintStats& stats, kafx::detail::TransformPainterKept* kept, KaExecutor* executor)
      : view_(view), stats_(stats), kept_(kept), executor_(executor) {}

  // What a route reads of the piece it is offered.
  struct Place {
    Walk& walk;
    const KaTransform& node;
    const KaTransformOffer& offer;
    const CRect& piece;
    const CRect* member;  // the list member's rectangle the piece lies in; null for the root
    bool whole;           // all of the effect's rectangle on the target, under one clip
    // Inside nested lists a pixel the member has no source for may still
    // be answered by a later list: those go to the painted effect's Map.
    bool compose;
  };

  struct Route {
    int offer;  // the kind of offer it takes, or kafx::detail::kAnyOffer
    bool (*takes)(const Place&);
    // Paints the piece; false when it turns out not to take it after all
    // (no kept table for it), and the next row is tried.
    bool (NearestRule::*paint)(const Place&);
    // The statistic the route's pixels count as; null where the route
    // counts them itself (it sends some of them to another).
    std::int64_t KaPaintStats::*counts;
  };

  static bool Always(const Place&) { return true; }
  static bool NoCellsComposed(const Place& p) { return !p.offer.Cells && p.compose; }
  static bool NoCells(const Place& p) { return !p.offer.Cells; }
  static bool ShiftedAlone(const Place& p) { return p.offer.Shifts && !p.compose; }
  static bool WholeAlone(const Place& p) { return p.whole && !p.compose; }

  // Every way a pixel of one effect is painted, in the order tried; Map last.
  static const Route kRoutes[];  // defined below the class

  void Leaf(Walk& walk, const KaTransform& node, const KaTransformOffer& offer, const CRect& piece,
            const CRect* member, bool whole) {
    const Place place{walk, node, offer, piece, member, whole, member && walk.Nested()};
    for (const Route& route : kRoutes) {
      if (!kafx::detail::Takes(route.offer, offer.Kind) || !route.takes(place) || !(this->*route.paint)(place)) continue;
      if (route.counts) stats_.*route.counts += piece.Width64() * piece.Height64();
      return;
    }
  }

  void Mapped(const KaTransform& effect, const CRect& piece) { MapRows(effect, piece); }

  // The members of a list that meet others. The list's own Map is what the
  // effect painted answers for their pixels when the list is that effect,
  // or when no member's answer can leave the member's Area (none then
  // leaves the list's); each pixel then goes, once, through that Map over
  // the few members the grid names for it. Otherwise the painted effect's
  // Map answers.
  bool Overlaps(Walk& walk, const KaTransformOffer& offer, int depth) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    kafx::detail::ListScratch& at = walk.Depth(depth);
    bool listAnswers = depth == 0;
    if (!listAnswers) {
      listAnswers = true;
      for (std::uint32_t i = 0; i < list.Count && listAnswers; ++i) {
        if (!at.isolated[i]) listAnswers = SourcesStayInArea(*offer.Kept[i].Interface);
      }
    }
    // Members that cover one rectangle each: a pixel is then painted by the
    // first member whose rectangle holds it, found through the grid,
    // instead of subtracting rectangles from one another.
    const bool owned = listAnswers && walk.OwnedByCover(list, depth);
    if (listAnswers) walk.MakeGrid(list, depth);
    at.shared.Clear();
    if (owned) {
      Composed(walk, offer, depth);
      return true;
    }
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (at.isolated[i]) continue;
      for (const KaRect& covered : list.Members[i]->Covered) {
        if (!walk.EachNew(at.shared, covered, [&](const CRect& piece) {
              if (listAnswers) {
                std::uint32_t* none = nullptr;
                GridRows(walk, offer, at, piece, UINT32_MAX, none);
              } else {
                MapRows(walk.Root(), piece);
              }
            })) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  using Grid = kafx::detail::MemberGrid;

  bool MapByRoot(const Place& p) {
    MapRows(p.walk.Root(), p.piece);
    return true;
  }
  bool MapByOwner(const Place& p) {
    MapRows(p.member ? p.walk.Root() : p.node, p.piece);
    return true;
  }
  bool NoSource(const Place&) { return true; }

  // Whether a member's answers always lie in its own Area: a rotation's, and
  // a buffered transform's whose buffer does not reach beyond it.
  static bool SourcesStayInArea(const KaTransform& member) {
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

  // The pixels of a list's overlapping members, each painted by the first
  // member whose rectangle holds it, through the list's Map. For a list
  // whose members answer only from what their offers describe (cells named
  // by serial numbers, rotation formulas) and that stays as it was, the
  // sources found are kept as a table of source offsets, keyed on all of
  // that, and the next paints are copies.
  void Composed(Walk& walk, const KaTransformOffer& offer, int depth) {
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    kafx::detail::ListScratch& at = walk.Depth(depth);
    auto each = [&](auto&& paint) {
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (at.isolated[i]) continue;
        walk.EachClipped(at.covers[i], [&](const CRect& piece) { paint(piece, i); });
      }
    };
    KeptTables::Table* table = nullptr;
    bool toFill = false;
    std::vector<std::uint32_t>& description = kept_->description;
    std::size_t pixels = 0;
    if (depth == 0 && walk.OneClip() && !Moved(list, at) && Describe(walk, offer, at, description)) {
      each([&](const CRect& piece, std::uint32_t) { pixels += std::size_t(piece.Width()) * std::size_t(piece.Height()); });
      std::uint64_t hash = 0xCBF29CE484222325ull;
      for (std::uint32_t w : description) hash = (hash ^ w) * 0x100000001B3ull;
      ListOffsetsKey key;
      key.description = hash;
      key.pitch = view_.sourcePitch;
      key.words = int(description.size());
      key.bytes = kBytes;
      BeforeFind(walk, pixels + description.size() + 1);
      table = kept_->tables.Find(key, pixels + description.size() + 1, toFill);
      // The description is kept after the offsets and compared in full: a
      // hash alone could take another list for this one.
      if (table && !toFill &&
          !std::equal(description.begin(), description.end(), table->words.begin() + std::ptrdiff_t(pixels) + 1)) {
        table = nullptr;
      }
    }
    if (table && !toFill) {
      const std::uint32_t* offsets = table->words.data();
      each([&](const CRect& piece, std::uint32_t) {
        OffsetRows(walk, view_.source, offsets, piece);
        offsets += std::size_t(piece.Width()) * std::size_t(piece.Height());
      });
      stats_.Tabled += table->words[pixels];
      return;
    }
    std::uint32_t* record = table ? table->words.data() : nullptr;
    // A table being made needs the count of its pixels painted: the batch
    // runs before and after them.
    PaintBatch& batch = walk.Batch();
    if (table) batch.Run();
    const std::int64_t before = stats_.Mapped + batch.Counted().Mapped;
    if (!table && view_.Plain()) {
      // No table of the composition (a list whose members move): each
      // member's pixels from its own cells. (A placed sprite or another
      // composite: pixel by pixel through the grid, below.)
      walk.FindNeighbours(list, depth);
      if (kept_->crowds.size() <= std::size_t(depth)) kept_->crowds.resize(std::size_t(depth) + 1);
      std::vector<CrowdMember>& crowd = kept_->crowds[std::size_t(depth)];
      crowd.assign(list.Count, CrowdMember());
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (!at.isolated[i]) Crowd(offer, at, i, crowd[i]);
      }
      // Where no lookup can let a table go, every table is found first and
      // the pieces go on through the later members' points; else each is
      // looked up just before its pieces are recorded (a lookup may let
      // another table go, after the recorded pieces ran).
      std::size_t words = 0;
      for (const CrowdMember& m : crowd) {
        if (m.cells) words += TableWords(m.buffer->cx, m.buffer->cy);
      }
      const bool first = !kept_->tables.MayEvict(words);
      if (first) {
        for (std::uint32_t i = 0; i < list.Count; ++i) {
          CrowdMember& m = crowd[i];
          if (!m.cells) continue;
          CrowdTable(walk, m, SlotOf(depth, i));
          m.answers = m.points;
        }
      }
      if (kept_->crowdSteps.size() <= std::size_t(depth)) kept_->crowdSteps.resize(std::size_t(depth) + 1);
      CrowdSteps(crowd, kept_->crowdSteps[std::size_t(depth)]);
      auto paint = [&](std::uint32_t i) {
        if (crowd[i].owns && !first) CrowdTable(walk, crowd[i], SlotOf(depth, i));
        walk.EachClipped(at.covers[i], [&](const CRect& piece) {
          if (crowd[i].owns) {
            CrowdRows(walk, offer, at, crowd.data(), i, piece);
          } else {
            std::uint32_t* none = nullptr;
            GridRows(walk, offer, at, piece, i, none);
          }
        });
      };
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (!at.isolated[i]) paint(i);
      }
      return;
    }
    each([&](const CRect& piece, std::uint32_t i) { GridRows(walk, offer, at, piece, i, record); });
    if (table) {
      batch.Run();
      table->words[pixels] = std::uint32_t(stats_.Mapped + batch.Counted().Mapped - before);
      std::copy(description.begin(), description.end(), table->words.begin() + std::ptrdiff_t(pixels) + 1);
    }
  }

  // Whether list keeps moving: a member that meets another has moved, or a
  // member came to meet others or ceased to, since the painter's last paint
  // of list and also between the two paints before. Its description then
  // differs from the last paint's, so a list whose members move every frame
  // is not described only to miss its table (400 moving members: 25 us a
  // frame). A list that moved once is described at once, as before; one
  // that stops after moving from its second still paint on.
  bool Moved(const PIXEL_OP_LIST<CPoint>& list, const kafx::detail::ListScratch& at) {
    std::vector<CRect>& layout = kept_->layout;
    // Another list than last time is described: it may stand still.
    const bool same = kept_->layoutOf == &list;
    bool moved = same && layout.size() != list.Count;
    kept_->layoutOf = &list;
    layout.resize(list.Count);
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      const CRect area = at.isolated[i] ? CRect() : CRect(list.Members[i]->Area);
      moved = moved || (same && layout[i] != area);
      layout[i] = area;
    }
    const bool before = kept_->layoutMoved;
    kept_->layoutMoved = moved;
    return moved && before;
  }

  // What the list's Map over its overlapping members depends on, in words:
  // false when a member's answers are not all described by its offer, or the
  // sources could not be kept as 32-bit offsets.
  bool Describe(const Walk& walk, const KaTransformOffer& offer, const kafx::detail::ListScratch& at,
                std::vector<std::uint32_t>& description) const {
    if (view_.sourcePitch <= 0 ||
        std::int64_t(view_.sourcePitch) * view_.sourceHeight >= std::int64_t(KeptTables::kNone) - 1) {
      return false;
    }
    const PIXEL_OP_LIST<CPoint>& list = *offer.List;
    description.clear();
    auto put = [&](std::int64_t v) {
      description.push_back(std::uint32_t(v));
      description.push_back(std::uint32_t(std::uint64_t(v) >> 32));
    };
    auto bits = [](float f) {
      std::uint32_t b;
      std::memcpy(&b, &f, 4);
      return b;
    };
    for (const CRect& r : {walk.Clip(), walk.Bounds()}) {
      put(r.left), put(r.top), put(r.right), put(r.bottom);
    }
    put(view_.sourceWidth), put(view_.sourceHeight), put(view_.at.x), put(view_.at.y), put(list.Count);
    // Members standing alone matter only where a member's source may leave
    // its Area (and land in theirs).
    bool alone = true;
    for (std::uint32_t i = 0; i < list.Count && alone; ++i) {
      if (!at.isolated[i]) alone = SourcesStayInArea(*offer.Kept[i].Interface);
    }
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (at.isolated[i] && alone) continue;
      const KaTransform& member = *offer.Kept[i].Interface;
      KaTransformOffer o;
      member.Offer(o);
      const KaRect& a = member.Area;
      const CRect& c = at.covers[i];
      put(i), put(o.Kind), put(a.left), put(a.top), put(a.right), put(a.bottom);
      put(c.left), put(c.top), put(c.right), put(c.bottom);
      if (o.Kind == KaTransformOffer::CELLS) {
        put(o.Cells ? std::int64_t(o.Cells->Serial) : -1), put(o.Origin.x), put(o.Origin.y);
      } else if (o.Kind == KaTransformOffer::ROW_FORMULA) {
        const KaRowFormula& f = o.Rows;
        put(f.Area.left), put(f.Area.top), put(f.Area.right), put(f.Area.bottom);
        description.push_back(bits(f.AxisX)), description.push_back(bits(f.AxisY));
        description.push_back(bits(f.CosAngle)), description.push_back(bits(f.SinAngle));
      } else {
        return false;
      }
    }
    return true;
  }

  // The list's Map, pixel by pixel: the members containing the current
  // point, in list order, found through the grid's cell of that point.
  // owner: the member the piece belongs to; a pixel an earlier member's
  // rectangle (covers) holds is that member's to paint (UINT32_MAX: every
  // pixel is painted). record: where to write, pixel by pixel, the source
  // offset painted (kNone for none), when the sources are being kept.
  void GridPiece(PIXEL_OP_LIST<CPoint>* list, const KaKeptMember<KaTransform>* kept, const Grid& grid,
                 const CRect* covers, const CRect& piece, std::uint32_t owner, std::uint32_t*& record,
                 KaPaintStats& stats) const {
    PIXEL_OP<CPoint>* const* members = list->Members;
    const std::uint32_t* const items = grid.items.data();
    std::int64_t painted = 0;
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* to = view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(piece.left) * kBytes;
      for (int x = piece.left; x < piece.right; ++x, to += kBytes) {
        if (owner != UINT32_MAX) {
          // Cells list members in order: an earlier owner comes first.
          const CPoint p(x, y);
          const std::size_t at = grid.CellOf(p);
          const std::uint32_t* m = items + grid.start[at];
          const std::uint32_t* end = items + grid.start[at + 1];
          while (m != end && *m < owner && !covers[*m].PtInRect(p)) ++m;
          if (m != end && *m < owner) {
            if (record) *record++ = KeptTables::kNone;
            continue;
          }
        }
        ++painted;
        CPoint current(x, y), source(x, y);
        bool answer = true;
        Compose(members, kept, grid, 0, current, source, answer);
        std::int64_t sx, sy;
        if (!answer || !view_.Sprite(source.x, source.y, sx, sy)) {
          if (record) *record++ = KeptTables::kNone;
          continue;
        }
        const std::ptrdiff_t at = std::ptrdiff_t(sy) * view_.sourcePitch + std::ptrdiff_t(sx) * kBytes;
        if (record) *record++ = std::uint32_t(at);
        kafx::detail::PutPixel<kBytes>(view_.composite, to, view_.source + at);
      }
    }
    stats.Mapped += painted;
  }

  void Crowd(const KaTransformOffer& offer, const kafx::detail::ListScratch& at, std::uint32_t i, CrowdMember& m) {
    const KaTransform& member = *offer.Kept[i].Interface;
    KaTransformOffer o;
    member.Offer(o);
    const KaRect& a = member.Area;
    if (o.Kind != KaTransformOffer::CELLS || !o.Cells) return;
    const PIXEL_OP_BUFFER<CPoint>& cells = *o.Cells;
    if (o.Origin.x != a.left || o.Origin.y != a.top || cells.cx != a.Width64() || cells.cy != a.Height64()) return;
    m.cells = true;
    m.buffer = &cells;
    m.origin = o.Origin;
    m.near = at.near.data() + at.nearStart[i];
    m.nearAreas = at.nearAreas.data() + at.nearStart[i];
    m.count = at.nearStart[i + 1] - at.nearStart[i];
    m.earlier = 0;
    PIXEL_OP<CPoint>* const* members = offer.List->Members;
    bool owns = at.covers[i] == a;
    for (std::uint32_t k = 0; k < m.count; ++k) {
      if (m.near[k] > i) break;
      // A pixel an earlier member's Area holds is composed from that member
      // first: only members covering all of their Area keep this simple.
      // The count of them stays whole all the same: the composition through
      // the cells goes on from the later ones only.
      if (at.covers[m.near[k]] != members[m.near[k]]->Area) owns = false;
      m.earlier = k + 1;
    }
    m.owns = owns;
    const CRect own(a.left, a.top, a.right, a.bottom);
    for (std::uint32_t k = m.earlier; k < m.count; ++k) {
      CRect meet;
      if (!meet.IntersectRect(m.nearAreas[k], own)) continue;
      if (m.laterSpan.IsRectEmpty()) {
        m.laterSpan = meet;
      } else {
        m.laterSpan.UnionRect(m.laterSpan, meet);
      }
    }
  }

  // Each crowd member's steps to its later neighbours, through their kept
  // points where every table was found first (answers).
  static void CrowdSteps(std::vector<CrowdMember>& crowd, std::vector<kafx::detail::CrowdStep>& steps) {
    std::size_t total = 0;
    for (const CrowdMember& m : crowd) {
      if (m.cells) total += m.count - m.earlier;
    }
    steps.resize(total);
    std::size_t at = 0;
    for (CrowdMember& m : crowd) {
      if (!m.cells) continue;
      m.steps = steps.data() + at;
      at += m.count - m.earlier;
    }
    kafx::detail::CrowdStep* step = steps.data();
    for (const CrowdMember& m : crowd) {
      if (!m.cells) continue;
      const CRect own(m.origin.x, m.origin.y, m.origin.x + m.buffer->cx, m.origin.y + m.buffer->cy);
      for (std::uint32_t k = m.earlier; k < m.count; ++k, ++step) {
        *step = kafx::detail::CrowdStep{kafx::detail::kCrowdNone, 0, nullptr, 0, 0, 0, nullptr, 0};
        CRect meet;
        if (meet.IntersectRect(m.nearAreas[k], own)) {
          meet.OffsetRect(-m.origin.x, -m.origin.y);
          step->corner = std::uint32_t(meet.left) | std::uint32_t(meet.top) << 16;
          step->extent = std::uint32_t(meet.Width() - 1) | std::uint32_t(meet.Height() - 1) << 16;
        }
        const CrowdMember& n = crowd[m.near[k]];
        if (n.answers && std::int64_t(n.buffer->cx) * n.buffer->cy < (std::int64_t(1) << 31)) {
          step->points = n.answers;
          step->width = std::uint32_t(n.buffer->cx);
          step->dx = n.origin.x - m.origin.x, step->dy = n.origin.y - m.origin.y;
          step->later = n.steps;
          step->laters = int(n.count - n.earlier);
        }
      }
    }
  }

  // The kept offsets of a crowd member's buffer, where it lies on the source.
  void CrowdTable(Walk& walk, CrowdMember& m, KeptTables::Slot<OffsetsKey>& slot) {
    const PIXEL_OP_BUFFER<CPoint>& cells = *m.buffer;
    const CPoint a = m.origin;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const std::int64_t right = std::int64_t(a.x) + cells.cx, bottom = std::int64_t(a.y) + cells.cy;
    if (a.x >= 0 && a.y >= 0 && right <= view_.sourceWidth && bottom <= view_.sourceHeight && pitch > 0 &&
        std::int64_t(cells.cy) * pitch < std::int64_t(KeptTables::kNone)) {
      OffsetsKey key;
      key.serial = cells.Serial;
      key.pitch = pitch;
      key.width = cells.cx;
      key.height = cells.cy;
      key.bytes = kBytes;
      key.points = cells.cx < 0xFFFF && cells.cy < 0xFFFF;
      bool toFill = false;
      const std::size_t words = TableWords(cells.cx, cells.cy);
      BeforeFind(walk, words);
      KeptTables::Table* table = kept_->tables.Find(key, words, toFill, slot);
      if (table) {
        if (toFill) Build(cells, 0, 0, cells.cx, cells.cy, *table, key.points);
        (key.points ? m.points : m.offsets) = table->words.data();
        m.spans = table->words.data() + std::size_t(cells.cx) * std::size_t(cells.cy);
      }
    }
  }

  // CrowdPiece over bands of rows.
  void CrowdRows(Walk& walk, const KaTransformOffer& offer, const kafx::detail::ListScratch& at,
                 const CrowdMember* crowd, std::uint32_t index, const CRect& piece) {
    const NearestRule* self = this;
    const Grid* grid = &at.grid;
    const CRect* covers = at.covers.data();
    PIXEL_OP_LIST<CPoint>* list = offer.List;
    const KaKeptMember<KaTransform>* kept = offer.Kept;
    walk.Batch().Add(piece, kafx::detail::kTable,
                     [self, grid, covers, list, kept, crowd, index](const CRect& rows, KaPaintStats& stats) {
                       self->CrowdPiece(list, kept, *grid, covers, crowd, index, rows, stats);
                     });
  }

  // The rows of crowd member index's piece: each row cut into the runs no
  // earlier neighbour covers.
  void CrowdPiece(PIXEL_OP_LIST<CPoint>* list, const KaKeptMember<KaTransform>* kept, const Grid& grid,
                  const CRect* covers, const CrowdMember* crowd, std::uint32_t index, const CRect& piece,
                  KaPaintStats& stats) const {
    const CrowdMember& m = crowd[index];
    PIXEL_OP<CPoint>* const* members = list->Members;
    const PIXEL_OP_BUFFER<CPoint>& cells = *m.buffer;
    const std::int64_t ox = m.origin.x, oy = m.origin.y;
    const unsigned cx = unsigned(cells.cx), cy = unsigned(cells.cy);
    const std::uint32_t* const spans = m.spans;
    const BYTE* const from = view_.source + std::ptrdiff_t(oy) * view_.sourcePitch + std::ptrdiff_t(ox) * kBytes;
    std::int64_t tabled = 0, spanned = 0, mapped = 0;
    const std::ptrdiff_t pitch = view_.sourcePitch;
    // The later neighbours meeting the buffer, for the kernel (crowd_rows.h):
    // 32-bit pixels, and not more neighbours than it takes (else, and for
    // other pixel sizes, the points are tested one by one). Of each: its
    // rectangle relative to the buffer, its step and its index in m.near.
    constexpr int kMostLater = kafx::detail::kCrowdRunNeighbours;
    CRect laterRects[kMostLater];
    const kafx::detail::CrowdStep* laterStep[kMostLater];
    std::uint32_t laterNear[kMostLater];
    int laters = 0;
    bool kernel = kBytes == 4 && m.points && m.steps;
    const bool narrow = std::int64_t(pitch) * view_.sourceHeight < (std::int64_t(1) << 31);
    if (kernel) {
      const CRect area(int(ox), int(oy), int(ox + cx), int(oy + cy));
      for (std::uint32_t k = m.earlier; k < m.count && kernel; ++k) {
        CRect meet;
        if (!meet.IntersectRect(m.nearAreas[k], area)) continue;
        if (laters == kMostLater) {
          kernel = false;
          break;
        }
        meet.OffsetRect(-int(ox), -int(oy));
        laterRects[laters] = meet;
        laterStep[laters] = m.steps + (k - m.earlier);
        laterNear[laters] = k;
        ++laters;
      }
    }
    constexpr int kMostCuts = 16;
    for (int y = piece.top; y < piece.bottom; ++y) {
      // What earlier neighbours cover of the row, in order of their left
      // edges (a few: insertion).
      int cutLeft[kMostCuts], cutRight[kMostCuts];
      int cuts = 0;
      for (std::uint32_t k = 0; k < m.earlier; ++k) {
        const CRect& c = m.nearAreas[k];  // all it covers
        if (y < c.top || y >= c.bottom || c.right <= piece.left || c.left >= piece.right) continue;
        if (cuts == kMostCuts) {
          // Crowded beyond the cuts kept: the row by the grid.
          cuts = -1;
          break;
        }
        int at = cuts++;
        while (at > 0 && cutLeft[at - 1] > c.left) {
          cutLeft[at] = cutLeft[at - 1];
          cutRight[at] = cutRight[at - 1];
          --at;
        }
        cutLeft[at] = c.left;
        cutRight[at] = c.right;
      }
      if (cuts < 0) {
        std::uint32_t* none = nullptr;
        GridPiece(list, kept, grid, covers, CRect(piece.left, y, piece.right, y + 1), index, none, stats);
        continue;
      }
      BYTE* const row = view_.target + std::ptrdiff_t(y) * view_.targetPitch;
      const std::int64_t j = y - oy;
      // Copied from the offsets where no later neighbour's Area meets the
      // rectangle the row's sources span.
      bool copies = spans != nullptr;
      if (copies) {
        const std::uint32_t* span = spans + kRowSpanWords * std::size_t(j);
        const std::int64_t left = ox + span[0], right = ox + span[1], top = oy + span[2], bottom = oy + span[3];
        for (std::uint32_t k = m.earlier; k < m.count && copies; ++k) {
          const CRect& a = m.nearAreas[k];
          copies = left >= a.right || right < a.left || top >= a.bottom || bottom < a.top;
        }
      }
      int x = piece.left;
      for (int c = 0; c <= cuts && x < piece.right; ++c) {
        const int end = c < cuts ? std::max(x, std::min(cutLeft[c], piece.right)) : piece.right;
        if (copies) {
          // No later neighbour: the member's answer is the list's.
          if (m.points) {
            const std::uint32_t* q = m.points + std::size_t(j) * cx + std::size_t(x - ox);
            BYTE* to = row + std::ptrdiff_t(x) * kBytes;
            for (int n = end - x; n > 0; --n, ++q, to += kBytes) {
              if (*q != KeptTables::kNone) {
                CopyPixel<kBytes>(to, from + std::ptrdiff_t(*q >> 16) * pitch + std::ptrdiff_t(*q & 0xFFFF) * kBytes);
              }
            }
          } else {
            PaintOffsets<kBytes>(from, m.offsets + std::size_t(j) * cx + std::size_t(x - ox),
                                 row + std::ptrdiff_t(x) * kBytes, 0, end - x, 1);
          }
          tabled += end - x;
        } else {
          if (kernel) {
            // The later neighbours whose rectangle meets the row's sources.
            kafx::detail::CrowdStep steps[kMostLater];
            int rowLater[kMostLater];  // each one's index in laterRects
            int near = 0;
            const std::uint32_t* span = spans + kRowSpanWords * std::size_t(j);
            for (int k = 0; k < laters; ++k) {
              const CRect& a = laterRects[k];
              if (std::int64_t(span[0]) < a.right && std::int64_t(span[1]) >= a.left &&
                  std::int64_t(span[2]) < a.bottom && std::int64_t(span[3]) >= a.top) {
                steps[near] = *laterStep[k];
                rowLater[near++] = k;
              }
            }
            std::uint32_t held[kafx::detail::kCrowdRunMost];
            for (int px = x; px < end;) {
              const int n = std::min(end - px, kafx::detail::kCrowdRunMost);
              const std::size_t cell = std::size_t(j) * cx + std::size_t(px - ox);
              kafx::detail::CrowdRun run;
              run.source = from;
              run.pitch = pitch;
              run.narrow = narrow;
              run.points = m.points + cell;
              run.own = std::uint32_t(px - ox) | std::uint32_t(j) << 16;
              run.steps = steps;
              run.neighbours = near;
              run.count = n;
              run.target = row + std::ptrdiff_t(px) * kBytes;
              run.held = held;
              int stepped = 0;
              const int left = kafx::detail::PaintCrowdRun(run, stepped);
              tabled += n - left - stepped;
              spanned += stepped;
              // The cells handed back: the list's composition goes on
              // through the later neighbour holding the point.
              for (int h = 0; h < left; ++h) {
                const std::uint32_t at = held[h] & 0xFFFF;
                const int hx = px + int(at);
                const std::uint32_t q = m.points[cell + at];
                Reached r{hx, y, q != KeptTables::kNone, false};
                if (r.answer) r.x = int(ox + std::int64_t(q & 0xFFFF)), r.y = int(oy + std::int64_t(q >> 16));
                r = Further(members, kept, grid, crowd, m.near[laterNear[rowLater[held[h] >> 16]]], r);
                ++(r.mapped ? mapped : spanned);
                if (r.answer && unsigned(r.x) < unsigned(view_.sourceWidth) &&
                    unsigned(r.y) < unsigned(view_.sourceHeight)) {
                  CopyPixel<kBytes>(row + std::ptrdiff_t(hx) * kBytes,
                                    view_.source + std::ptrdiff_t(r.y) * pitch + std::ptrdiff_t(r.x) * kBytes);
                }
              }
              px += n;
            }
          }
          for (int px = x; px < end && !kernel; ++px) {
            Reached r{px, y, false, false};
            if (m.points) {
              const std::uint32_t q = m.points[std::size_t(j) * cx + std::size_t(px - ox)];
              r.answer = q != KeptTables::kNone;
              if (r.answer) r.x = int(ox + std::int64_t(q & 0xFFFF)), r.y = int(oy + std::int64_t(q >> 16));
            } else {
              if (m.offsets) {
                // Pixels whose sources lie, by their row's and column's
                // spans, where no later neighbour is: copied as one run.
                int safe = px;
                while (safe < end && Apart(m, spans + kRowSpanWords * std::size_t(j),
                                           spans + kRowSpanWords * (std::size_t(cy) + std::size_t(safe - ox)))) {
                  ++safe;
                }
                if (safe > px) {
                  PaintOffsets<kBytes>(from, m.offsets + std::size_t(j) * cx + std::size_t(px - ox),
                                       row + std::ptrdiff_t(px) * kBytes, 0, safe - px, 1);
                  tabled += safe - px;
                  px = safe;
                  if (px == end) break;
                }
              }
              const CPoint e = cells.Columns[px - ox][j];
              r = Reached{px, y, unsigned(e.x) < cx && unsigned(e.y) < cy, false};
              if (r.answer) r.x = int(ox + e.x), r.y = int(oy + e.y);
            }
            GoOn(members, kept, grid, crowd, m, r, row + std::ptrdiff_t(px) * kBytes, spanned, mapped);
          }
        }
        x = c < cuts ? std::max(x, cutRight[c]) : piece.right;
      }
    }
    stats.Tabled += tabled;
    stats.Spanned += spanned;
    stats.Mapped += mapped;
  }

  // Whether the sources of a cell lie apart from every later neighbour of
  // m, by the rectangle its row's and its column's sources span (relative
  // to the buffer, inclusive).
  static bool Apart(const CrowdMember& m, const std::uint32_t* rowSpan, const std::uint32_t* columnSpan) {
    const std::int64_t left = m.origin.x + std::int64_t(std::max(rowSpan[0], columnSpan[0]));
    const std::int64_t right = m.origin.x + std::int64_t(std::min(rowSpan[1], columnSpan[1]));
    const std::int64_t top = m.origin.y + std::int64_t(std::max(rowSpan[2], columnSpan[2]));
    const std::int64_t bottom = m.origin.y + std::int64_t(std::min(rowSpan[3], columnSpan[3]));
    for (std::uint32_t k = m.earlier; k < m.count; ++k) {
      const CRect& a = m.nearAreas[k];
      if (left < a.right && right >= a.left && top < a.bottom && bottom >= a.top) return false;
    }
    return true;
  }

  // Where the list's Map has got to: the point (the source so far, or the
  // pixel while no member answered), whether some member answered, and
  // whether a member's Map was called.
  struct Reached {
    int x, y;
    bool answer, mapped;
  };

  // The list's Map on from crowd member m's answer r (the first later
  // neighbour holding it next), and pixel `to` painted from where it ends.
  void GoOn(PIXEL_OP<CPoint>* const* members, const KaKeptMember<KaTransform>* kept, const Grid& grid,
            const CrowdMember* crowd, const CrowdMember& m, Reached r, BYTE* to, std::int64_t& spanned,
            std::int64_t& mapped) const {
    std::uint32_t k = m.earlier;
    while (k < m.count && !m.nearAreas[k].PtInRect(CPoint(r.x, r.y))) ++k;
    if (k < m.count) r = Further(members, kept, grid, crowd, m.near[k], r);
    ++(r.mapped ? mapped : spanned);
    if (r.answer && unsigned(r.x) < unsigned(view_.sourceWidth) && unsigned(r.y) < unsigned(view_.sourceHeight)) {
      CopyPixel<kBytes>(to, view_.source + std::ptrdiff_t(r.y) * view_.sourcePitch + std::ptrdiff_t(r.x) * kBytes);
    }
  }

  // The list's Map from crowd member `at` on, which holds the point r
  // reached: from the cells while the members are crowd members (the next
  // one the first later neighbour holding the point), else through the
  // list's composition.
  static Reached Further(PIXEL_OP<CPoint>* const* members, const KaKeptMember<KaTransform>* kept, const Grid& grid,
                         const CrowdMember* crowd, std::uint32_t at, Reached r) {
    for (;;) {
      const CrowdMember& n = crowd[at];
      if (!n.cells) {
        CPoint current(r.x, r.y), source = current;
        Compose(members, kept, grid, at, current, source, r.answer);
        r.x = source.x, r.y = source.y, r.mapped = true;
        return r;
      }
      // The point lies in its Area, which its buffer is.
      if (n.answers) {
        const std::uint32_t q =
            n.answers[std::size_t(r.y - n.origin.y) * std::size_t(n.buffer->cx) + std::size_t(r.x - n.origin.x)];
        r.answer = q != KeptTables::kNone;
        if (r.answer) r.x = n.origin.x + int(q & 0xFFFF), r.y = n.origin.y + int(q >> 16);
      } else {
        const CPoint e = n.buffer->Columns[r.x - n.origin.x][r.y - n.origin.y];
        const bool answer = unsigned(e.x) < unsigned(n.buffer->cx) && unsigned(e.y) < unsigned(n.buffer->cy);
        r.answer = answer;
        if (answer) r.x = n.origin.x + e.x, r.y = n.origin.y + e.y;
      }
      if (!n.laterSpan.PtInRect(CPoint(r.x, r.y))) return r;
      std::uint32_t k = n.earlier;
      while (k < n.count && !n.nearAreas[k].PtInRect(CPoint(r.x, r.y))) ++k;
      if (k == n.count) return r;
      at = n.near[k];
    }
  }

  // The list's Map from member next on, the point current reached (source
  // and answer as far as it went).
  static void Compose(PIXEL_OP<CPoint>* const* members, const KaKeptMember<KaTransform>* kept, const Grid& grid,
                      std::uint32_t next, CPoint& current, CPoint& source, bool& answer) {
    const std::uint32_t* const items = grid.items.data();
    while (grid.bounds.PtInRect(current)) {
      const std::size_t at = grid.CellOf(current);
      const std::uint32_t* m = items + grid.start[at];
      const std::uint32_t* end = items + grid.start[at + 1];
      while (m != end && (*m < next || !members[*m]->Area.PtInRect(current))) ++m;
      if (m == end) break;
      CPoint t;
      answer = kept[*m].Interface->Map(current.x, current.y, t);
      next = *m + 1;
      if (answer) current = source = t;
    }
  }

  // GridPiece over bands of rows; record, when kept, advances over the
  // piece's pixels row by row, so each band starts at its own row's entry.
  void GridRows(Walk& walk, const KaTransformOffer& offer, const kafx::detail::ListScratch& at, const CRect& piece,
                std::uint32_t owner, std::uint32_t*& record) {
    std::uint32_t* const first = record;
    const NearestRule* self = this;
    const Grid* grid = &at.grid;
    const CRect* covers = at.covers.data();
    PIXEL_OP_LIST<CPoint>* list = offer.List;
    const KaKeptMember<KaTransform>* kept = offer.Kept;
    walk.Batch().Add(piece, kafx::detail::kMap,
                     [self, grid, covers, list, kept, piece, owner, first](const CRect& rows, KaPaintStats& stats) {
                       std::uint32_t* at =
                           first ? first + std::size_t(rows.top - piece.top) * std::size_t(piece.Width()) : nullptr;
                       self->GridPiece(list, kept, *grid, covers, rows, owner, at, stats);
                     });
    if (first) record = first + std::size_t(piece.Width()) * std::size_t(piece.Height());
  }

  // The pixel work of a route, recorded in the paint's batch (each part
  // copies what it needs of the walk's locals), or shared in strips of
  // columns at once where the route reads a piece strip by strip. A
  // transform paints each target pixel once, from the source alone, so
  // strips painted now and rows recorded before them never meet.
  void MapRows(const KaTransform& transform, const CRect& piece) {
    const KaTransform* t = &transform;
    const View* view = &view_;
    kept_->walk.batch.Add(piece, kafx::detail::kMap, [t, view](const CRect& rows, KaPaintStats& stats) {
      MapPiece<kBytes>(*t, *view, stats, rows);
    });
  }

  // PaintOffsets over the piece's rows; offsets: the piece's, row by row.
  void OffsetRows(Walk& walk, const BYTE* from, const std::uint32_t* offsets, const CRect& piece) {
    const View* view = &view_;
    walk.Batch().Add(piece, kafx::detail::kTable, [from, offsets, piece, view](const CRect& rows, KaPaintStats&) {
      PaintOffsetsAs<kBytes>(*view, from, offsets + std::size_t(rows.top - piece.top) * std::size_t(piece.Width()),
                           view->target + std::ptrdiff_t(rows.top) * view->targetPitch +
                               std::ptrdiff_t(rows.left) * kBytes,
                           view->targetPitch, rows.Width(), rows.Height());
    });
  }

  // The slot of member index of the list at depth.
  KeptTables::Slot<OffsetsKey>& SlotOf(int depth, std::uint32_t index) {
    auto& slots = kept_->slots;
    if (slots.size() <= std::size_t(depth)) slots.resize(std::size_t(depth) + 1);
    auto& row = slots[std::size_t(depth)];
    if (row.size() <= index) row.resize(std::size_t(index) + 1);
    return row[index];
  }

  // Before the kept tables may let one go: a recorded piece may read it.
  void BeforeFind(Walk& walk, std::size_t words) {
    if (walk.Batch().Pending() && kept_->tables.MayEvict(words)) walk.Batch().Run();
  }

  bool StripColumns(const Place& p) {
    const KaTransform& root = p.walk.Root();
    kafx::detail::ShareStrips(executor_, p.piece, KaTransformPainter::kStripWidth, kafx::detail::kTable, stats_,
                              [&](const CRect& columns, KaPaintStats& stats) {
                                if (view_.composite.Copies()) {
                                  Strips<kBytes, true>(p.node, root, view_, stats).Fast(columns, p.member);
                                } else {
                                  Strips<kBytes, false>(p.node, root, view_, stats).Fast(columns, p.member);
                                }
                              });
    return true;
  }

  bool RotationBands(const Place& p) {
    if (!view_.spriteFits) return false;  // its rectangle is the rows' bounds
    const View* view = &view_;
    const KaRowFormula formula = p.offer.Rows;
    const CRect piece = p.piece;
    const KaTransform* compose = p.compose ? &p.walk.Root() : nullptr;
    p.walk.Batch().Add(piece, compose ? kafx::detail::kMap : kafx::detail::kFormula,
                       [formula, view, piece, compose](const CRect& rows, KaPaintStats& stats) {
                         PaintRotation<kBytes>(formula, *view, stats, piece, compose, rows.top, rows.bottom);
                       });
    return true;
  }

  // Cells that are shifted rows (offer.Shifts), copied row by row: the run
  // of cells (i + s, j) as one copy, then the last column repeated where the
  // shift reaches past it. Only where every source the cells can name is
  // final, as for a kept table.
  bool ShiftedRows(const Place& p) {
    const KaTransformOffer& offer = p.offer;
    const CRect& piece = p.piece;
    const CRect* member = p.member;
    const PIXEL_OP_BUFFER<CPoint>& buffer = *offer.Cells;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const std::int64_t rx = piece.left - ox, ry = piece.top - oy;
    const int width = piece.Width(), height = piece.Height();
    if (offer.Period <= 0 || buffer.cx <= 0) return false;
    if (rx < 0 || ry < 0 || rx + width > buffer.cx || ry + height > buffer.cy) return false;
    const std::int64_t boxRight = ox + buffer.cx, boxBottom = oy + buffer.cy;
    if (!view_.Holds(ox, oy, buffer.cx, buffer.cy)) return false;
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
        const BYTE* from = view->template SourceAt<kBytes>(ox, oy + j);
        BYTE* to =
            view->target + std::ptrdiff_t(piece.top + k) * view->targetPitch + std::ptrdiff_t(piece.left) * kBytes;
        // Cells rx .. run - 1 read rx + shift onwards; the rest read column last.
        const std::int64_t run = std::min<std::int64_t>(rx + width, std::max<std::int64_t>(rx, last - shift));
        if (view->composite.Copies()) {
          if (run > rx) std::memcpy(to, from + std::ptrdiff_t(rx + shift) * kBytes, std::size_t(run - rx) * kBytes);
          for (std::int64_t i = run; i < rx + width; ++i) {
            CopyPixel<kBytes>(to + std::ptrdiff_t(i - rx) * kBytes, from + std::ptrdiff_t(last) * kBytes);
          }
          continue;
        }
        if (run > rx) kafx::detail::PutRun<kBytes>(view->composite, to, from + std::ptrdiff_t(rx + shift) * kBytes, int(run - rx));
        for (std::int64_t i = run; i < rx + width; ++i) {
          kafx::detail::PutPixel<kBytes>(view->composite, to + std::ptrdiff_t(i - rx) * kBytes,
                                         from + std::ptrdiff_t(last) * kBytes);
        }
      }
    };
    p.walk.Batch().Add(piece, kafx::detail::kCopy, rows);
    return true;
  }

  // The piece from a kept table of source offsets relative to the buffer's
  // origin. Only where every source the cells can name is final: inside the
  // source surface and, in a list, inside the member's rectangle.
  bool FromTable(const Place& p) {
    const KaTransformOffer& offer = p.offer;
    const CRect& piece = p.piece;
    const CRect* member = p.member;
    const PIXEL_OP_BUFFER<CPoint>& buffer = *offer.Cells;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const std::int64_t rx = piece.left - ox, ry = piece.top - oy;
    const int width = piece.Width(), height = piece.Height();
    if (rx < 0 || ry < 0 || rx + width > buffer.cx || ry + height > buffer.cy) return false;
    const std::int64_t boxRight = ox + buffer.cx, boxBottom = oy + buffer.cy;
    if (!view_.Holds(ox, oy, buffer.cx, buffer.cy)) return false;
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
    bool toFill = false;
    BeforeFind(p.walk, TableWords(width, height));
    int depth;
    std::uint32_t index;
    KeptTables::Table* table =
        p.walk.Member(depth, index)
            ? kept_->tables.Find(key, TableWords(width, height), toFill, SlotOf(depth, index))
            : kept_->tables.Find(key, TableWords(width, height), toFill);
    if (!table) return false;
    if (toFill) Build(buffer, int(rx), int(ry), width, height, *table);
    OffsetRows(p.walk, view_.template SourceAt<kBytes>(ox, oy), table->words.data(), piece);
    return true;
  }

  // Words of a table of offsets for width x height cells: the offsets, then
  // per row and per column the rectangle its sources span.
  static std::size_t TableWords(int width, int height) {
    return std::size_t(width) * std::size_t(height) + kRowSpanWords * (std::size_t(height) + std::size_t(width));
  }

  // The offsets of the cells of (rx, ry, width x height), written strip by
  // strip so that both the column streams read and the rows written stay few
  // at a time. A cell is a source when it lies inside the buffer. After
  // them, per row and then per column, the left, right, top and bottom
  // (inclusive, relative to the buffer) of the points its cells leave the
  // list's Map at (its sources, or the cell itself where it names none): a
  // crowd member's pixels whose points no later member can hold are copied.
  // points: the cells' points in place of the offsets (CrowdMember::points).
  void Build(const PIXEL_OP_BUFFER<CPoint>& buffer, int rx, int ry, int width, int height,
             KeptTables::Table& table, bool points = false) {
    const std::ptrdiff_t pitch = view_.sourcePitch;
    const unsigned cx = unsigned(buffer.cx), cy = unsigned(buffer.cy);
    std::int64_t empty = 0;
    std::uint32_t* spans = table.words.data() + std::size_t(width) * std::size_t(height);
    for (std::size_t k = 0; k < std::size_t(height) + std::size_t(width); ++k) {
      std::uint32_t* span = spans + kRowSpanWords * k;
      span[0] = span[2] = UINT32_MAX;
      span[1] = span[3] = 0;
    }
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
          to[k] = !source  ? KeptTables::kNone
                  : points ? (std::uint32_t(e.y) << 16) | std::uint32_t(e.x)
                           : std::uint32_t(std::int64_t(e.y) * pitch + std::int64_t(e.x) * kBytes);
          empty += !source;
          // Where a cell names no source, the list's Map goes on from the
          // pixel itself.
          const std::uint32_t sx = source ? std::uint32_t(e.x) : std::uint32_t(rx + i0 + k);
          const std::uint32_t sy = source ? std::uint32_t(e.y) : std::uint32_t(ry + j);
          for (std::uint32_t* span : {spans + kRowSpanWords * std::size_t(j),
                                      spans + kRowSpanWords * (std::size_t(height) + std::size_t(i0 + k))}) {
            span[0] = std::min(span[0], sx), span[1] = std::max(span[1], sx);
            span[2] = std::min(span[2], sy), span[3] = std::max(span[3], sy);
          }
        }
      }
    }
    table.empty = empty;
  }

  static constexpr std::size_t kRowSpanWords = 4;

  const View& view_;
  KaPaintStats& stats_;
  kafx::detail::TransformPainterKept* kept_;
  KaExecutor* executor_;  // null: the pixel work on the calling thread
};

// The rows of NearestRule::kRoutes.
template <int kBytes>
const typename NearestRule<kBytes>::Route NearestRule<kBytes>::kRoutes[] = {
    {KaTransformOffer::CELLS, NoCellsComposed, &NearestRule::MapByRoot, nullptr},
    {KaTransformOffer::CELLS, NoCells, &NearestRule::NoSource, &KaPaintStats::Sourceless},
    {KaTransformOffer::CELLS, ShiftedAlone, &NearestRule::ShiftedRows, &KaPaintStats::Copied},
    {KaTransformOffer::CELLS, WholeAlone, &NearestRule::FromTable, &KaPaintStats::Tabled},
    {KaTransformOffer::CELLS, Always, &NearestRule::StripColumns, nullptr},
    {KaTransformOffer::ROW_FORMULA, Always, &NearestRule::RotationBands, nullptr},
    {KaTransformOffer::SPANS, Always, &NearestRule::StripColumns, nullptr},
    {kafx::detail::kAnyOffer, Always, &NearestRule::MapByOwner, nullptr},
};

template <int kBytes>
bool PaintNearest(const KaTransform& root, bool fast, const View& view, KaPaintStats& stats, const CRect* clips,
                  int clipCount, const CRect& bounds, kafx::detail::TransformPainterKept* kept, KaExecutor* executor) {
  NearestRule<kBytes> rule(view, stats, kept, executor);
  NearestWalk<kBytes> walk(rule, root, clips, clipCount, bounds, kept->walk);
  return walk.Paint(fast, executor, stats);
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
  return Paint(transform, source, CPoint(0, 0), target);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& source, KaSurface& target,
                               const CRect& clip) {
  return PaintPieces(transform, source, CPoint(0, 0), target, &clip, 1);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& source, KaSurface& target,
                               const KaRectSet& clip) {
  return PaintPieces(transform, source, CPoint(0, 0), target, clip.begin(), clip.Count());
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& target) {
  const CRect all(0, 0, target.Width(), target.Height());
  return PaintPieces(transform, sprite, at, target, &all, 1);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& target,
                               const CRect& clip) {
  return PaintPieces(transform, sprite, at, target, &clip, 1);
}

bool KaTransformPainter::Paint(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& target,
                               const KaRectSet& clip) {
  return PaintPieces(transform, sprite, at, target, clip.begin(), clip.Count());
}

bool KaTransformPainter::Paint(KaTransform& transform, HDC source, HDC target) {
  stats_ = KaPaintStats();
  const KaSurface* from = GetDCSurface(source);
  KaSurface* to = GetDCSurface(target);
  if (!from || !to) {
    stats_.Failure = KaPaintStats::NO_SURFACE;
    return false;
  }
  CRect clip;
  GetClipRect(target, &clip);  // an empty clip paints nothing but still runs the protocol
  return PaintPieces(transform, *from, CPoint(0, 0), *to, &clip, 1);
}

bool KaTransformPainter::PaintPieces(KaTransform& transform, const KaSurface& source, CPoint at,
                                     KaSurface& target, const CRect* clips, int clipCount) {
  stats_ = KaPaintStats();
  auto Refuse = [this](KaPaintStats::FAILURE why) {
    stats_.Failure = why;
    return false;
  };
  if (source.IsEmpty() || target.IsEmpty()) return Refuse(KaPaintStats::EMPTY_SURFACE);
  if (source.Format() != target.Format()) return Refuse(KaPaintStats::FORMATS_DIFFER);
  if (&source == &target || source.Bits() == target.Bits() || kafx::detail::SharesMemory(source, target)) {
    return Refuse(KaPaintStats::SAME_SURFACE);
  }
  kafx::detail::CompositeRule composite;
  composite.format = target.Format();
  switch (Composite) {
    case COPY: break;
    case COLOR_KEY:
      composite.mode = kafx::detail::Compose::KEY;
      composite.keyMask = kafx::detail::KeyMask(source.Format());
      composite.key = source.FromColor(Key) & composite.keyMask;
      break;
    case ALPHA_OVER:
      if (Alpha < 0 || Alpha > 255) return Refuse(KaPaintStats::BAD_ALPHA);
      if (target.Format() == KaSurface::PALETTE_8) return Refuse(KaPaintStats::PALETTE_BLEND);
      composite.mode = kafx::detail::Compose::OVER;
      composite.alpha = unsigned(Alpha);
      break;
    default: return Refuse(KaPaintStats::BAD_COMPOSITE);
  }
  if (!kept_) {
    kept_.reset(new (std::nothrow) kafx::detail::TransformPainterKept);
    if (!kept_) return Refuse(KaPaintStats::OUT_OF_MEMORY);
    kept_->tables.SetBudget(budget_);
  }
  const std::int64_t spriteRight = std::int64_t(at.x) + source.Width();
  const std::int64_t spriteBottom = std::int64_t(at.y) + source.Height();
  const bool spriteFits = spriteRight <= INT_MAX && spriteBottom <= INT_MAX;
  const View view{source.Bits(),
                  source.Pitch(),
                  source.Width(),
                  source.Height(),
                  target.Bits(),
                  target.Pitch(),
                  at,
                  composite,
                  spriteFits ? CRect(at.x, at.y, int(spriteRight), int(spriteBottom)) : CRect(),
                  spriteFits};
  const CRect bounds(0, 0, target.Width(), target.Height());
  const bool fast = Path == FAST;
  kafx::detail::TransformPainterKept* kept = kept_.get();
  KaExecutor* executor = executor_;
  bool smooth = Sampling == SMOOTH && target.BytesPerPixel() > 1;
  const bool soft = Edges == SOFT;
  const KaSurface::FORMAT format = target.Format();
  return kafx::detail::Bracketed<CPoint>(
      transform, stats_,
      [&] {
        if (smooth) transform.PrepareSmooth();  // on failure, smooth from the rounded cells
        if (smooth && kafx::detail::SmoothIsNearest(transform)) smooth = false;
      },
      [&] {
        if (smooth) {
          const kafx::detail::SmoothView smoothView{view.source, view.sourcePitch, view.sourceWidth,
                                                    view.sourceHeight, view.target,      view.targetPitch,
                                                    format,            at,               composite};
          return kafx::detail::PaintSmooth(transform, fast, soft, smoothView, stats_, kept->walk, kept->smoothCrowd,
                                           clips, clipCount, bounds, &kept->tables, executor);
        }
        switch (target.BytesPerPixel()) {
          case 1: return PaintNearest<1>(transform, fast, view, stats_, clips, clipCount, bounds, kept, executor);
          case 2: return PaintNearest<2>(transform, fast, view, stats_, clips, clipCount, bounds, kept, executor);
          case 3: return PaintNearest<3>(transform, fast, view, stats_, clips, clipCount, bounds, kept, executor);
          default: return PaintNearest<4>(transform, fast, view, stats_, clips, clipCount, bounds, kept, executor);
        }
      });
}

}  // namespace kafx
