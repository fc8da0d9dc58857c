#include "kafx/paint/lighting_painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/paint/detail/kept_tables.h"
#include "kafx/base/detail/light_words.h"
#include "kafx/base/detail/light_words16.h"
#include "kafx/base/detail/pixel_codecs.h"
#include "kafx/paint/detail/shared_work.h"
#include "kafx/paint/detail/walk.h"

namespace kafx {

using kafx::detail::KeptTables;
using kafx::detail::LightCellsKey;
using kafx::detail::PaintBatch;

// What a painter keeps between paints: the lights' cells and the scratch of
// the walk.
struct kafx::detail::LightingPainterKept {
  KeptTables tables;
  kafx::detail::WalkScratch walk;
  KaRectSet earlier;  // what earlier members cover of a layered light's piece
  // Per depth of nested lists, per member: the way back to the member's
  // table of cells.
  std::vector<std::vector<KeptTables::Slot<LightCellsKey>>> slots;
};

namespace {

using kafx::detail::PaletteCodec;
using kafx::detail::Rgb24Codec;
using kafx::detail::Rgb32Codec;
using kafx::detail::Rgb555Codec;
using kafx::detail::Rgb565Codec;
using Kept = kafx::detail::LightingPainterKept;

// Lights pieces in one surface format.
template <class Codec>
class Lighter {
 public:
  // batch: where the rows of the paint are recorded, shared among its
  // executor's threads (null: lit at once, on the calling thread).
  Lighter(const Codec& codec, BYTE* bits, std::ptrdiff_t pitch, KaPaintStats& stats, KeptTables* tables,
          PaintBatch* batch = nullptr)
      : codec_(codec), bits_(bits), pitch_(pitch), stats_(stats), tables_(tables), batch_(batch),
        words_(kWordBytes > 0 && reinterpret_cast<std::uintptr_t>(bits) % kWordBytes == 0 &&
               pitch % kWordBytes == 0) {}

  // The pixel p through lit(color), which answers whether it lit it.
  template <class Lit>
  void Pixel(const CPoint& p, Lit&& lit) const {
    BYTE* at = Pixel(p.x, p.y);
    const DWORD color = codec_.ToColor(codec_.Load(at));
    DWORD c = color;
    if (lit(c) && c != color) codec_.Store(at, codec_.FromColor(c));
  }

  // The piece through effect's Map (counted by the caller).
  void PerPixel(const CRect& piece, const KaLightingEffect& effect) {
    if (batch_) {
      const Lighter* self = this;
      const KaLightingEffect* lit = &effect;
      batch_->Add(piece, kafx::detail::kMap,
                  [self, lit](const CRect& rows, KaPaintStats&) { self->MapRows(rows, *lit); });
      return;
    }
    MapRows(piece, effect);
  }

  // The cells of light (which answers Map from them for every pixel of the
  // piece) lit with the buffered formula from its columns. Strips of
  // columns, shared among the executor's tasks whole, after the pieces
  // recorded before (a light layered over them sees them lit).
  void Columns(const CRect& piece, const KaLightingEffect& light) {
    KaExecutor* executor = nullptr;
    if (batch_) {
      batch_->Run();
      executor = batch_->Executor();
    }
    kafx::detail::ShareStrips(executor, piece, KaLightingPainter::kStripWidth, kafx::detail::kTable, stats_,
                              [&](const CRect& columns, KaPaintStats& stats) {
                                Lighter part = ForTask(stats);
                                for (std::int64_t x0 = columns.left; x0 < columns.right;
                                     x0 += KaLightingPainter::kStripWidth) {
                                  const int n =
                                      int(std::min<std::int64_t>(KaLightingPainter::kStripWidth, columns.right - x0));
                                  part.Strip(columns, int(x0), n, light);
                                }
                              });
  }

  // The same surface for one task's part of shared work, counting into
  // stats, lighting at once (no tables, no batch).
  Lighter ForTask(KaPaintStats& stats) const { return Lighter(codec_, bits_, pitch_, stats, nullptr); }

