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
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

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

// What a target pixel costs on one core, about, by how it is painted, in
// tenths of a nanosecond (measured at 256 x 256 to 1920 x 1080: a row
// copy 0.08-0.15 ns, a kept table of offsets or cells 0.2-0.3, the
// rotation's formula 0.5, a smooth blend 1.2, Map through its virtual call
// about 4). Bands are balanced by it, and it says when sharing pays.
enum PixelCost : int { kCopy = 1, kTable = 3, kFormula = 5, kSmooth = 12, kMap = 40 };

// Whether work of cost (PixelCost units) is worth handing to executor:
// below its SharingThreshold it is painted on the calling thread.
inline bool WorthSharing(const KaExecutor& executor, std::int64_t cost) {
  return double(cost) >= executor.SharingThreshold() * 10;
}

// part(begin, end, stats) for parts of the items 0 .. items - 1, each at
// least grain items long; a part's items are consecutive. cost: the whole
// work's, in PixelCost units. part must be safe to call from several
// threads at once for different parts.
template <class Part>
void Share(KaExecutor* executor, std::int64_t items, std::int64_t grain, std::int64_t cost, KaPaintStats& stats,
           Part&& part) {
  if (items <= 0) return;
  const int tasks = executor ? executor->Concurrency() : 1;
  std::int64_t parts = std::min<std::int64_t>(std::int64_t(tasks) * kPartsPerTask, items / std::max<std::int64_t>(1, grain));
  parts = std::min<std::int64_t>(parts, kMostParts);
  if (tasks <= 1 || parts <= 1 || !WorthSharing(*executor, cost)) {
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
void ShareRows(KaExecutor* executor, const CRect& piece, PixelCost weight, KaPaintStats& stats, Paint&& paint) {
  Share(executor, piece.Height64(), kRowGrain, piece.Width64() * piece.Height64() * weight, stats,
        [&piece, &paint](std::int64_t begin, std::int64_t end, KaPaintStats& s) {
          paint(CRect(piece.left, int(piece.top + begin), piece.right, int(piece.top + end)), s);
        });
}

// Columns of a piece in strips of strip columns from its left edge:
// paint(columns, stats) for parts made of whole strips, all rows high, so a
// route that walks a piece strip by strip walks each strip as it would in
// the whole piece.
template <class Paint>
void ShareStrips(KaExecutor* executor, const CRect& piece, int strip, PixelCost weight, KaPaintStats& stats,
                 Paint&& paint) {
  const std::int64_t strips = (piece.Width64() + strip - 1) / strip;
  Share(executor, strips, 1, piece.Width64() * piece.Height64() * weight, stats, [&piece, strip, &paint](std::int64_t begin, std::int64_t end, KaPaintStats& s) {
    const std::int64_t left = piece.left + begin * strip;
    const std::int64_t right = std::min<std::int64_t>(piece.right, piece.left + end * strip);
    paint(CRect(int(left), piece.top, int(right), piece.bottom), s);
  });
}

// The row work of a whole paint in one batch. A paint of many small pieces
// (lights, list members, sprites) handing each piece to the executor on its
// own pays a fork and a join per piece, and parts too small to keep every
// thread busy; instead, the walk records each settled piece here with its
// route (Add), in paint order, and Run hands out bands of the target's rows:
// each part runs every recorded piece clipped to its band, in the recorded
// order. A pixel several pieces touch (layered lights) thus meets them in
// the order of the serial paint, and each piece's rows are painted by the
// code that paints them in the serial paint, so the result is the same.
//
// What a recorded piece reads must stay as it is until Run returns: the
// walk runs the batch first when it is about to change or free any of it
// (a kept table the cache would evict, a member grid made again). The
// pieces' own stats are counted per part and added up in Counted(), then
// into the paint's stats by Finish. Without an executor of several threads
// nothing is recorded: Add paints the piece at once, with the paint's own
// stats, which is the serial paint itself. A batch is kept by its painter,
// so that a paint of as many pieces as the one before allocates nothing.
class PaintBatch {
 public:
  // A new paint through executor (null: serial), counting into stats.
  void Start(KaExecutor* executor, KaPaintStats& stats) {
    items_.clear();
    counted_ = KaPaintStats();
    stats_ = &stats;
    executor_ = executor && executor->Concurrency() > 1 ? executor : nullptr;
  }

  bool Pending() const { return !items_.empty(); }
  KaExecutor* Executor() const { return executor_; }

  // Records piece: part(rows, stats) paints the rows of piece named by
  // rows (a band of whole rows of it) and counts into stats. part is kept
  // by value: it must copy whatever of the caller's it needs that may not
  // outlive the call, and be small and trivially copyable.
  template <class Part>
  void Add(const CRect& piece, PixelCost weight, const Part& part) {
    static_assert(std::is_trivially_copyable_v<Part> && std::is_trivially_destructible_v<Part>,
                  "a recorded part is kept as bytes");
    static_assert(sizeof(Part) <= kClosureBytes && alignof(Part) <= alignof(std::max_align_t),
                  "a recorded part fits an item");
    if (piece.IsRectEmpty()) return;
    if (!executor_) {
      part(piece, *stats_);
      return;
    }
    Item item;
    item.piece = piece;
    item.weight = weight;
    item.run = [](const void* closure, const CRect& rows, KaPaintStats& stats) {
      (*static_cast<const Part*>(closure))(rows, stats);
    };
    new (item.closure) Part(part);
    try {
      items_.push_back(item);
    } catch (const std::bad_alloc&) {
      // No room to record it: what came before, then this piece on its own.
      Run();
      ShareRows(executor_, piece, weight, counted_, part);
    }
  }

  // Paints every recorded piece, in bands over the executor, and forgets
  // them; throws SharedWorkFailed when a part threw.
  void Run();

  // Stats of the pieces painted so far by Run.
  const KaPaintStats& Counted() const { return counted_; }

  // Runs what is left and adds the pieces' stats to the paint's.
  void Finish() {
    Run();
    AddStats(*stats_, counted_);
    counted_ = KaPaintStats();
  }

 private:
  // A smooth rotation's piece carries its row sums (about 200 bytes).
  static constexpr std::size_t kClosureBytes = 256;
  struct Item {
    CRect piece;
    int weight;
    void (*run)(const void* closure, const CRect& rows, KaPaintStats& stats);
    alignas(std::max_align_t) unsigned char closure[kClosureBytes];
  };
  // Bands per task: fewer than a single piece's parts, as each band runs
  // through every recorded piece (the scene's eight lights paint faster
  // with 2 than with 4 or 8), and still more than one, so that a task done
  // early takes another.
  static constexpr int kBandsPerTask = 2;
  void RunHere() {
    for (const Item& item : items_) item.run(item.closure, item.piece, counted_);
  }
  // Band edges over the rows top .. bottom for parts of about equal cost.
  int Bands(int top, int bottom, int parts, std::int64_t total);

  std::vector<Item> items_;
  std::vector<std::int64_t> rowCost_;  // per row, then running sums
  int edges_[kMostParts + 1] = {};
  KaPaintStats counted_;
  KaPaintStats* stats_ = nullptr;
  KaExecutor* executor_ = nullptr;
};

inline int PaintBatch::Bands(int top, int bottom, int parts, std::int64_t total) {
  const std::size_t rows = std::size_t(bottom - top);
  try {
    rowCost_.assign(rows + 1, 0);
  } catch (const std::bad_alloc&) {
    // Even rows instead of even cost.
    for (int k = 0; k <= parts; ++k) edges_[k] = int(top + std::int64_t(bottom - top) * k / parts);
    return parts;
  }
  for (const Item& item : items_) {
    const std::int64_t cost = std::int64_t(item.weight) * item.piece.Width64();
    rowCost_[std::size_t(item.piece.top - top)] += cost;
    rowCost_[std::size_t(item.piece.bottom - top)] -= cost;
  }
  // Band k ends at the first row where the cost so far reaches k + 1 parts'.
  std::int64_t perRow = 0, sum = 0;
  int k = 0;
  edges_[0] = top;
  for (std::size_t r = 0; r < rows && k + 1 < parts; ++r) {
    perRow += rowCost_[r];
    sum += perRow;
    if (sum * parts >= total * (k + 1) && int(top + r + 1) > edges_[k]) edges_[++k] = int(top + r + 1);
  }
  edges_[++k] = bottom;
  return k;
}

inline void PaintBatch::Run() {
  if (items_.empty()) return;
  int top = items_[0].piece.top, bottom = items_[0].piece.bottom;
  std::int64_t total = 0;
  for (const Item& item : items_) {
    top = std::min(top, item.piece.top);
    bottom = std::max(bottom, item.piece.bottom);
    total += std::int64_t(item.weight) * item.piece.Width64() * item.piece.Height64();
  }
  const int tasks = executor_->Concurrency();
  const int most = int(std::min<std::int64_t>({std::int64_t(tasks) * kBandsPerTask, kMostParts,
                                               std::int64_t(bottom - top)}));
  if (tasks <= 1 || most <= 1 || !WorthSharing(*executor_, total)) {
    struct Clear {
      std::vector<Item>& items;
      ~Clear() { items.clear(); }
    } clear{items_};
    RunHere();
    return;
  }
  const int parts = Bands(top, bottom, most, total);
  struct Context {
    const std::vector<Item>* items;
    const int* edges;
    KaPaintStats counts[kMostParts];
    std::atomic<bool> failed{false};
  } context;
  context.items = &items_;
  context.edges = edges_;
  executor_->Run(
      parts,
      [](void* c, int i) noexcept {
        Context& x = *static_cast<Context*>(c);
        const int low = x.edges[i], high = x.edges[i + 1];
        try {
          for (const Item& item : *x.items) {
            const int from = std::max(item.piece.top, low), to = std::min(item.piece.bottom, high);
            if (from >= to) continue;
            item.run(item.closure, CRect(item.piece.left, from, item.piece.right, to), x.counts[i]);
          }
        } catch (...) {
          x.failed.store(true, std::memory_order_relaxed);
        }
      },
      &context);
  items_.clear();
  for (int i = 0; i < parts; ++i) AddStats(counted_, context.counts[i]);
  if (context.failed.load(std::memory_order_relaxed)) throw SharedWorkFailed{};
}

}  // namespace kafx::detail
