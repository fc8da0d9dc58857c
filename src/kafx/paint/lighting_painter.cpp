#include "kafx/paint/lighting_painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "kafx/framework/op_list.h"
#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/paint/detail/cell_table.h"
#include "kafx/paint/detail/light_words.h"
#include "kafx/paint/detail/pixel_codecs.h"

namespace {

using kafx::detail::PaletteCodec;
using kafx::detail::Rgb24Codec;
using kafx::detail::Rgb32Codec;
using kafx::detail::Rgb555Codec;
using kafx::detail::Rgb565Codec;

// A list's Map answers false at every pixel once it reaches a member that is
// not a lighting effect; such a tree is lit through Map alone.
bool AllMembersAreLights(const PIXEL_OP<int>& op) {
  const auto* list = dynamic_cast<const PIXEL_OP_LIST<int>*>(&op);
  if (!list) return true;
  for (std::uint32_t i = 0; i < list->Count; ++i) {
    const PIXEL_OP<int>* member = list->Members[i];
    if (!dynamic_cast<const KaLightingEffect*>(member) || !AllMembersAreLights(*member)) return false;
  }
  return true;
}

}  // namespace

// Row-major copies of the cells of the last lights lit (CellTable).
struct kafx::detail::LightTables {
  static constexpr int kCount = 16;
  kafx::detail::CellTable tables[kCount];
  std::uint64_t lastUse[kCount] = {};
  std::uint64_t clock = 0;

  const int* Rows(const KaBufferedLightingEffect& light) {
    int chosen = 0;
    for (int i = 0; i < kCount; ++i) {
      if (tables[i].Light() == &light) {
        chosen = i;
        break;
      }
      if (lastUse[i] < lastUse[chosen]) chosen = i;
    }
    lastUse[chosen] = ++clock;
    // Listening changes nothing the light answers.
    return tables[chosen].Rows(const_cast<KaBufferedLightingEffect&>(light));
  }
};

namespace {

using Tables = kafx::detail::LightTables;

// Lights the pieces of one paint in one surface format.
template <class Codec>
class Lighter {
 public:
  Lighter(const KaLightingEffect& effect, const Codec& codec, BYTE* bits, std::ptrdiff_t pitch,
          KaPaintStats& stats, Tables* tables)
      : effect_(effect), codec_(codec), bits_(bits), pitch_(pitch), stats_(stats), tables_(tables),
        words_(std::is_same_v<Codec, Rgb32Codec> && reinterpret_cast<std::uintptr_t>(bits) % 4 == 0 &&
               pitch % 4 == 0) {}

  // Whether whole rows of 32-bit words can be lit at once (LightWords32).
  bool Words() const { return words_; }

  // Members of a list that overlap, each a buffered light (lights[0 ..
  // count - 1], list order) lit in list order: the list's Map composed from
  // the cells: on the surface itself where it may (LayersInPlace), else in
  // copies of strip rows written back where their colour changed.
  // What a list member brings to Layers, found once per paint.
  struct Member {
    const KaBufferedLightingEffect* light;
    const int* rows;  // its cells row-major, if kept
    bool dimmed;
    int level;
  };

  // The member's dimmer (asked once, as for a column span) and, with
  // kept, its kept cells: only for lists of at most Tables::kCount members,
  // so that no member's copy is reused for another within the paint.
  Member Prepare(const KaBufferedLightingEffect& light, bool kept) {
    Member m{&light, kept && tables_ ? tables_->Rows(light) : nullptr, false, 0};
    m.dimmed = light.Dimmer(light.Area.left, light.Area.top, m.level);
    return m;
  }

  void Layers(const CRect& piece, const Member* members, int count) {
    if (InPlace(members, count)) {
      LayersInPlace(piece, members, count);
      return;
    }
    LayersInCopy(piece, members, count);
  }

  // Whether Layers may light the surface itself, member after member: every
  // member kept row-major, and none darkens (a negative dimmer level). Lights
  // that only brighten leave a colour changed once changed (a channel grew
  // and none shrinks), so the last member's word is the one Map would write,
  // and a word no member changes stays as it was.
  static bool InPlace(const Member* members, int count) {
    for (int m = 0; m < count; ++m) {
      if (!members[m].rows || (members[m].dimmed && members[m].level < 0)) return false;
    }
    return true;
  }