  // The light's cells row after row, kept, where the whole piece lies in its
  // buffer; lit a block of rows at a time (counted by the caller). False
  // when there is no table for it. slot: the light's way back to its table
  // (null for none).
  bool FromTable(const CRect& piece, const KaLightingEffect& light, const KaLightingOffer& offer,
                 KeptTables::Slot<LightCellsKey>* slot) {
    if (!words_ || !tables_) return false;
    const PIXEL_OP_BUFFER<int>& buffer = *offer.Cells;
    const std::int64_t rx = std::int64_t(piece.left) - offer.Origin.x;
    const std::int64_t ry = std::int64_t(piece.top) - offer.Origin.y;
    if (rx < 0 || ry < 0 || rx + piece.Width64() > buffer.cx || ry + piece.Height64() > buffer.cy) return false;
    // Map's own bounds as well: the Area.
    const CRect& a = light.Area;
    if (piece.left < a.left || piece.top < a.top || piece.right > a.right || piece.bottom > a.bottom) return false;
    LightCellsKey key;
    key.serial = buffer.Serial;
    key.width = buffer.cx;
    key.height = buffer.cy;
    bool toFill = false;
    // A recorded piece may read the table the cache would let go.
    if (batch_ && batch_->Pending() && tables_->MayEvict(std::size_t(buffer.cx) * std::size_t(buffer.cy))) {
      batch_->Run();
    }
    const std::size_t words = std::size_t(buffer.cx) * std::size_t(buffer.cy);
    KeptTables::Table* table = slot ? tables_->Find(key, words, toFill, *slot) : tables_->Find(key, words, toFill);
    if (!table) return false;
    int* rows = reinterpret_cast<int*>(table->words.data());
    if (toFill) {
      // Strips of columns, so that few column streams are read at a time.
      constexpr int kStrip = 32;
      for (int i0 = 0; i0 < buffer.cx; i0 += kStrip) {
        const int n = std::min(kStrip, buffer.cx - i0);
        for (int j = 0; j < buffer.cy; ++j) {
          int* to = rows + std::size_t(j) * buffer.cx + i0;
          for (int k = 0; k < n; ++k) to[k] = buffer.Columns[i0 + k][j];
        }
      }
    }
    int level = 0;
    const bool dimmed = light.Dimmer(piece.left, piece.top, level);
    const int* cells = rows + std::ptrdiff_t(ry) * buffer.cx + rx;
    const std::ptrdiff_t cellPitch = buffer.cx;
    if (!batch_) {
      LightBlock(piece.left, piece.top, cells, cellPitch, piece.Width(), piece.Height(), dimmed, level);
    } else {
      Lighter* self = this;
      batch_->Add(piece, kafx::detail::kTable,
                  [self, cells, cellPitch, piece, dimmed, level](const CRect& band, KaPaintStats&) {
                    self->LightBlock(band.left, band.top, cells + std::ptrdiff_t(band.top - piece.top) * cellPitch,
                                     cellPitch, band.Width(), band.Height(), dimmed, level);
                  });
    }
    return true;
  }

 private:
  void MapRows(const CRect& piece, const KaLightingEffect& effect) const {
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* p = Pixel(piece.left, y);
      for (int x = piece.left; x < piece.right; ++x, p += Codec::kBytes) MapPixel(effect, x, y, p);
    }
  }


  // Formats whose words are lit a block of rows at a time (detail/
  // light_words.h, light_words16.h), and their word size; 0 for the others.
  static constexpr int kWordBytes = std::is_same_v<Codec, Rgb32Codec>                                    ? 4
                                    : std::is_same_v<Codec, Rgb565Codec> || std::is_same_v<Codec, Rgb555Codec> ? 2
                                                                                                              : 0;

