#include "kafx/transforms/z_rotation.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kafx/base/rounding.h"
#include "kafx/framework/detail/column_chunks.h"
#include "kafx/transforms/detail/float_constants.h"

namespace kafx {

namespace {

// Buffers larger than this are refilled with stores that bypass the caches:
// the old cells need not be read in first, and a buffer this size would not
// stay cached for the paint anyway.
constexpr std::size_t kStreamBytes = std::size_t(16) << 20;

// cells[j] = (column, j) for j below height.
void FillColumn(CPoint* cells, int column, int height, bool stream) {
  int j = 0;
#if defined(__SSE2__)
  static_assert(sizeof(CPoint) == 8 && std::is_standard_layout_v<CPoint>, "cells are two packed ints");
  if (stream) {
    for (; j < height && reinterpret_cast<std::uintptr_t>(cells + j) % 16 != 0; ++j) cells[j] = CPoint(column, j);
    __m128i pair = _mm_setr_epi32(column, j, column, j + 1);
    const __m128i two = _mm_setr_epi32(0, 2, 0, 2);
    for (; j + 2 <= height; j += 2) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(cells + j), pair);
      pair = _mm_add_epi32(pair, two);
    }
  }
#else
  (void)stream;
#endif
  for (; j < height; ++j) cells[j] = CPoint(column, j);
}

// The columns begin to end - 1 of buffer for the angle's cosine e (0 edge
// on) and the fixed column half. Streamed stores are fenced before
// returning, so whoever waits for this call (the caller, or the executor's
// Run) sees them like any other store.
// The source column of column i before rounding.
double ColumnOf(int i, int e, float half) {
  // (i - half) * 1000 rounded to a float, then divided in double.
  const float t = static_cast<float>((double(i) - double(half)) * double(kafx::detail::kThousand));
  return double(half) + double(t) / double(e);
}

void FillColumns(PIXEL_OP_BUFFER<CPoint>& buffer, int e, float half, int begin, int end) {
  const int height = buffer.cy;
  const bool stream = std::size_t(buffer.cx) * std::size_t(height) * sizeof(CPoint) > kStreamBytes;
  for (int i = begin; i < end; ++i) {
    int column = KaZRotation::kNoSource;
    if (e != 0) column = kafx::round(ColumnOf(i, e, half));
    FillColumn(buffer.Columns[i], column, height, stream);
  }
#if defined(__SSE2__)
  if (stream) _mm_sfence();  // streamed stores are ordered before anything later
#endif
}

// The cosine at the resolution of 1/1000, rounded to the nearest integer;
// it is 0 only edge on, which never divides.
int CosineOf(int angle) {
  const int c = angle % 360;  // truncating: keeps the sign, -359..359
  const bool edgeOn = c == 90 || c == 270 || c == -90 || c == -270;
  return edgeOn ? 0 : ACosB(1000, c);
}

// W * 0.5 as a float: W = 100 gives 50.0, W = 101 gives 50.5.
float HalfOf(int width) { return static_cast<float>(double(width) * double(kafx::detail::kHalf)); }

// Refills buffer for angle, on executor's tasks when there is one.
void Refill(PIXEL_OP_BUFFER<CPoint>* buffer, int angle, KaExecutor* executor) {
  if (!buffer) return;
  const int e = CosineOf(angle);
  const float half = HalfOf(buffer->cx);
  if (!executor) {
    FillColumns(*buffer, e, half, 0, buffer->cx);
  } else {
    auto fill = [&](int begin, int end) { FillColumns(*buffer, e, half, begin, end); };
    // About 0.6 ns a cell on one core (1920 x 1080 in 1.5 ms).
    kafx::detail::FillColumnChunks(*executor, buffer->cx, buffer->cy, 0.6, fill);
  }
  // New cells: no copy a painter kept of the old ones is taken for them.
  buffer->Rewritten();
}

}  // namespace

KaZRotation::KaZRotation(const CRect& area, int angle) : PIXEL_OP<CPoint>(area) {
  CreateBuffer();
  ReCalculate(angle);
}

KaZRotation::KaZRotation(const CRect& area, int angle, KaExecutor& executor) : PIXEL_OP<CPoint>(area) {
  CreateBuffer();
  ReCalculate(angle, executor);
}

void KaZRotation::ReCalculate(int angle) {
  Refill(Buffer.get(), angle, nullptr);
  Refilled(angle);
  Broadcast(0);
}

void KaZRotation::ReCalculate(int angle, KaExecutor& executor) {
  Refill(Buffer.get(), angle, &executor);
  Refilled(angle);
  Broadcast(0);
}

void KaZRotation::Refilled(int angle) {
  angle_ = angle;
  filledSerial_ = Buffer ? Buffer->Serial : 0;
}

bool KaZRotation::FillFine(PIXEL_OP_BUFFER<CPoint>& fine) const {
  if (!Buffer || Buffer->Serial != filledSerial_) return false;
  const int e = CosineOf(angle_);
  const float half = HalfOf(fine.cx);
  for (int i = 0; i < fine.cx; ++i) {
    const int column = e != 0 ? FineCell(ColumnOf(i, e, half)) : kNoSource;
    for (int j = 0; j < fine.cy; ++j) fine.Columns[i][j] = CPoint(column, j * 256);
  }
  return true;
}

}  // namespace kafx