  // Each member over its part of the piece in list order, from its kept
  // cells where they lie: no copies of the rows. Member after member over
  // the whole piece, each pixel still meets the members in list order.
  void LayersInPlace(const CRect& piece, const Member* members, int count) {
    for (int m = 0; m < count; ++m) {
      const KaBufferedLightingEffect& light = *members[m].light;
      const PIXEL_OP_BUFFER<int>* buffer = light.Buffer.get();
      if (!buffer) continue;
      const CRect& a = light.Area;
      // Map's own bounds: the Area, and the buffer's size.
      const std::int64_t left = std::max<std::int64_t>(piece.left, a.left);
      const std::int64_t right = std::min<std::int64_t>({std::int64_t(piece.right), a.right, std::int64_t(a.left) + buffer->cx});
      const std::int64_t top = std::max<std::int64_t>(piece.top, a.top);
      const std::int64_t bottom = std::min<std::int64_t>({std::int64_t(piece.bottom), a.bottom, std::int64_t(a.top) + buffer->cy});
      if (right <= left || bottom <= top) continue;
      const int* cells = members[m].rows + (top - a.top) * buffer->cx + (left - a.left);
      kafx::detail::LightRows32(reinterpret_cast<std::uint32_t*>(Pixel(int(left), int(top))), pitch_ / 4, cells,
                                buffer->cx, int(right - left), int(bottom - top), members[m].dimmed, members[m].level);
    }
    stats_.Spanned += piece.Width64() * piece.Height64();
  }

  // Layers through a copy of each strip row, for members read by column or
  // lights that may darken.
  void LayersInCopy(const CRect& piece, const Member* members, int count) {
    struct Layer {
      int x0, x1, top, bottom;  // where its cells meet the strip
      const int* const* columns;  // the column of x0
      const int* rows;            // or the row-major cells of (x0, areaTop), if kept
      int rowLength;
      int areaTop;
      bool dimmed;
      int level;
    };
    constexpr int kStrip = KaLightingPainter::kStripWidth;
    Layer layers[kMaxLayers];
    for (std::int64_t sx = piece.left; sx < piece.right; sx += kStrip) {
      const int x0 = int(sx), n = int(std::min<std::int64_t>(kStrip, piece.right - sx));
      int used = 0;
      for (int m = 0; m < count; ++m) {
        const KaBufferedLightingEffect& light = *members[m].light;
        const PIXEL_OP_BUFFER<int>* buffer = light.Buffer.get();
        if (!buffer) continue;
        const CRect& a = light.Area;
        // Map's own bounds: the Area, and the buffer's size.
        const std::int64_t left = std::max<std::int64_t>(x0, a.left);
        const std::int64_t right = std::min<std::int64_t>({std::int64_t(x0) + n, a.right, std::int64_t(a.left) + buffer->cx});
        const std::int64_t top = std::max<std::int64_t>(piece.top, a.top);
        const std::int64_t bottom = std::min<std::int64_t>({std::int64_t(piece.bottom), a.bottom, std::int64_t(a.top) + buffer->cy});
        if (right <= left || bottom <= top) continue;
        Layer& l = layers[used++];
        l.x0 = int(left);
        l.x1 = int(right);
        l.top = int(top);
        l.bottom = int(bottom);
        l.columns = buffer->Columns + (left - a.left);
        l.rows = members[m].rows ? members[m].rows + (left - a.left) : nullptr;
        l.rowLength = buffer->cx;
        l.areaTop = a.top;
        l.level = members[m].level;
        l.dimmed = members[m].dimmed;
      }
      for (int y = piece.top; y < piece.bottom; ++y) {
        // Room past the strip for whole groups of eight: the cells beyond a
        // run are 0 and light nothing.
        std::uint32_t work[kStrip + 8], original[kStrip];
        int cells[kStrip + 8];
        BYTE* p = Pixel(x0, y);
        // Whole strips copied at a constant size (no string move).
        if (n == kStrip) {
          std::memcpy(original, p, sizeof original);
        } else {
          std::memcpy(original, p, std::size_t(n) * 4);
        }
        std::memcpy(work, original, sizeof original);
        for (int m = 0; m < used; ++m) {
          const Layer& l = layers[m];
          if (y < l.top || y >= l.bottom) continue;
          const int j = y - l.areaTop, width = l.x1 - l.x0, whole = (width + 7) & ~7;
          if (l.rows) {
            // A whole strip's worth at a constant size (the copies have room).
            static_assert(kStrip <= kafx::detail::CellTable::kSlack, "strips fit the kept cells' slack");
            std::memcpy(cells, l.rows + std::ptrdiff_t(j) * l.rowLength, kStrip * sizeof(int));
          } else {
            for (int k = 0; k < width; ++k) cells[k] = l.columns[k][j];
          }
          for (int k = width; k < whole; ++k) cells[k] = 0;
          kafx::detail::LightWords32(work + (l.x0 - x0), cells, whole, l.dimmed, l.level);
        }
        // Unchanged colours are written back as they were (x byte included).
        for (int k = 0; k < n; ++k) work[k] = (work[k] ^ original[k]) & 0xFFFFFF ? work[k] : original[k];
        if (n == kStrip) {
          std::memcpy(p, work, sizeof original);
        } else {
          std::memcpy(p, work, std::size_t(n) * 4);
        }
      }
    }
    stats_.Spanned += piece.Width64() * piece.Height64();
  }

