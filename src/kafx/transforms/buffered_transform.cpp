#include "kafx/transforms/buffered_transform.h"

#include <cstdint>
#include <algorithm>
#include <new>

#include "kafx/transforms/transform.h"

namespace kafx {

bool KaBufferedTransform::Map(int x, int y, CPoint& source) const {
  return Lookup(Buffer.get(), Area, x, y, source);
}

void KaBufferedTransform::Offer(KaTransformOffer& offer) const {
  offer.Kind = KaTransformOffer::CELLS;
  offer.Cells = Buffer.get();
  offer.Origin = CPoint(Area.left, Area.top);
  offer.Fine = CurrentFine();
}

bool KaBufferedTransform::Lookup(const PIXEL_OP_BUFFER<CPoint>* buffer, const KaRect& area, int x, int y,
                                 CPoint& source) {
  if (!buffer) return false;
  // 64-bit differences: a point far from the area must not overflow.
  const std::int64_t i = std::int64_t(x) - area.left;
  const std::int64_t j = std::int64_t(y) - area.top;
  if (i < 0 || j < 0 || i >= buffer->cx || j >= buffer->cy) return false;
  const CPoint stored = buffer->Columns[i][j];
  // The cell exists but may point outside: with cx = 10, a stored x of -1 or 10 is no source. On
  // false, source is left untouched.
  if (stored.x < 0 || stored.x >= buffer->cx || stored.y < 0 || stored.y >= buffer->cy) return false;
  // Also 64-bit: a buffer reaching past the end of the coordinate range (a
  // copy sharing a larger buffer, placed near it) holds sources beyond it.
  const std::int64_t sx = std::int64_t(area.left) + stored.x;
  const std::int64_t sy = std::int64_t(area.top) + stored.y;
  if (sx > INT32_MAX || sy > INT32_MAX) return false;
  source = CPoint(static_cast<int>(sx), static_cast<int>(sy));
  return true;
}

int KaBufferedTransform::FineCell(double v) {
  // Clamped while still 64-bit, since narrowing 2147483648 directly would wrap to a negative cell.
  const std::int64_t f = KaFineOf(v);
  return int(f < INT32_MIN ? INT32_MIN : f > INT32_MAX ? INT32_MAX : f);
}

const PIXEL_OP_BUFFER<CPoint>* KaBufferedTransform::CurrentFine() const {
  const PIXEL_OP_BUFFER<CPoint>* buffer = Buffer.get();
  if (!buffer || !Fine || FineSerial != buffer->Serial) return nullptr;
  // The lookups check i and j against buffer alone, so equal sizes keep them in range for Fine
  // too.
  if (Fine->cx != buffer->cx || Fine->cy != buffer->cy) return nullptr;
  return Fine.get();
}

bool KaBufferedTransform::PrepareSmooth() {
  const PIXEL_OP_BUFFER<CPoint>* buffer = Buffer.get();
  if (!buffer || buffer->cx == 0 || buffer->cy == 0 || CurrentFine()) return true;
  Fine.Reset();
  // At the limit, 4194304 * 256 = 1073741824 still fits a 32-bit cell. True here means painting
  // goes on with whole-pixel sources.
  if (buffer->cx > kMaxFineSide || buffer->cy > kMaxFineSide) return true;
  REF_PTR<PIXEL_OP_BUFFER<CPoint>> fine(new (std::nothrow) PIXEL_OP_BUFFER<CPoint>(buffer->cx, buffer->cy));
  if (!fine || !fine->IsAllocated()) return false;
  if (!FillFine(*fine)) return true;
  // Stored only once filled, together with the serial that CurrentFine compares, so neither a
  // failed allocation nor a refusal by FillFine leaves partial cells behind.
  Fine = fine;
  FineSerial = buffer->Serial;
  return true;
}

bool KaBufferedTransform::MapFine(int x, int y, KaFinePoint& source) const {
  return LookupFine(Buffer.get(), CurrentFine(), Area, x, y, source);
}

bool KaBufferedTransform::LookupFine(const PIXEL_OP_BUFFER<CPoint>* buffer, const PIXEL_OP_BUFFER<CPoint>* fine,
                                     const KaRect& area, int x, int y, KaFinePoint& source) {
  CPoint s;
  if (!Lookup(buffer, area, x, y, s)) return false;
  const std::int64_t i = std::int64_t(x) - area.left;
  const std::int64_t j = std::int64_t(y) - area.top;
  if (fine) {
    const CPoint f = fine->Columns[i][j];
    // With area.left = 10 and f.x = 640 this gives 2560 + 640 = 3200, or 12.5 pixels.
    source.x = std::int64_t(area.left) * 256 + f.x;
    source.y = std::int64_t(area.top) * 256 + f.y;
  } else {
    source.x = std::int64_t(s.x) * 256;
    source.y = std::int64_t(s.y) * 256;
  }
  // The box's sides are ints, so the far ones stop at the end of the coordinate range.
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(area.left) + buffer->cx, INT32_MAX);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(area.top) + buffer->cy, INT32_MAX);
  source.Box = KaRect(area.left, area.top, int(right), int(bottom));
  return true;
}

bool KaBufferedTransform::MapEdge(int x, int y, KaFinePoint& source) const {
  return LookupEdge(Buffer.get(), CurrentFine(), Area, x, y, source);
}

bool KaBufferedTransform::LookupEdge(const PIXEL_OP_BUFFER<CPoint>* buffer, const PIXEL_OP_BUFFER<CPoint>* fine,
                                     const KaRect& area, int x, int y, KaFinePoint& source) {
  if (!buffer || !fine) return false;
  const std::int64_t i = std::int64_t(x) - area.left;
  const std::int64_t j = std::int64_t(y) - area.top;
  if (i < 0 || j < 0 || i >= buffer->cx || j >= buffer->cy) return false;
  CPoint s;
  // A pixel with a valid source belongs to MapFine, so the two never both answer for one pixel.
  if (Lookup(buffer, area, x, y, s)) return false;
  const CPoint f = fine->Columns[i][j];
  source.x = std::int64_t(area.left) * 256 + f.x;
  source.y = std::int64_t(area.top) * 256 + f.y;
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(area.left) + buffer->cx, INT32_MAX);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(area.top) + buffer->cy, INT32_MAX);
  source.Box = KaRect(area.left, area.top, int(right), int(bottom));
  return true;
}

}  // namespace kafx
