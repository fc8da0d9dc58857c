#pragma once

// A row-major table of a transform's column spans, kept between paints.
//
// Buffered transforms store their map column by column, as 8-byte points;
// surfaces are row-major. Painting straight from the columns, in strips,
// reads as many column streams at once as a strip is wide; once the map no
// longer fits in the cache that is slower than a lookup through a row-major
// table (1920 x 1080 bubble: 170 against 770 Mpixel/s, cv::remap 290). So a
// transform painted again unchanged is painted from a table holding, for
// each target pixel of the piece, the byte offset of its source pixel (or
// kNone): 4 bytes a pixel, read in the order the pixels are written.
//
// A table is used only while it is right: it is stale once the transform
// broadcasts a change (every library effect does when its answers change:
// moves, ReCalculate, ShiftPhase, IncrementPhase) or when a column span no
// longer starts at the same cells, origin and extent (a buffer replaced, a
// frame stepped, a quiet move), and it belongs to one source surface, target
// piece and pixel size. A transform whose cells are rewritten in place
// without a broadcast must be forgotten (KaTransformPainter::Forget).
//
// A transform that changes between every two paints (an animation stepped
// every frame) would pay for a table it never reuses: when a table goes
// stale unused, the next paints go through the strips until one finds the
// transform unchanged since the paint before.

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

  // The transform this table follows, or null.
  const KaTransform* Transform() const { return transform_; }

  // Paints piece (inside the target and inside transform's Covered) from the
  // table, building it first when due. False, with nothing painted, when the
  // caller should paint the piece its own way: the transform was just seen
  // changing, some column of the piece answers no span, the source is too
  // large for 32-bit offsets, or memory runs out. The source points used are
  // bounded by sourceWidth and sourceHeight, as by the caller's rule.
  template <int kBytes>
  bool Paint(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
             int sourceHeight, BYTE* target, std::ptrdiff_t targetPitch, const CRect& piece);

  // Forgets the table and the transform (and stops listening to it).
  void Drop();

 protected:
  void OnEvent(KaEvent* sender, int code) override;
  void OnSenderDestroyed(KaEvent* sender) override;

 private:
  // Forgets the effect it follows, without unsubscribing.
  void Unbind();

  struct Span {
    const CPoint* cells;
    CPoint origin;
    CSize extent;
    bool operator==(const Span& o) const {
      return cells == o.cells && origin == o.origin && extent.cx == o.extent.cx && extent.cy == o.extent.cy;
    }
  };

  // Whether the table may be used; builds it when due. See Paint.
  bool Ready(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
             int sourceHeight, int bytes, const CRect& piece);
  bool ReadSpans(const KaTransform& transform, const CRect& piece);
  void Build(std::ptrdiff_t sourcePitch, int sourceWidth, int sourceHeight, int bytes, const CRect& piece);

  KaTransform* transform_ = nullptr;
  const KaEvent* sender_ = nullptr;  // transform_ as the event object it broadcasts from
  bool changed_ = true;  // a broadcast since the spans were read
  bool built_ = false;   // table_ holds spans_ for the key below
  bool waiting_ = false; // the last table went stale unused: wait for a quiet paint
  int uses_ = 0;         // paints from the table since it was built
  const BYTE* source_ = nullptr;
  std::ptrdiff_t sourcePitch_ = 0;
  int sourceWidth_ = 0, sourceHeight_ = 0, bytes_ = 0;
  CRect piece_;
  std::vector<Span> spans_;           // one per column of piece_, as last read
  std::vector<Span> read_;            // the spans of this paint
  std::vector<std::uint32_t> table_;  // row-major, piece_ width x height
};

template <int kBytes>
bool RowMap::Paint(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
                   int sourceHeight, BYTE* target, std::ptrdiff_t targetPitch, const CRect& piece) {
  if (!Ready(transform, source, sourcePitch, sourceWidth, sourceHeight, kBytes, piece)) return false;
  const int width = piece.Width();
  const std::uint32_t* offsets = table_.data();
  for (int y = piece.top; y < piece.bottom; ++y, offsets += width) {
    BYTE* to = target + std::ptrdiff_t(y) * targetPitch + std::ptrdiff_t(piece.left) * kBytes;
    if constexpr (kBytes == 4) {
      // A pixel without a source is written back as it was: a select, not a
      // branch, which maps with many such pixels (the far side of a bend)
      // would mispredict. Offset 0 is always a pixel of the source.
      for (int k = 0; k < width; ++k, to += 4) {
        const std::uint32_t o = offsets[k];
        std::uint32_t from, kept;
        std::memcpy(&from, source + (o != kNone ? o : 0), 4);
        std::memcpy(&kept, to, 4);
        const std::uint32_t v = o != kNone ? from : kept;
        std::memcpy(to, &v, 4);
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