  static constexpr int kMaxLayers = 64;

  void PerPixel(const CRect& piece) {
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* p = Pixel(piece.left, y);
      for (int x = piece.left; x < piece.right; ++x, p += Codec::kBytes) MapPixel(x, y, p);
    }
    stats_.Mapped += piece.Width64() * piece.Height64();
  }

  // The cells of light (a buffered effect the effect's Map answers through
  // for every pixel of the piece) lit with its own formula.
  void Fast(const CRect& piece, const KaBufferedLightingEffect& light) {
    if (FromTable(piece, light)) return;
    for (std::int64_t x0 = piece.left; x0 < piece.right; x0 += KaLightingPainter::kStripWidth) {
      const int n = int(std::min<std::int64_t>(KaLightingPainter::kStripWidth, piece.right - x0));
      Strip(piece, int(x0), n, light);
    }
  }

 private:
  // Cells of light's buffer for (x, y), row-major, where the whole piece lies
  // in light's Area and buffer (where every column span would be answered);
  // null otherwise.
  const int* TableCells(const CRect& piece, const KaBufferedLightingEffect& light) const {
    if (!words_ || !tables_) return nullptr;
    const PIXEL_OP_BUFFER<int>* buffer = light.Buffer.get();
    if (!buffer) return nullptr;
    const CRect& a = light.Area;
    if (piece.left < a.left || piece.top < a.top || piece.right > a.right || piece.bottom > a.bottom ||
        std::int64_t(piece.right) - a.left > buffer->cx || std::int64_t(piece.bottom) - a.top > buffer->cy) {
      return nullptr;
    }
    return tables_->Rows(light);
  }

  bool FromTable(const CRect& piece, const KaBufferedLightingEffect& light) {
    const int* rows = TableCells(piece, light);
    if (!rows) return false;
    const PIXEL_OP_BUFFER<int>& buffer = *light.Buffer;
    const CRect& a = light.Area;
    int level = 0;
    const bool dimmed = light.Dimmer(piece.left, piece.top, level);
    const int* cells = rows + std::ptrdiff_t(piece.top - a.top) * buffer.cx + (piece.left - a.left);
    kafx::detail::LightRows32(reinterpret_cast<std::uint32_t*>(Pixel(piece.left, piece.top)), pitch_ / 4, cells,
                              buffer.cx, piece.Width(), piece.Height(), dimmed, level);
    stats_.Spanned += piece.Width64() * piece.Height64();
    return true;
  }

  BYTE* Pixel(int x, int y) const {
    return bits_ + std::ptrdiff_t(y) * pitch_ + std::ptrdiff_t(x) * Codec::kBytes;
  }

  void MapPixel(int x, int y, BYTE* p) const {
    const DWORD value = codec_.Load(p);
    const DWORD color = codec_.ToColor(value);
    DWORD lit = color;
    if (effect_.Map(x, y, lit) && lit != color) codec_.Store(p, codec_.FromColor(lit));
  }

  void LightPixel(BYTE* p, int cell, bool dimmed, int level) const {
    if (cell <= 0) return;  // -1: outside the light; 0: no light falls there
    const DWORD color = codec_.ToColor(codec_.Load(p));
    const DWORD lit = KaBufferedLightingEffect::LightColor(color, cell, dimmed, level);
    if (lit != color) codec_.Store(p, codec_.FromColor(lit));
  }

