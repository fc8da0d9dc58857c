#include "kafx/paint/lighting_painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kafx/framework/op_list.h"
#include "kafx/lighting/buffered_lighting_effect.h"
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

// Lights the pieces of one paint in one surface format.
template <class Codec>
class Lighter {
 public:
  Lighter(const KaLightingEffect& effect, const Codec& codec, BYTE* bits, std::ptrdiff_t pitch,
          KaPaintStats& stats)
      : effect_(effect), codec_(codec), bits_(bits), pitch_(pitch), stats_(stats) {}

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
    for (std::int64_t x0 = piece.left; x0 < piece.right; x0 += KaLightingPainter::kStripWidth) {
      const int n = int(std::min<std::int64_t>(KaLightingPainter::kStripWidth, piece.right - x0));
      Strip(piece, int(x0), n, light);
    }
  }

 private:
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
};

// Walks the effect's tree and lights every piece of Covered once.
template <class Codec>
class Walk {
 public:
  Walk(const KaLightingEffect& effect, const Codec& codec, KaSurface& target, KaRectSet& pieces,
       const CRect* clips, int clipCount, KaPaintStats& stats)
      : lighter_(effect, codec, target.Bits(), target.Pitch(), stats),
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
    if (!list->Disjoint || list->AreaChanged) return Region(op.Covered, nullptr);
    for (std::uint32_t i = 0; i < list->Count; ++i) {
      if (!Fast(*list->Members[i])) return false;
    }
    return true;
  }

 private:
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
              const CRect* clips, int clipCount, bool fast, KaPaintStats& stats) {
  Walk<Codec> walk(effect, codec, target, pieces, clips, clipCount, stats);
  return fast ? walk.Fast(effect) : walk.PerPixel(effect);
}

}  // namespace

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
    pieces_.Clear();
    switch (target.Format()) {
      case KaSurface::RGB_32:
      case KaSurface::RGB_32_NO_MASKS:
        done = LightAll(effect, Rgb32Codec(), target, pieces_, clips, clipCount, fast, stats_);
        break;
      case KaSurface::RGB_24:
        done = LightAll(effect, Rgb24Codec(), target, pieces_, clips, clipCount, fast, stats_);
        break;
      case KaSurface::RGB_565:
        done = LightAll(effect, Rgb565Codec(), target, pieces_, clips, clipCount, fast, stats_);
        break;
      case KaSurface::RGB_555:
      case KaSurface::RGB_16_NO_MASKS:
        done = LightAll(effect, Rgb555Codec(), target, pieces_, clips, clipCount, fast, stats_);
        break;
      case KaSurface::PALETTE_8:
        done = LightAll(effect, PaletteCodec{&target}, target, pieces_, clips, clipCount, fast, stats_);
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
