#pragma once

// How the buffered effects split the filling of their buffers over an
// executor: interleaved chunks of whole columns (one column's cells are
// contiguous, so tasks never write the same cache line but at a chunk's
// edge, and then different bytes of it).

#include "kafx/platform/executor.h"

namespace kafx {
namespace detail {

// 16 columns of a 1080-row buffer of points are 135 KiB: small enough that
// a disc's heavy middle spreads evenly over 8 tasks (a 1920 x 1080 bubble
// has 120 chunks), large enough that handing one out costs nothing.
constexpr int kColumnChunk = 16;

// fill(begin, end) for the columns 0 to columns - 1, in chunks interleaved
// over the executor's tasks; on the caller's thread when the whole fill,
// at about cellNanoseconds a cell of rows-high columns, is too small to
// share.
template <class Fill>
void FillColumnChunks(KaExecutor& executor, int columns, int rows, double cellNanoseconds, Fill& fill) {
  ForEachChunk(&executor, columns, kColumnChunk, fill, double(rows > 0 ? rows : 0) * cellNanoseconds);
}

}  // namespace detail
}  // namespace kafx