  void Strip(const CRect& piece, int x0, int n, const KaBufferedLightingEffect& light) {
    const int* cells[KaLightingPainter::kStripWidth];
    bool dimmed[KaLightingPainter::kStripWidth];
    int levels[KaLightingPainter::kStripWidth];
    int spans = 0;
    for (int k = 0; k < n; ++k) {
      CPoint origin;
      if (!light.GetColumn(x0 + k, piece.top, piece.bottom, cells[k], origin)) {
        cells[k] = nullptr;
        continue;
      }
      levels[k] = 0;
      dimmed[k] = light.Dimmer(x0 + k, piece.top, levels[k]);
      ++spans;
    }
    const int height = piece.bottom - piece.top;
    if (spans == 0) {
      PerPixel(CRect(x0, piece.top, x0 + n, piece.bottom));
      return;
    }
    bool alike = true;
    for (int k = 1; k < n && alike; ++k) alike = dimmed[k] == dimmed[0] && (!dimmed[0] || levels[k] == levels[0]);
    if (words_ && spans == n && alike) {
      // Whole strip rows of words, the cells of a row gathered first.
      int row[KaLightingPainter::kStripWidth];
      for (int y = piece.top, j = 0; y < piece.bottom; ++y, ++j) {
        for (int k = 0; k < n; ++k) row[k] = cells[k][j];
        kafx::detail::LightWords32(reinterpret_cast<std::uint32_t*>(Pixel(x0, y)), row, n, dimmed[0], levels[0]);
      }
      stats_.Spanned += std::int64_t(n) * height;
      return;
    }
    for (int y = piece.top, j = 0; y < piece.bottom; ++y, ++j) {
      BYTE* p = Pixel(x0, y);
      if (spans == n) {
        for (int k = 0; k < n; ++k, p += Codec::kBytes) LightPixel(p, cells[k][j], dimmed[k], levels[k]);
        continue;
      }
      for (int k = 0; k < n; ++k, p += Codec::kBytes) {
        if (cells[k]) {
          LightPixel(p, cells[k][j], dimmed[k], levels[k]);
        } else {
          MapPixel(x0 + k, y, p);
        }
      }
    }
    stats_.Spanned += std::int64_t(spans) * height;
    stats_.Mapped += std::int64_t(n - spans) * height;
  }

  const KaLightingEffect& effect_;
  const Codec codec_;
  BYTE* const bits_;
  const std::ptrdiff_t pitch_;
  KaPaintStats& stats_;
  Tables* const tables_;
  const bool words_;
};

// Walks the effect's tree and lights every piece of Covered once.
template <class Codec>
class Walk {
 public:
  Walk(const KaLightingEffect& effect, const Codec& codec, KaSurface& target, KaRectSet& pieces,
       const CRect* clips, int clipCount, KaPaintStats& stats, Tables* tables)
      : lighter_(effect, codec, target.Bits(), target.Pitch(), stats, tables),
        pieces_(pieces),
        clips_(clips),
        clipCount_(clipCount),
        bounds_(0, 0, target.Width(), target.Height()) {}

  bool PerPixel(const PIXEL_OP<int>& op) { return Region(op.Covered, nullptr); }

  // A Disjoint list lights each pixel through the one member containing it,
  // so the cells of buffered members can be read directly, with their own
  // dimmer; the rest, and lists whose members overlap, go through Map.
  bool Fast(const PIXEL_OP<int>& op) {
    const auto* list = dynamic_cast<const PIXEL_OP_LIST<int>*>(&op);
    if (!list) return Region(op.Covered, dynamic_cast<const KaBufferedLightingEffect*>(&op));
    if (list->AreaChanged) return Region(op.Covered, nullptr);
    if (!list->Disjoint) return Layered(*list) ? true : Region(op.Covered, nullptr);
    for (std::uint32_t i = 0; i < list->Count; ++i) {
      if (!Fast(*list->Members[i])) return false;
    }
    return true;
  }

