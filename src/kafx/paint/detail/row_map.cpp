#include "kafx/paint/detail/row_map.h"

#include <algorithm>
#include <new>

namespace kafx::detail {

void RowMap::Drop() {
  if (transform_) transform_->RemoveListener(this);
  Unbind();
  uses_ = 0;
}

void RowMap::Unbind() {
  transform_ = nullptr;
  sender_ = nullptr;
  changed_ = true;
  built_ = false;
  waiting_ = false;
}

void RowMap::OnEvent(KaEvent* sender, int) {
  if (sender == sender_) changed_ = true;
}

void RowMap::OnSenderDestroyed(KaEvent* sender) {
  // Compared as the event object only: the transform is partly destroyed.
  if (sender != sender_) return;
  // Not through Drop: the sender has already let go of its listeners.
  Unbind();
}

bool RowMap::ReadSpans(const KaTransform& transform, const CRect& piece) {
  read_.resize(std::size_t(piece.Width()));
  for (int x = piece.left, i = 0; x < piece.right; ++x, ++i) {
    Span& s = read_[i];
    if (!transform.GetColumnSpan(x, piece.top, piece.bottom, s.cells, s.origin, s.extent)) return false;
  }
  return true;
}

bool RowMap::Ready(KaTransform& transform, const BYTE* source, std::ptrdiff_t sourcePitch, int sourceWidth,
                   int sourceHeight, int bytes, const CRect& piece) {
  // Offsets are 32-bit: the source's last byte must stay below kNone.
  if (piece.IsRectEmpty() || sourcePitch <= 0 ||
      std::int64_t(sourcePitch) * sourceHeight >= std::int64_t(kNone)) {
    return false;
  }
  try {
    if (&transform != transform_) {
      Drop();
      // Unheard, the table would outlive the transform it keeps.
      if (!transform.AddListener(this)) return false;
      transform_ = &transform;
      sender_ = &transform;
    }
    if (!ReadSpans(transform, piece)) {
      built_ = false;
      return false;
    }
    const bool sameKey = source == source_ && sourcePitch == sourcePitch_ && sourceWidth == sourceWidth_ &&
                         sourceHeight == sourceHeight_ && bytes == bytes_ && piece == piece_;
    const bool quiet = !changed_ && sameKey && read_ == spans_;
    changed_ = false;
    if (quiet && built_) {
      ++uses_;
      return true;
    }
    if (!quiet && (waiting_ || (built_ && uses_ == 0))) {
      // Changed again before its table was ever reused: paint it the plain
      // way until it holds still for one paint.
      waiting_ = true;
      built_ = false;
    } else {
      Build(sourcePitch, sourceWidth, sourceHeight, bytes, piece);
      waiting_ = false;
      built_ = true;
      uses_ = 0;
    }
    spans_.assign(read_.begin(), read_.end());  // both keep their room
    source_ = source;
    sourcePitch_ = sourcePitch;
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    bytes_ = bytes;
    piece_ = piece;
    return built_;
  } catch (const std::bad_alloc&) {
    built_ = false;
    return false;
  }
}

// The offsets of read_, written strip by strip so that both the column
// streams read and the rows written stay few at a time.
void RowMap::Build(std::ptrdiff_t sourcePitch, int sourceWidth, int sourceHeight, int bytes, const CRect& piece) {
  const int width = piece.Width(), height = piece.Height();
  table_.resize(std::size_t(width) * std::size_t(height));
  constexpr int kStrip = 32;
  struct Range {
    const CPoint* cells;
    unsigned firstX, spanX, firstY, spanY;
    std::int64_t base;
  };
  for (int i0 = 0; i0 < width; i0 += kStrip) {
    const int n = std::min(kStrip, width - i0);
    Range ranges[kStrip];
    for (int k = 0; k < n; ++k) {
      // The validity rule of buffered elements (0 <= e < extent) and the
      // source surface's bounds, as one unsigned range a coordinate.
      const Span& s = read_[i0 + k];
      const std::int64_t lowX = std::max<std::int64_t>(0, -std::int64_t(s.origin.x));
      const std::int64_t highX = std::min<std::int64_t>(s.extent.cx, std::int64_t(sourceWidth) - s.origin.x);
      const std::int64_t lowY = std::max<std::int64_t>(0, -std::int64_t(s.origin.y));
      const std::int64_t highY = std::min<std::int64_t>(s.extent.cy, std::int64_t(sourceHeight) - s.origin.y);
      Range& r = ranges[k];
      r.cells = s.cells;
      r.firstX = unsigned(lowX);
      r.spanX = highX > lowX ? unsigned(highX - lowX) : 0;
      r.firstY = unsigned(lowY);
      r.spanY = highY > lowY ? unsigned(highY - lowY) : 0;
      r.base = std::int64_t(s.origin.y) * sourcePitch + std::int64_t(s.origin.x) * bytes;
    }
    for (int j = 0; j < height; ++j) {
      std::uint32_t* to = table_.data() + std::size_t(j) * width + i0;
      for (int k = 0; k < n; ++k) {
        const Range& r = ranges[k];
        const CPoint e = r.cells[j];
        to[k] = unsigned(e.x) - r.firstX < r.spanX && unsigned(e.y) - r.firstY < r.spanY
                    ? std::uint32_t(r.base + std::int64_t(e.y) * sourcePitch + std::int64_t(e.x) * bytes)
                    : kNone;
      }
    }
  }
}

}  // namespace kafx::detail