  // height rows of width words from (x, y), row k's cells at cells + k *
  // cellPitch; only where words_.
  void LightBlock(int x, int y, const int* cells, std::ptrdiff_t cellPitch, int width, int height, bool dimmed,
                  int level) {
    if constexpr (std::is_same_v<Codec, Rgb32Codec>) {
      kafx::detail::LightRows32(reinterpret_cast<std::uint32_t*>(Pixel(x, y)), pitch_ / 4, cells, cellPitch, width,
                                height, dimmed, level);
    } else if constexpr (std::is_same_v<Codec, Rgb565Codec>) {
      kafx::detail::LightRows565(reinterpret_cast<std::uint16_t*>(Pixel(x, y)), pitch_ / 2, cells, cellPitch, width,
                                 height, dimmed, level);
    } else if constexpr (std::is_same_v<Codec, Rgb555Codec>) {
      kafx::detail::LightRows555(reinterpret_cast<std::uint16_t*>(Pixel(x, y)), pitch_ / 2, cells, cellPitch, width,
                                 height, dimmed, level);
    }
  }

  BYTE* Pixel(int x, int y) const {
    return bits_ + std::ptrdiff_t(y) * pitch_ + std::ptrdiff_t(x) * Codec::kBytes;
  }

  void MapPixel(const KaLightingEffect& effect, int x, int y, BYTE* p) const {
    const DWORD value = codec_.Load(p);
    const DWORD color = codec_.ToColor(value);
    DWORD lit = color;
    if (effect.Map(x, y, lit) && lit != color) codec_.Store(p, codec_.FromColor(lit));
  }

  void LightPixel(BYTE* p, int cell, bool dimmed, int level) const {
    if (cell <= 0) return;  // -1: outside the light; 0: no light falls there
    const DWORD color = codec_.ToColor(codec_.Load(p));
    const DWORD lit = KaBufferedLightingEffect::LightColor(color, cell, dimmed, level);
    if (lit != color) codec_.Store(p, codec_.FromColor(lit));
  }

  void Strip(const CRect& piece, int x0, int n, const KaLightingEffect& light) {
    const int* cells[KaLightingPainter::kStripWidth];
    bool dimmed[KaLightingPainter::kStripWidth];
    int levels[KaLightingPainter::kStripWidth];
    int spans = 0;
    for (int k = 0; k < n; ++k) {
      // Set for every column, spanned or not: the test of alike reads them all.
      dimmed[k] = false;
      levels[k] = 0;
      CPoint origin;
      if (!light.GetColumn(x0 + k, piece.top, piece.bottom, cells[k], origin)) {
        cells[k] = nullptr;
        continue;
      }
      dimmed[k] = light.Dimmer(x0 + k, piece.top, levels[k]);
      ++spans;
    }
    const int height = piece.bottom - piece.top;
    if (spans == 0) {
      PerPixel(CRect(x0, piece.top, x0 + n, piece.bottom), light);
      stats_.Mapped += std::int64_t(n) * height;
      return;
    }
    bool alike = true;
    for (int k = 1; k < n && alike; ++k) alike = dimmed[k] == dimmed[0] && (!dimmed[0] || levels[k] == levels[0]);
    if (words_ && spans == n && alike) {
      // Whole strip rows of words, the cells of a row gathered first.
      int row[KaLightingPainter::kStripWidth];
      for (int y = piece.top, j = 0; y < piece.bottom; ++y, ++j) {
        for (int k = 0; k < n; ++k) row[k] = cells[k][j];
        LightBlock(x0, y, row, 0, n, 1, dimmed[0], levels[0]);
      }
      stats_.Spanned += std::int64_t(n) * height;
      return;
    }
    for (int y = piece.top, j = 0; y < piece.bottom; ++y, ++j) {
      BYTE* p = Pixel(x0, y);
      for (int k = 0; k < n; ++k, p += Codec::kBytes) {
        if (cells[k]) {
          LightPixel(p, cells[k][j], dimmed[k], levels[k]);
        } else {
          MapPixel(light, x0 + k, y, p);
        }
      }
    }
    stats_.Spanned += std::int64_t(spans) * height;
    stats_.Mapped += std::int64_t(n - spans) * height;
  }

