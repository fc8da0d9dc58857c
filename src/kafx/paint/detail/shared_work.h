#pragma once

// The pixel work of one route, shared among an executor's tasks. The painters
// walk an effect's tree on the calling thread as they always do (the
// protocol, the kept-table lookups and building, the choice of each piece's
// route); only where a route has settled what to do with a piece are its
// pixels handed out, in parts that each compute exactly what the serial
// route computes for them, and Share returns when all are done. So the
// pieces of a paint still follow one another in order (a light layered over
// another sees the other's result), and a part writes only its own pixels.
//
// Each part counts into stats of its own, added up afterwards: the sums are
// the serial paint's. Without an executor, or with one of one thread, the
// work is one call on the calling thread with the paint's own stats, which
// is the serial paint itself.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "kafx/paint/paint_stats.h"
#include "kafx/platform/executor.h"

namespace kafx::detail {

// Thrown on the calling thread when a part threw on a task (an application's
// Map, say): the paint then fails as a serial one would.
struct SharedWorkFailed {};

inline void AddStats(KaPaintStats& to, const KaPaintStats& s) {
  to.Spanned += s.Spanned;
  to.Tabled += s.Tabled;
  to.Rows += s.Rows;
  to.Copied += s.Copied;
  to.Mapped += s.Mapped;
  to.Sourceless += s.Sourceless;
}

// Parts handed out per task, so that a task done early takes another (a
// disc's rows cost more than a corner's).
constexpr int kPartsPerTask = 4;
constexpr int kMostParts = 256;

// part(begin, end, stats) for parts of the items 0 .. items - 1, each at
// least grain items long; a part's items are consecutive. part must be safe
// to call from several threads at once for different parts.
template <class Part>
void Share(KaExecutor* executor, std::int64_t items, std::int64_t grain, KaPaintStats& stats, Part&& part) {
  if (items <= 0) return;
  const int tasks = executor ? executor->Concurrency() : 1;
  std::int64_t parts = std::min<std::int64_t>(std::int64_t(tasks) * kPartsPerTask, items / std::max<std::int64_t>(1, grain));
  parts = std::min<std::int64_t>(parts, kMostParts);
  if (tasks <= 1 || parts <= 1) {
    part(std::int64_t(0), items, stats);
    return;
  }
  struct Context {
    Part* part;
    std::int64_t items, parts;
    KaPaintStats counts[kMostParts];
    std::atomic<bool> failed{false};
  } context;
  context.part = &part;
  context.items = items;
  context.parts = parts;
  executor->Run(
      int(parts),
      [](void* c, int i) noexcept {
        Context& x = *static_cast<Context*>(c);
        const std::int64_t begin = x.items * i / x.parts, end = x.items * (i + 1) / x.parts;
        try {
          (*x.part)(begin, end, x.counts[i]);
        } catch (...) {
          x.failed.store(true, std::memory_order_relaxed);
        }
      },
      &context);
  for (std::int64_t i = 0; i < parts; ++i) AddStats(stats, context.counts[i]);
  if (context.failed.load(std::memory_order_relaxed)) throw SharedWorkFailed{};
}

// Rows of a piece: paint(rows, stats) for bands of whole rows of it.
constexpr int kRowGrain = 4;

template <class Paint>
void ShareRows(KaExecutor* executor, const CRect& piece, KaPaintStats& stats, Paint&& paint) {
  Share(executor, piece.Height64(), kRowGrain, stats,
        [&piece, &paint](std::int64_t begin, std::int64_t end, KaPaintStats& s) {
          paint(CRect(piece.left, int(piece.top + begin), piece.right, int(piece.top + end)), s);
        });
}

// Columns of a piece in strips of strip columns from its left edge:
// paint(columns, stats) for parts made of whole strips, all rows high, so a
// route that walks a piece strip by strip walks each strip as it would in
// the whole piece.
template <class Paint>
void ShareStrips(KaExecutor* executor, const CRect& piece, int strip, KaPaintStats& stats, Paint&& paint) {
  const std::int64_t strips = (piece.Width64() + strip - 1) / strip;
  Share(executor, strips, 1, stats, [&piece, strip, &paint](std::int64_t begin, std::int64_t end, KaPaintStats& s) {
    const std::int64_t left = piece.left + begin * strip;
    const std::int64_t right = std::min<std::int64_t>(piece.right, piece.left + end * strip);
    paint(CRect(int(left), piece.top, int(right), piece.bottom), s);
  });
}

}  // namespace kafx::detail
