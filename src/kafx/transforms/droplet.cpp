#include "kafx/transforms/droplet.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "kafx/base/rounding.h"
#include "kafx/framework/detail/column_chunks.h"
#include "kafx/transforms/buffered_transform.h"
#include "kafx/transforms/detail/float_constants.h"

namespace kafx {

namespace {

constexpr int kRings = 23;

// Strength of each ring (0 at the centre to 22 at the rim) in each frame.
constexpr signed char kRingTable[KaDroplet::kFrameCount][kRings] = {
    {0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, -1, -2, -1, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 1, 0, -1, -2, -1, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 2, 1, 0, -1, -2, -1, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 1, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 1, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0},
    {0, 0, 1, 2, 1, 0, 0, 1, 2, 1, 0, -1, -2, -1, 0, 0, 0, 0, 0, 1, 2, 1, 0},
    {0, -1, -2, -1, 0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Writes the source of cell (i, j) into every frame's buffer (null where a
// frame has none). Distance, ring and direction do not depend on the frame,
// so they are computed once per cell; only the strength differs, and the
// arithmetic per frame is exactly what one frame alone would do. kFine:
// the sums before truncation, in 1/256 pixel (smooth painting).
template <bool kFine = false>
void FillCell(PIXEL_OP_BUFFER<CPoint>* const* frames, int i, int j, int width, int height) {
  const std::int64_t centreX = width / 2;
  const std::int64_t centreY = height / 2;
  const std::int64_t dx = i - centreX;
  const std::int64_t dy = j - centreY;
  const auto setAll = [&](CPoint source) {
    for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
      if (frames[f]) frames[f]->Columns[i][j] = source;
    }
  };
  // The rings' disc has the radius W * 0.5 whatever the height.
  const float radius = static_cast<float>(double(width) * double(kafx::detail::kHalf));
  const double dist = std::sqrt(double(dx * dx + dy * dy));
  const float distF = static_cast<float>(dist);
  // Ring index by truncation; 23 and beyond lie outside the disc.
  const int n = kafx::truncate(dist / double(radius) * double(kafx::detail::kTwentyThree));
  const CPoint itself = kFine ? CPoint(i * 256, j * 256) : CPoint(i, j);
  if (n >= kRings) return setAll(itself);
  // Ring 0 has strength 0 in every frame, so the centre (dx = dy = 0) stops
  // here and the angle below never sees 0 / 0.
  if (n == 0) return setAll(itself);

  // dy / dx of a vertical direction is +-infinity, whose arctangent is
  // +-pi/2; taken without dividing by zero.
  const double theta = dx != 0 ? std::atan(double(dy) / double(dx))
                               : std::atan(dy > 0 ? HUGE_VAL : -HUGE_VAL);
  const float thetaF = static_cast<float>(theta);
  // The cosine takes the double angle, the sine the float one.
  const double cosTheta = std::cos(theta);
  const double sinThetaF = std::sin(double(thetaF));
  const double sx = dx >= 0 ? 1.0 : -1.0;
  const double sy = dy >= 0 ? 1.0 : -1.0;

  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    if (!frames[f]) continue;
    const int strength = kRingTable[f][n];
    if (strength == 0) {
      frames[f]->Columns[i][j] = itself;
      continue;
    }
    float m = distF;
    if (distF >= 2.0f) m = static_cast<float>(double(distF) - ((double(radius) / double(distF)) * strength) * 2.0);
    // Both sums are truncated, not rounded: (50, 54) of frame 0 gives
    // 70.99999999999998, so 70.
    const double x = double(centreX) + sx * std::fabs(double(m) * cosTheta);
    const double y = double(centreY) + sy * std::fabs(double(m) * sinThetaF);
    frames[f]->Columns[i][j] = kFine ? CPoint(KaBufferedTransform::FineCell(x), KaBufferedTransform::FineCell(y))
                                     : CPoint(kafx::truncate(x), kafx::truncate(y));
  }
}

// Makes the 13 frames over area into frames and fills them, on executor's
// tasks when there is one (interleaved chunks of columns: the rings' disc
// costs more than the corners).
void BuildFrames(KaDroplet::Frame (&frames)[KaDroplet::kFrameCount], const CRect& area, KaExecutor* executor) {
  PIXEL_OP_BUFFER<CPoint>* buffers[KaDroplet::kFrameCount] = {};
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    auto* operation = new (std::nothrow) BUFFERED_PIXEL_OP<CPoint>(area);
    if (!operation) continue;
    auto* box = new (std::nothrow) AUTO_PTR<BUFFERED_PIXEL_OP<CPoint>>(operation);
    if (!box) {
      delete operation;
      continue;
    }
    frames[f] = KaDroplet::Frame(box);
    buffers[f] = operation->Buffer.get();
  }
  // Every frame that has a buffer has one of the area's size.
  int width = 0, height = 0;
  for (PIXEL_OP_BUFFER<CPoint>* buffer : buffers) {
    if (buffer) {
      width = buffer->cx;
      height = buffer->cy;
    }
  }
  auto fill = [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      for (int j = 0; j < height; ++j) FillCell(buffers, i, j, width, height);
    }
  };
  if (executor) {
    // About 75 ns a cell of the Area on one core, its frames together
    // (256 x 256 in 5 ms).
    kafx::detail::FillColumnChunks(*executor, width, height, 75.0, fill);
  } else {
    fill(0, width);
  }
}

}  // namespace