  const Codec codec_;
  BYTE* const bits_;
  const std::ptrdiff_t pitch_;
  KaPaintStats& stats_;
  KeptTables* const tables_;
  PaintBatch* const batch_;
  const bool words_;
};

// Whether effect only ever brightens (every light of it buffered, none
// dimmed below 0): then lighting its members one after the other in place
// gives what the list's Map composes, each changed colour staying changed.
bool Brightens(const KaLightingEffect& effect) {
  KaLightingOffer offer;
  effect.Offer(offer);
  if (offer.Kind == KaLightingOffer::MEMBERS) {
    for (std::uint32_t i = 0; i < offer.KeptCount; ++i) {
      if (!Brightens(*offer.Kept[i].Interface)) return false;
    }
    return true;
  }
  // One rectangle: a light is layered over all of it at once.
  if (offer.Kind != KaLightingOffer::CELLS || effect.Covered.GetCount() > 1) return false;
  int level = 0;
  return !effect.Dimmer(effect.Area.left, effect.Area.top, level) || level >= 0;
}

template <class Codec>
class LightRule;
template <class Codec>
using LightWalk = kafx::detail::Walk<int, KaLightingEffect, LightRule<Codec>>;

// The lighting paint's routes and per-pixel rule (detail/walk.h walks the
// tree): a piece of one light by the first route of kRoutes that takes its
// offer, and the pixels of overlapping list members as the list's Map
// composes them.
template <class Codec>
class LightRule {
 public:
  using Walk = LightWalk<Codec>;

  LightRule(const Codec& codec, KaSurface& target, KaPaintStats& stats, Kept* kept)
      : lighter_(codec, target.Bits(), target.Pitch(), stats, &kept->tables, &kept->walk.batch),
        stats_(stats), kept_(kept) {}

  struct Place {
    const KaLightingEffect& node;
    const KaLightingOffer& offer;
    const CRect& piece;
    KeptTables::Slot<LightCellsKey>* slot;  // the light's, as a list member; null for none
  };
  struct Route {
    int offer;  // the kind of offer it takes, or kafx::detail::kAnyOffer
    bool (*takes)(const Place&);
    // Lights the piece; false when it turns out not to take it after all
    // (no kept table for it), and the next row is tried.
    bool (LightRule::*light)(const Place&);
    // The statistic the route's pixels count as; null where the route
    // counts them itself (some of its pixels go to Map).
    std::int64_t KaPaintStats::*counts;
  };

  static bool Always(const Place&) { return true; }
  static bool NoCells(const Place& p) { return !p.offer.Cells; }

  // Every way a pixel of one light is lit, in the order tried; Map last.
  static const Route kRoutes[];  // defined below the class

  void Leaf(Walk& walk, const KaLightingEffect& node, const KaLightingOffer& offer, const CRect& piece, const CRect*,
            bool) {
    int depth;
    std::uint32_t index;
    Leaf(node, offer, piece, walk.Member(depth, index) ? &SlotOf(depth, index) : nullptr);
  }

  void Mapped(const KaLightingEffect& effect, const CRect& piece) {
    lighter_.PerPixel(piece, effect);
    stats_.Mapped += piece.Width64() * piece.Height64();
  }