 private:
  // An overlapping list whose members are all buffered lights (no lists),
  // on 32-bit words: Lighter::Layers. False, with nothing lit, otherwise.
  bool Layered(const PIXEL_OP_LIST<int>& list) {
    if (!lighter_.Words() || list.Count == 0 || list.Count > std::uint32_t(Lighter<Codec>::kMaxLayers)) return false;
    const KaBufferedLightingEffect* lights[Lighter<Codec>::kMaxLayers];
    for (std::uint32_t i = 0; i < list.Count; ++i) {
      const PIXEL_OP<int>* member = list.Members[i];
      if (dynamic_cast<const PIXEL_OP_LIST<int>*>(member)) return false;
      lights[i] = dynamic_cast<const KaBufferedLightingEffect*>(member);
      if (!lights[i]) return false;
    }
    typename Lighter<Codec>::Member members[Lighter<Codec>::kMaxLayers];
    const bool kept = list.Count <= std::uint32_t(Tables::kCount);
    for (std::uint32_t i = 0; i < list.Count; ++i) members[i] = lighter_.Prepare(*lights[i], kept);
    for (const KaRect& covered : list.Covered) {
      const int first = pieces_.Count();
      for (int c = 0; c < clipCount_; ++c) {
        CRect clip;
        if (!clip.IntersectRect(clips_[c], bounds_)) continue;
        if (!pieces_.Add(covered, clip)) return false;
      }
      for (int p = first; p < pieces_.Count(); ++p) lighter_.Layers(pieces_[p], members, int(list.Count));
    }
    return true;
  }

  bool Region(const KaRegion& region, const KaBufferedLightingEffect* light) {
    for (const KaRect& covered : region) {
      const int first = pieces_.Count();
      for (int c = 0; c < clipCount_; ++c) {
        CRect clip;
        if (!clip.IntersectRect(clips_[c], bounds_)) continue;
        if (!pieces_.Add(covered, clip)) return false;
      }
      for (int p = first; p < pieces_.Count(); ++p) {
        if (light) {
          lighter_.Fast(pieces_[p], *light);
        } else {
          lighter_.PerPixel(pieces_[p]);
        }
      }
    }
    return true;
  }

  Lighter<Codec> lighter_;
  KaRectSet& pieces_;
  const CRect* clips_;
  int clipCount_;
  CRect bounds_;
};

template <class Codec>
bool LightAll(const KaLightingEffect& effect, const Codec& codec, KaSurface& target, KaRectSet& pieces,
              const CRect* clips, int clipCount, bool fast, KaPaintStats& stats, Tables* tables) {
  Walk<Codec> walk(effect, codec, target, pieces, clips, clipCount, stats, tables);
  return fast ? walk.Fast(effect) : walk.PerPixel(effect);
}

}  // namespace

KaLightingPainter::KaLightingPainter(PATH path) : Path(path) {}

KaLightingPainter::~KaLightingPainter() = default;

void KaLightingPainter::Forget() {
  if (!tables_) return;
  for (kafx::detail::CellTable& table : tables_->tables) table.Drop();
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
  if (!surface) return false;
  CRect clip;
  GetClipRect(target, &clip);  // an empty clip lights nothing but still runs the protocol
  return PaintPieces(effect, *surface, &clip, 1);
}

bool KaLightingPainter::PaintPieces(KaLightingEffect& effect, KaSurface& target, const CRect* clips,
                                    int clipCount) {
  stats_ = KaPaintStats();
  if (target.IsEmpty()) return false;
  bool begun = false;
  bool done = false;
  try {
    if (effect.AreaChanged) effect.UpdateRegions();
    effect.BeginPaint();
    begun = true;
    const bool fast = Path == FAST && AllMembersAreLights(effect);
    if (fast && !tables_) tables_.reset(new (std::nothrow) Tables);
    Tables* const tables = fast ? tables_.get() : nullptr;
    pieces_.Clear();
    switch (target.Format()) {
      case KaSurface::RGB_32:
      case KaSurface::RGB_32_NO_MASKS:
        done = LightAll(effect, Rgb32Codec(), target, pieces_, clips, clipCount, fast, stats_, tables);
        break;
      case KaSurface::RGB_24:
        done = LightAll(effect, Rgb24Codec(), target, pieces_, clips, clipCount, fast, stats_, tables);
        break;
      case KaSurface::RGB_565:
        done = LightAll(effect, Rgb565Codec(), target, pieces_, clips, clipCount, fast, stats_, tables);
        break;
      case KaSurface::RGB_555:
      case KaSurface::RGB_16_NO_MASKS:
        done = LightAll(effect, Rgb555Codec(), target, pieces_, clips, clipCount, fast, stats_, tables);
        break;
      case KaSurface::PALETTE_8:
        done = LightAll(effect, PaletteCodec{&target}, target, pieces_, clips, clipCount, fast, stats_, tables);
        break;
    }
    begun = false;
    effect.EndPaint();
  } catch (...) {
    if (begun) {
      try {
        effect.EndPaint();
      } catch (...) {
      }
    }
    return false;
  }
  return done;
}
