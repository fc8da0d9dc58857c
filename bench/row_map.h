#pragma once

// A row-major copy of a transform's column spans, kept between paints.
//
// Buffered transforms store their map column by column, as 8-byte points;
// surfaces are row-major. Painting straight from the columns either writes
// down the columns (each write a row apart) or, in strips, reads as many
// column streams at once as the strip is wide: once the map no longer fits
// in the cache, both are slower than a lookup through a row-major table. So
// the first paint of a rectangle reads the spans as usual and also writes,
// for each target pixel, the byte offset of its source pixel (or kNone) into
// a row-major table; later paints of the same transform over the same
// rectangle and surfaces read that table: 4 bytes a pixel, in the order the
// pixels are written.
//
// The table is right as long as the spans are: it is dropped when the
// transform broadcasts a change (every library effect does when its answers
// change: moves, ReCalculate, ShiftPhase, IncrementPhase), when a column span
// no longer starts at the same cells, origin and extent (a buffer replaced, a
// frame stepped, a move), or when the source, target or rectangle differ.

#include <cstdint>
#include <cstring>
#include <vector>

#include "kafx/base/event.h"
#include "kafx/transforms/transform.h"

namespace kafx::detail {

class RowMap : public KaEvent {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  RowMap() = default;
  RowMap(const RowMap&) = delete;
  RowMap& operator=(const RowMap&) = delete;
  ~RowMap() override { DetachAll(); }

  // The transform this table describes, or null.
  const KaTransform* Transform() const { return transform_; }

  // Paints piece (inside target and inside transform's Covered) from the
  // table, building it first when it is stale. False, with nothing painted,
  // when some column of the piece answers no span, or the source is too large
  // for 32-bit offsets: the caller then paints the piece its own way.
  // sourceWidth and sourceHeight bound the source points used, as the
  // caller's own rule does.
  template <int kBytes>
  bool Paint(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
             int sourceHeight, BYTE* target, std::ptrdiff_t targetPitch, const CRect& piece);

  // Forgets the table (and stops listening).
  void Drop();

  // Paints since the table was last built (0: it was built by this one).
  int Uses() const { return uses_; }

 protected:
  void OnEvent(KaEvent* sender, int code) override;
  void OnSenderDestroyed(KaEvent* sender) override;

 private:
  struct Span {
    const CPoint* cells;
    CPoint origin;
    CSize extent;
    bool operator==(const Span& o) const {
      return cells == o.cells && origin == o.origin && extent.cx == o.extent.cx && extent.cy == o.extent.cy;
    }
  };

  bool Current(const KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
               int sourceHeight, int bytes, const CRect& piece);
  bool Build(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
             int sourceHeight, int bytes, const CRect& piece);

  KaTransform* transform_ = nullptr;
  bool stale_ = true;
  const BYTE* source_ = nullptr;
  std::ptrdiff_t sourcePitch_ = 0;
  int sourceWidth_ = 0, sourceHeight_ = 0, bytes_ = 0;
  CRect piece_;
  int uses_ = 0;
  std::vector<Span> spans_;           // one per column of piece_
  std::vector<Span> check_;           // the spans of the paint being checked
  std::vector<std::uint32_t> table_;  // row-major, piece_ width x height
};

template <int kBytes>
bool RowMap::Paint(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
                   int sourceHeight, BYTE* target, std::ptrdiff_t targetPitch, const CRect& piece) {
  if (!Current(transform, source, sourcePitch, sourceWidth, sourceHeight, kBytes, piece)) {
    if (!Build(transform, source, sourcePitch, sourceWidth, sourceHeight, kBytes, piece)) return false;
  } else {
    ++uses_;
  }
  const int width = piece.Width();
  const std::uint32_t* offsets = table_.data();
  for (int y = piece.top; y < piece.bottom; ++y, offsets += width) {
    BYTE* to = target + std::ptrdiff_t(y) * targetPitch + std::ptrdiff_t(piece.left) * kBytes;
    if constexpr (kBytes == 4) {
      // A pixel without a source is written back as it was: a select
      // instead of a branch, which maps with many such pixels (the far side
      // of a bend) would mispredict.
      auto* row = reinterpret_cast<std::uint32_t*>(to);
      for (int k = 0; k < width; ++k) {
        const std::uint32_t o = offsets[k];
        std::uint32_t from, kept;
        std::memcpy(&from, source + (o != kNone ? o : 0), 4);
        std::memcpy(&kept, row + k, 4);
        const std::uint32_t v = o != kNone ? from : kept;
        std::memcpy(row + k, &v, 4);
      }
    } else {
      for (int k = 0; k < width; ++k, to += kBytes) {
        const std::uint32_t o = offsets[k];
        if (o != kNone) std::memcpy(to, source + o, kBytes);
      }
    }
  }
  return true;
}

}  // namespace kafx::detail