  // The members of a list that meet others. Where they only brighten and
  // the format keeps every colour (24 and 32 bits), they are lit one after
  // the other in place, each over all of its rectangles, which composes as
  // the list's Map does; else their pixels go, each once, through the
  // list's Map (over the members the grid names for each pixel, where each
  // member covers one rectangle).
  bool Overlaps(Walk& walk, const KaLightingOffer& offer, int depth) {
    const PIXEL_OP_LIST<int>& list = *offer.List;
    kafx::detail::ListScratch& at = walk.Depth(depth);
    at.shared.Clear();
    bool inPlace = Codec::kBytes >= 3;
    for (std::uint32_t i = 0; i < list.Count && inPlace; ++i) {
      if (!at.isolated[i]) inPlace = Brightens(*offer.Kept[i].Interface);
    }
    const bool owned = walk.OwnedByCover(list, depth);
    // Layered, a member's first pixels are counted from the earlier members
    // that meet it; through Map, the grid finds the members of each pixel.
    if (owned && !inPlace) walk.MakeGrid(list, depth);
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      if (at.isolated[i]) continue;
      const KaLightingEffect& member = *offer.Kept[i].Interface;
      if (inPlace && owned) {
        if (!LayerCounted(walk, offer, at, i, depth)) return false;
      } else if (inPlace) {
        if (!Layer(walk, member, at.shared)) return false;
      } else if (owned) {
        const LightRule* self = this;
        const kafx::detail::MemberGrid* grid = &at.grid;
        const CRect* covers = at.covers.data();
        PIXEL_OP_LIST<int>* members = offer.List;
        const KaKeptMember<KaLightingEffect>* kept = offer.Kept;
        walk.EachClipped(at.covers[i], [&](const CRect& piece) {
          walk.Batch().Add(piece, kafx::detail::kMap,
                           [self, grid, covers, members, kept, i](const CRect& rows, KaPaintStats& stats) {
                             self->GridPiece(members, kept, *grid, covers, rows, i, stats);
                           });
        });
      } else {
        for (const KaRect& covered : list.Members[i]->Covered) {
          if (!walk.EachNew(at.shared, covered, [&](const CRect& piece) { Mapped(walk.Root(), piece); })) {
            return false;
          }
        }
      }
    }
    return true;
  }

 private:
  void Leaf(const KaLightingEffect& node, const KaLightingOffer& offer, const CRect& piece,
            KeptTables::Slot<LightCellsKey>* slot) {
    const Place place{node, offer, piece, slot};
    for (const Route& route : kRoutes) {
      if (!kafx::detail::Takes(route.offer, offer.Kind) || !route.takes(place) || !(this->*route.light)(place)) continue;
      if (route.counts) stats_.*route.counts += piece.Width64() * piece.Height64();
      return;
    }
  }

  bool NoLight(const Place&) { return true; }
  bool FromTable(const Place& p) { return lighter_.FromTable(p.piece, p.node, p.offer, p.slot); }

  // The slot of member index of the list at depth.
  KeptTables::Slot<LightCellsKey>& SlotOf(int depth, std::uint32_t index) {
    auto& slots = kept_->slots;
    if (slots.size() <= std::size_t(depth)) slots.resize(std::size_t(depth) + 1);
    auto& row = slots[std::size_t(depth)];
    if (row.size() <= index) row.resize(std::size_t(index) + 1);
    return row[index];
  }
  bool Columns(const Place& p) {
    lighter_.Columns(p.piece, p.node);
    return true;
  }
  bool Mapped(const Place& p) {
    lighter_.PerPixel(p.piece, p.node);
    return true;
  }

  // All of effect's lights in list order, each over its whole rectangle;
  // the pixels are counted once, as they first appear in seen.
  bool Layer(Walk& walk, const KaLightingEffect& effect, KaRectSet& seen) {
    KaLightingOffer offer;
    effect.Offer(offer);
    if (offer.Kind == KaLightingOffer::MEMBERS) {
      for (std::uint32_t i = 0; i < offer.KeptCount; ++i) {
        if (!Layer(walk, *offer.Kept[i].Interface, seen)) return false;
      }
      return true;
    }
    for (const KaRect& covered : effect.Covered) {
      // Lit over all of its rectangle; counted, by the route it took, for
      // the pixels no light before it showed.
      const KaPaintStats before = stats_;
      walk.EachClipped(covered, [&](const CRect& piece) { Leaf(effect, offer, piece, nullptr); });
      std::int64_t firstLit = 0;
      if (!walk.EachNew(seen, covered, [&](const CRect& piece) { firstLit += piece.Width64() * piece.Height64(); })) {
        return false;
      }
      Count(before, firstLit);
    }
    return true;
  }