KaDroplet::KaDroplet(const CRect& area) : PIXEL_OP<CPoint>(area), Phase(0) { BuildFrames(Frames, area, nullptr); }

KaDroplet::KaDroplet(const CRect& area, KaExecutor& executor) : PIXEL_OP<CPoint>(area), Phase(0) {
  BuildFrames(Frames, area, &executor);
}

void KaDroplet::IncrementPhase() {
  if (Phase >= kFrameCount - 1) return;
  ++Phase;
  Broadcast(0);
}

void KaDroplet::Restart() {
  if (Phase == 0) return;
  Phase = 0;
  Broadcast(0);
}

const PIXEL_OP_BUFFER<CPoint>* KaDroplet::CurrentBuffer() const {
  if (Phase < 0 || Phase >= kFrameCount) return nullptr;
  const AUTO_PTR<BUFFERED_PIXEL_OP<CPoint>>* box = Frames[Phase].get();
  if (!box || !box->Object) return nullptr;
  return box->Object->Buffer.get();
}

bool KaDroplet::Map(int x, int y, CPoint& source) const {
  return KaBufferedTransform::Lookup(CurrentBuffer(), Area, x, y, source);
}

bool KaDroplet::GetColumn(int x, int yBegin, int yEnd, const CPoint*& column, CPoint& origin) const {
  return BufferColumn(CurrentBuffer(), Area, x, yBegin, yEnd, column, origin);
}

bool KaDroplet::GetColumnSpan(int x, int yBegin, int yEnd, const CPoint*& column, CPoint& origin,
                              CSize& extent) const {
  if (!GetColumn(x, yBegin, yEnd, column, origin)) return false;
  const PIXEL_OP_BUFFER<CPoint>* buffer = CurrentBuffer();
  extent = CSize(buffer->cx, buffer->cy);
  return true;
}

void KaDroplet::Offer(KaTransformOffer& offer) const {
  offer.Kind = KaTransformOffer::CELLS;
  offer.Cells = CurrentBuffer();
  offer.Origin = CPoint(Area.left, Area.top);
  offer.Fine = CurrentFine();
}

const PIXEL_OP_BUFFER<CPoint>* KaDroplet::CurrentFine() const {
  const PIXEL_OP_BUFFER<CPoint>* buffer = CurrentBuffer();
  if (!buffer) return nullptr;
  const PIXEL_OP_BUFFER<CPoint>* fine = FineFrames[Phase].get();
  if (!fine || fine->cx != buffer->cx || fine->cy != buffer->cy) return nullptr;
  return fine;
}

bool KaDroplet::MapFine(int x, int y, KaFinePoint& source) const {
  return KaBufferedTransform::LookupFine(CurrentBuffer(), CurrentFine(), Area, x, y, source);
}

bool KaDroplet::MapEdge(int x, int y, KaFinePoint& source) const {
  return KaBufferedTransform::LookupEdge(CurrentBuffer(), CurrentFine(), Area, x, y, source);
}

bool KaDroplet::PrepareSmooth() {
  const PIXEL_OP_BUFFER<CPoint>* buffer = CurrentBuffer();
  if (!buffer || buffer->cx == 0 || buffer->cy == 0 || CurrentFine()) return true;
  if (buffer->cx > KaBufferedTransform::kMaxFineSide || buffer->cy > KaBufferedTransform::kMaxFineSide) return true;
  REF_PTR<PIXEL_OP_BUFFER<CPoint>> fine(new (std::nothrow) PIXEL_OP_BUFFER<CPoint>(buffer->cx, buffer->cy));
  if (!fine || !fine->IsAllocated()) return false;
  PIXEL_OP_BUFFER<CPoint>* frames[kFrameCount] = {};
  frames[Phase] = fine.get();
  for (int i = 0; i < fine->cx; ++i) {
    for (int j = 0; j < fine->cy; ++j) FillCell<true>(frames, i, j, fine->cx, fine->cy);
  }
  FineFrames[Phase] = fine;
  return true;
}

bool KaDroplet::IsComplete() const {
  if (!KaTransform::IsComplete()) return false;
  for (const Frame& frame : Frames) {
    if (!frame || !frame->Object || !frame->Object->Buffer) return false;
  }
  return true;
}

}  // namespace kafx