  // Layer for member index of list (walked at depth), which covers one
  // rectangle: the pixels it lights first are its piece less what the
  // earlier members that meet it (usually none or one) cover of it.
  bool LayerCounted(Walk& walk, const KaLightingOffer& list, const kafx::detail::ListScratch& at,
                    std::uint32_t index, int depth) {
    KaLightingOffer offer;
    const KaLightingEffect& effect = *list.Kept[index].Interface;
    effect.Offer(offer);
    const std::uint32_t* const first = at.near.data() + at.nearStart[index];
    const std::uint32_t* const last = first + at.earlier[index];
    KaRectSet& earlier = kept_->earlier;
    const KaPaintStats before = stats_;
    std::int64_t firstLit = 0;
    bool held = true;
    KeptTables::Slot<LightCellsKey>& slot = SlotOf(depth, index);
    walk.EachClipped(at.covers[index], [&](const CRect& piece) {
      Leaf(effect, offer, piece, &slot);
      // One rectangle is counted as it is; several through a set, where
      // they may overlap.
      CRect one;
      int found = 0;
      earlier.Clear();
      for (const std::uint32_t* m = first; m != last; ++m) {
        CRect overlap;
        if (!overlap.IntersectRect(at.covers[*m], piece)) continue;
        if (found++ == 0) {
          one = overlap;
          continue;
        }
        if ((found == 2 && !earlier.Add(one)) || !earlier.Add(overlap)) held = false;
      }
      const std::int64_t shown = found == 0 ? 0 : found == 1 ? one.Width64() * one.Height64() : earlier.PixelCount();
      firstLit += piece.Width64() * piece.Height64() - shown;
    });
    if (!held) return false;
    Count(before, firstLit);
    return true;
  }

  // The pixels a layered light showed first, in the route it took.
  void Count(const KaPaintStats& before, std::int64_t firstLit) {
    const KaPaintStats after = stats_;
    stats_ = before;
    if (after.Tabled > before.Tabled) {
      stats_.Tabled += firstLit;
    } else if (after.Spanned > before.Spanned) {
      stats_.Spanned += firstLit;
    } else if (after.Mapped > before.Mapped) {
      stats_.Mapped += firstLit;
    } else {
      stats_.Sourceless += firstLit;
    }
  }

  // The list's Map for the pixels of member owner's piece that no earlier
  // member's rectangle (covers) holds: the colour passes through every
  // member whose Area holds the pixel, in list order, found among those of
  // its bucket.
  void GridPiece(PIXEL_OP_LIST<int>* list, const KaKeptMember<KaLightingEffect>* kept,
                 const kafx::detail::MemberGrid& grid, const CRect* covers, const CRect& piece, std::uint32_t owner,
                 KaPaintStats& stats) const {
    PIXEL_OP<int>* const* members = list->Members;
    const std::uint32_t* const items = grid.items.data();
    std::int64_t lit = 0;
    for (int y = piece.top; y < piece.bottom; ++y) {
      for (int x = piece.left; x < piece.right; ++x) {
        const CPoint p(x, y);
        const std::size_t at = grid.CellOf(p);
        const std::uint32_t* const begin = items + grid.start[at];
        const std::uint32_t* const end = items + grid.start[at + 1];
        const std::uint32_t* m = begin;
        while (m != end && *m < owner && !covers[*m].PtInRect(p)) ++m;
        if (m != end && *m < owner) continue;
        ++lit;
        lighter_.Pixel(p, [&](DWORD& color) {
          DWORD composed = color;
          bool answer = false;
          for (const std::uint32_t* k = begin; k != end; ++k) {
            if (!members[*k]->Area.PtInRect(p)) continue;
            DWORD c = composed;
            if (kept[*k].Interface->Map(x, y, c)) {
              composed = c;
              answer = true;
            }
          }
          if (answer) color = composed;
          return answer;
        });
      }
    }
    stats.Mapped += lit;
  }

  Lighter<Codec> lighter_;
  KaPaintStats& stats_;
  Kept* kept_;
};

// The rows of LightRule::kRoutes.
template <class Codec>
const typename LightRule<Codec>::Route LightRule<Codec>::kRoutes[] = {
    {KaLightingOffer::CELLS, NoCells, &LightRule::NoLight, &KaPaintStats::Sourceless},
    {KaLightingOffer::CELLS, Always, &LightRule::FromTable, &KaPaintStats::Tabled},
    {KaLightingOffer::CELLS, Always, &LightRule::Columns, nullptr},
    {kafx::detail::kAnyOffer, Always, &LightRule::Mapped, &KaPaintStats::Mapped},
};

template <class Codec>
bool LightAll(const KaLightingEffect& effect, const Codec& codec, KaSurface& target, const CRect* clips,
              int clipCount, bool fast, KaPaintStats& stats, Kept* kept, KaExecutor* executor) {
  LightRule<Codec> rule(codec, target, stats, kept);
  LightWalk<Codec> walk(rule, effect, clips, clipCount, CRect(0, 0, target.Width(), target.Height()), kept->walk);
  return walk.Paint(fast, executor, stats);
}

}  // namespace

KaLightingPainter::KaLightingPainter(PATH path) : Path(path) {}

KaLightingPainter::~KaLightingPainter() = default;
KaLightingPainter::KaLightingPainter(KaLightingPainter&&) noexcept = default;
KaLightingPainter& KaLightingPainter::operator=(KaLightingPainter&&) noexcept = default;

void KaLightingPainter::Forget() {
  if (kept_) kept_->tables.Clear();
}

std::size_t KaLightingPainter::KeptBytes() const { return kept_ ? kept_->tables.Bytes() : 0; }

void KaLightingPainter::SetKeptBudget(std::size_t bytes) {
  budget_ = bytes;
  if (kept_) kept_->tables.SetBudget(bytes);
}

bool KaLightingPainter::Paint(KaLightingEffect& effect, KaSurface& target) {
  const CRect all(0, 0, target.Width(), target.Height());
  return PaintPieces(effect, target, &all, 1);
}

bool KaLightingPainter::Paint(KaLightingEffect& effect, KaSurface& target, const CRect& clip) {
  return PaintPieces(effect, target, &clip, 1);
}

bool KaLightingPainter::Paint(KaLightingEffect& effect, KaSurface& target, const KaRectSet& clip) {
  return PaintPieces(effect, target, clip.begin(), clip.Count());
}

bool KaLightingPainter::Paint(KaLightingEffect& effect, HDC target) {
  stats_ = KaPaintStats();
  KaSurface* surface = GetDCSurface(target);
  if (!surface) {
    stats_.Failure = KaPaintStats::NO_SURFACE;
    return false;
  }
  CRect clip;
  GetClipRect(target, &clip);  // an empty clip lights nothing but still runs the protocol
  return PaintPieces(effect, *surface, &clip, 1);
}

bool KaLightingPainter::PaintPieces(KaLightingEffect& effect, KaSurface& target, const CRect* clips,
                                    int clipCount) {
  stats_ = KaPaintStats();
  if (target.IsEmpty()) {
    stats_.Failure = KaPaintStats::EMPTY_SURFACE;
    return false;
  }
  if (!kept_) {
    kept_.reset(new (std::nothrow) Kept);
    if (!kept_) {
      stats_.Failure = KaPaintStats::OUT_OF_MEMORY;
      return false;
    }
    kept_->tables.SetBudget(budget_);
  }
  const bool fast = Path == FAST;
  Kept* const kept = kept_.get();
  KaExecutor* executor = executor_;
  return kafx::detail::Bracketed<int>(
      effect, stats_, [] {},
      [&] {
        switch (target.Format()) {
          case KaSurface::RGB_32:
          case KaSurface::RGB_32_NO_MASKS:
            return LightAll(effect, Rgb32Codec(), target, clips, clipCount, fast, stats_, kept, executor);
          case KaSurface::RGB_24:
            return LightAll(effect, Rgb24Codec(), target, clips, clipCount, fast, stats_, kept, executor);
          case KaSurface::RGB_565:
            return LightAll(effect, Rgb565Codec(), target, clips, clipCount, fast, stats_, kept, executor);
          case KaSurface::RGB_555:
          case KaSurface::RGB_16_NO_MASKS:
            return LightAll(effect, Rgb555Codec(), target, clips, clipCount, fast, stats_, kept, executor);
          case KaSurface::PALETTE_8:
            return LightAll(effect, PaletteCodec{&target}, target, clips, clipCount, fast, stats_, kept, executor);
        }
        return false;
      });
}

}  // namespace kafx
