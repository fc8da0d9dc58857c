// Scenes painted three ways. The input builds effects of every kind (and
// subclasses of the application's: a transform with no spans, buffered
// transforms and lights with cells from the input), groups them in nested,
// overlapping and disjoint lists, shares and replaces their buffers, moves
// them loudly and quietly, changes their phases, and paints them between the
// changes on surfaces of every format, with and without clips. Every paint is
// made by the fast painter, the per-pixel painter and a plain loop over Map
// (the paint protocol written out), each on its own copy of the target; the
// three must be identical, pixel for pixel, and both painters must count the
// pixels the loop visited. Some paints are made again through an executor
// (a pool of threads), which must give the serial paint's image and counts,
// and transforms are also painted smooth (hard and soft edges), by the fast
// painter, the per-pixel painter and the fast one through the executor, all
// three alike. Rotations turn by fractional angles and move within their
// pixel (SetPlacement) as well. The painters live as long as the input, so
// their kept tables meet every change made between paints.
//
// Input: a header (format, surface size), then operations, one selector byte
// each followed by its parameters. Sizes are kept small (effects up to 40 x 40,
// surfaces up to 48 x 48) so that an input runs in about a millisecond.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "kafx/kafx.h"
#include "kafx/platform/thread_pool.h"

namespace {

using kafx::fuzz::InputReader;

constexpr int kMaxObjects = 12;
constexpr int kMaxOperations = 64;
constexpr int kMaxPaints = 8;
constexpr int kMaxSurfaceSide = 48;
constexpr int kMaxEffectSide = 40;

// A transform of the application's without spans: a mirror image of its
// Area, left to right (computed in 64 bits: Areas may lie at the int limits).
struct Mirror : KaTransform {
  explicit Mirror(const CRect& area) : PIXEL_OP<CPoint>(area) {}
  bool Map(int x, int y, CPoint& source) const override {
    if (!Area.PtInRect(CPoint(x, y))) return false;
    const std::int64_t sx = std::int64_t(Area.left) + (std::int64_t(Area.right) - 1 - x);
    if (sx < INT_MIN || sx > INT_MAX) return false;
    source = CPoint(int(sx), y);
    return true;
  }
};

// Cells written by the input: anywhere inside or outside the buffer, so the
// validity rule of buffered elements is exercised.
struct CellTransform : KaBufferedTransform {
  CellTransform(const CRect& area, InputReader& in) : PIXEL_OP<CPoint>(area) {
    if (!CreateBuffer()) return;
    const bool wide = in.Byte() & 1;
    const std::size_t cells = std::size_t(Buffer->cx) * std::size_t(Buffer->cy);
    CPoint* cell = Buffer->Cells();
    for (std::size_t i = 0; i < cells; ++i) {
      const std::uint8_t b = in.Byte();
      // Mostly small offsets near the cell itself, some anywhere.
      if (wide && (b & 0x80)) {
        const int x = in.Int32();
        cell[i] = CPoint(x, in.Int32());
      } else {
        const int cy = Buffer->cy;
        cell[i] = CPoint(int(i) / cy + (b & 7) - 3, int(i) % cy + ((b >> 3) & 7) - 3);
      }
    }
  }
};

// Light cells written by the input: lights, no light (0), no answer (-1),
// other negatives and cells with the top byte set.
struct CellLight : KaBufferedLightingEffect {
  CellLight(const CRect& area, InputReader& in) : PIXEL_OP<int>(area) {
    if (!CreateBuffer()) return;
    const std::size_t cells = std::size_t(Buffer->cx) * std::size_t(Buffer->cy);
    int* cell = Buffer->Cells();
    for (std::size_t i = 0; i < cells; ++i) {
      const std::uint8_t b = in.Byte();
      switch (b & 3) {
        case 0: cell[i] = 0; break;
        case 1: cell[i] = -1; break;
        case 2: cell[i] = int(b) * 0x010101; break;
        default: cell[i] = int(std::uint32_t(b) << 24 | std::uint32_t(b) * 0x0305u); break;
      }
    }
  }
};

// One thing of the scene. Exactly one of transform and light is set; list
// is set as well for lists.
struct Object {
  std::unique_ptr<KaEvent> owner;
  KaTransform* transform = nullptr;
  KaLightingEffect* light = nullptr;
  PIXEL_OP_LIST<CPoint>* transformList = nullptr;
  PIXEL_OP_LIST<int>* lightList = nullptr;
};

template <class T>
Object TransformObject(T* t) {
  Object o;
  o.owner.reset(t);
  o.transform = t;
  if constexpr (std::is_base_of_v<PIXEL_OP_LIST<CPoint>, T>) o.transformList = t;
  return o;
}

template <class T>
Object LightObject(T* t) {
  Object o;
  o.owner.reset(t);
  o.light = t;
  if constexpr (std::is_base_of_v<PIXEL_OP_LIST<int>, T>) o.lightList = t;
  return o;
}

// A small coordinate, or one near either end of the int range.
int Coordinate(InputReader& in) {
  const std::uint8_t mode = in.Byte();
  const int small = in.SignedByte();
  switch (mode & 7) {
    case 0: return INT_MAX - kMaxEffectSide - (small & 63);
    case 1: return INT_MIN + (small & 63);
    case 2: return in.Int32();
    default: return small % (kMaxSurfaceSide + 8);
  }
}

// Sides from 0 to kMaxEffectSide, odd ones included.
CRect EffectArea(InputReader& in) {
  const int left = Coordinate(in), top = Coordinate(in);
  const int width = in.Byte() % (kMaxEffectSide + 1), height = in.Byte() % (kMaxEffectSide + 1);
  // Right and bottom stay in range: the rectangle is clipped at INT_MAX.
  return CRect(left, top, int(std::min<std::int64_t>(std::int64_t(left) + width, INT_MAX)),
               int(std::min<std::int64_t>(std::int64_t(top) + height, INT_MAX)));
}

KaRightAngleBend::ROTATION_AXIS Axis(InputReader& in) {
  return static_cast<KaRightAngleBend::ROTATION_AXIS>(in.Byte() & 3);
}

// Makes an effect, a copy of one, or a list; nullptr-free Object or none.
Object MakeObject(InputReader& in, const std::vector<Object>& objects) {
  const std::uint8_t kind = in.Byte();
  auto other = [&]() -> const Object* {
    if (objects.empty()) return nullptr;
    return &objects[in.Byte() % objects.size()];
  };
  // Every parameter is read into a variable first, in input order: the
  // order in which a call's arguments are evaluated differs between
  // compilers, and the replay must build the scene the fuzzer built.
  const std::uint8_t k = kind % 16;
  const CRect area = k <= 9 ? EffectArea(in) : CRect();
  switch (k) {
    case 0: return TransformObject(new KaRotation(area, in.SignedByte() * 3));
    case 1: return TransformObject(new KaZRotation(area, in.SignedByte() * 3));
    case 2: return TransformObject(new KaBubble(area, float(in.Byte()) / 128.0f));
    case 3: return TransformObject(new KaRightAngleBendX(area, Axis(in)));
    case 4: return TransformObject(new KaRightAngleBendY(area, Axis(in)));
    case 5: return TransformObject(new KaWater(area, 0));
    case 6: return TransformObject(new KaDroplet(area));
    case 7: return TransformObject(new KaIdentity(area));
    case 8: return TransformObject(new Mirror(area));
    case 9: return TransformObject(new CellTransform(area, in));
    case 10: {
      const int radius = in.Byte() % 21;
      const int x = Coordinate(in), y = Coordinate(in);
      const int intensity = in.SignedByte();
      return LightObject(new KaLightBulb(CPoint(x, y), radius, intensity, DWORD(in.Int32())));
    }
    case 11: {
      const CRect lightArea = EffectArea(in);
      return LightObject(new CellLight(lightArea, in));
    }
    case 12: return TransformObject(new KaTransformList());
    case 13: return LightObject(new KaLightingEffectList());
    case 14: {
      // A copy at another place, sharing the buffer.
      const Object* o = other();
      if (o && o->light) {
        if (auto* bulb = dynamic_cast<KaLightBulb*>(o->light)) {
          const int x = Coordinate(in), y = Coordinate(in);
          return LightObject(new KaLightBulb(CPoint(x, y), *bulb));
        }
      }
      if (o && o->transform) {
        if (auto* bend = dynamic_cast<KaRightAngleBendX*>(o->transform)) {
          return TransformObject(new KaRightAngleBendX(EffectArea(in), *bend));
        }
        if (auto* bend = dynamic_cast<KaRightAngleBendY*>(o->transform)) {
          return TransformObject(new KaRightAngleBendY(EffectArea(in), *bend));
        }
      }
      return Object();
    }
    default: {
      // A light of the application's over another light's buffer, over
      // an Area of its own (larger or smaller than the buffer).
      const Object* o = other();
      const CRect lightArea = EffectArea(in);
      auto* shared = new CellLight(lightArea, in);
      if (o && o->light) {
        if (auto* b = dynamic_cast<KaBufferedLightingEffect*>(o->light)) shared->Buffer = b->Buffer;
      }
      return LightObject(shared);
    }
  }
}

void Fill(KaSurface& s, std::uint32_t seed) {
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      std::uint32_t h = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ seed;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      s.SetValue(x, y, s.FromColor(h & 0x00FFFFFF));
    }
  }
}

void Copy(const KaSurface& from, KaSurface& to) {
  for (int y = 0; y < from.Height(); ++y) {
    for (int x = 0; x < from.Width(); ++x) to.SetValue(x, y, from.GetValue(x, y));
  }
}

// The pixels a paint must visit: Covered within the target and the clips.
std::vector<std::uint8_t> Visited(const KaRegion& covered, const KaSurface& target, const std::vector<CRect>* clips,
                                  std::int64_t* count) {
  const int w = target.Width(), h = target.Height();
  std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
  const CRect bounds(0, 0, w, h);
  for (const CRect& r : covered) {
    CRect piece;
    if (!piece.IntersectRect(r, bounds)) continue;
    for (int y = piece.top; y < piece.bottom; ++y) {
      for (int x = piece.left; x < piece.right; ++x) {
        if (clips) {
          bool inside = false;
          for (const CRect& c : *clips) inside = inside || c.PtInRect(CPoint(x, y));
          if (!inside) continue;
        }
        mask[std::size_t(y) * w + x] = 1;
      }
    }
  }
  *count = std::count(mask.begin(), mask.end(), std::uint8_t(1));
  return mask;
}

void ExpectSame(const KaSurface& a, const KaSurface& b, const char* what) {
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetValue(x, y) != b.GetValue(x, y)) {
        std::fprintf(stderr, "%s: pixel (%d, %d) is %08x, expected %08x\n", what, x, y, unsigned(b.GetValue(x, y)),
                     unsigned(a.GetValue(x, y)));
        KAFX_FUZZ_CHECK(!"painted alike");
      }
    }
  }
}

class Scene {
 public:
  Scene(KaSurface::FORMAT format, int width, int height, std::uint32_t seed) {
    ok_ = source_.Allocate(width, height, format) && background_.Allocate(width, height, format) &&
          fast_.Allocate(width, height, format) && perPixel_.Allocate(width, height, format) &&
          reference_.Allocate(width, height, format) && spare_.Allocate(width, height, format);
    if (!ok_) return;
    threaded_.SetExecutor(&Pool());
    threadedLighter_.SetExecutor(&Pool());
    smoothThreaded_.SetExecutor(&Pool());
    spriteThreaded_.SetExecutor(&Pool());
    smooth_.Sampling = smoothPerPixel_.Sampling = smoothThreaded_.Sampling = KaTransformPainter::SMOOTH;
    Fill(source_, seed);
    Fill(background_, ~seed);
  }
  bool ok() const { return ok_; }

  void Run(InputReader& in) {
    for (int op = 0; op < kMaxOperations && in.RestSize() > 0; ++op) Step(in);
    // The scene as it ended is painted once more.
    Paint(in, 0);
  }

 private:
  Object* Pick(InputReader& in) { return objects_.empty() ? nullptr : &objects_[in.Byte() % objects_.size()]; }

  void Step(InputReader& in) {
    const std::uint8_t what = in.Byte();
    switch (what % 12) {
      case 0:
        if (objects_.size() < kMaxObjects) {
          Object o = MakeObject(in, objects_);
          if (o.owner) objects_.push_back(std::move(o));
        }
        break;
      case 1:
        MakeRow(in);
        break;
      case 2: {  // add to a list, or remove from it
        Object* list = Pick(in);
        Object* member = Pick(in);
        const bool remove = in.Byte() & 1;
        if (!list || !member) break;
        if (list->transformList && member->transform) {
          remove ? list->transformList->Remove(member->transform) : list->transformList->Add(member->transform);
        } else if (list->lightList && member->light) {
          remove ? list->lightList->Remove(member->light) : list->lightList->Add(member->light);
        }
        break;
      }
      case 3: {  // destroy
        if (objects_.empty()) break;
        const std::size_t i = in.Byte() % objects_.size();
        objects_.erase(objects_.begin() + std::ptrdiff_t(i));
        break;
      }
      case 4: {  // move, loudly or quietly
        Object* o = Pick(in);
        const int dx = in.SignedByte() % 9, dy = in.SignedByte() % 9;
        const bool quiet = in.Byte() & 1;
        if (!o) break;
        if (o->transform) o->transform->MoveBy(dx, dy, quiet);
        if (o->light) o->light->MoveBy(dx, dy, quiet);
        break;
      }
      case 5: {  // phase and parameter changes
        Object* o = Pick(in);
        const int angle = in.SignedByte() * 3;
        if (!o) break;
        if (auto* r = dynamic_cast<KaRotation*>(o->transform)) {
          const std::uint8_t how = in.Byte();
          if (how & 1) {
            r->CenterAxis();
          } else if ((how & 6) == 2) {
            // A fractional angle: 1/32 degree steps.
            r->SetAngle(angle + double(how >> 3) / 32.0);
          } else if ((how & 6) == 4) {
            // Within the pixel, -1 to 1 in 1/128 steps.
            const int dx = in.SignedByte(), dy = in.SignedByte();
            r->SetPlacement(dx / 128.0, dy / 128.0);
          } else {
            r->Rotate(angle);
          }
        } else if (auto* z = dynamic_cast<KaZRotation*>(o->transform)) {
          if (z->Buffer && z->Buffer->RefCount() > 1) ForgetTables();  // refilled in place
          z->ReCalculate(angle);
        } else if (auto* water = dynamic_cast<KaWater*>(o->transform)) {
          if (water->Buffer && water->Buffer->RefCount() > 1) ForgetTables();  // refilled in place
          water->ShiftPhase();
        } else if (auto* droplet = dynamic_cast<KaDroplet*>(o->transform)) {
          droplet->IncrementPhase();
        } else if (o->light) {
          o->light->DimmerOn = angle & 1;
          o->light->DimmerLevel = angle;
        }
        break;
      }
      case 6: {  // share a buffer, or drop one, without a broadcast
        Object* to = Pick(in);
        Object* from = Pick(in);
        const bool drop = in.Byte() & 1;
        if (!to || !from) break;
        auto* tt = dynamic_cast<KaBufferedTransform*>(to->transform);
        auto* ft = dynamic_cast<KaBufferedTransform*>(from->transform);
        auto* tl = dynamic_cast<KaBufferedLightingEffect*>(to->light);
        auto* fl = dynamic_cast<KaBufferedLightingEffect*>(from->light);
        // A water or z-rotation refills its buffer in place: one that is
        // shared would change others behind the painters' backs.
        const bool refills = dynamic_cast<KaWater*>(to->transform) || dynamic_cast<KaZRotation*>(to->transform) ||
                             dynamic_cast<KaWater*>(from->transform) || dynamic_cast<KaZRotation*>(from->transform);
        if (tt && drop) tt->Buffer = REF_PTR<PIXEL_OP_BUFFER<CPoint>>();
        else if (tt && ft && !refills) tt->Buffer = ft->Buffer;
        if (tl && drop) tl->Buffer = REF_PTR<PIXEL_OP_BUFFER<int>>();
        else if (tl && fl) tl->Buffer = fl->Buffer;
        break;
      }
      case 7: {  // a new buffer of the effect's own size, zero cells
        Object* o = Pick(in);
        if (!o) break;
        if (auto* t = dynamic_cast<KaBufferedTransform*>(o->transform)) t->CreateBuffer();
        if (auto* l = dynamic_cast<KaBufferedLightingEffect*>(o->light)) l->CreateBuffer();
        break;
      }
      case 8: {  // the move latch
        Object* o = Pick(in);
        const bool once = in.Byte() & 1;
        if (o && o->transform) o->transform->SetMoveOnce(once);
        if (o && o->light) o->light->SetMoveOnce(once);
        break;
      }
      default:
        Paint(in, what);
        break;
    }
  }

  // The common layout of an application: a list of effects of one kind side
  // by side (disjoint with a gap of 0 or more, overlapping with a negative
  // one), each also an object of the scene that later operations may move,
  // change or destroy.
  void MakeRow(InputReader& in) {
    if (objects_.size() >= kMaxObjects) return;
    const std::uint8_t kind = in.Byte();
    const bool lights = kind & 1;
    const int count = 1 + in.Byte() % 4;
    int x = in.SignedByte() % 24;
    const int y = in.SignedByte() % 24;
    const int side = 1 + in.Byte() % 16;
    const int gap = int(in.Byte() % 6) - 1;
    Object list = lights ? LightObject(new KaLightingEffectList()) : TransformObject(new KaTransformList());
    objects_.push_back(std::move(list));
    const std::size_t listIndex = objects_.size() - 1;
    for (int i = 0; i < count && objects_.size() < kMaxObjects; ++i, x += side + gap) {
      const CRect area(x, y, x + side, y + side);
      Object member;
      if (lights) {
        member = LightObject(new KaLightBulb(CPoint(x + side / 2, y + side / 2), side / 2, 90, 0x00FFC080));
      } else {
        switch ((kind >> 1) % 5) {
          case 0: member = TransformObject(new KaBubble(area, 0.6f)); break;
          case 1: member = TransformObject(new KaRightAngleBendX(area, KaRightAngleBend::BOTTOM_LEFT)); break;
          case 2: member = TransformObject(new KaZRotation(area, 50)); break;
          case 3: member = TransformObject(new KaDroplet(area)); break;
          default: member = TransformObject(new KaRotation(area, 30)); break;
        }
      }
      objects_.push_back(std::move(member));
      Object& l = objects_[listIndex];
      Object& m = objects_.back();
      if (l.transformList) l.transformList->Add(m.transform);
      if (l.lightList) l.lightList->Add(m.light);
    }
  }

  // Painters that keep tables: a buffer refilled in place while shared
  // changes under their keys.
  void ForgetTables() {
    painter_.Forget();
    threaded_.Forget();
    smooth_.Forget();
    smoothThreaded_.Forget();
  }

  // Paints the chosen object three ways and compares; then, as what asks,
  // through the executor and smooth.
  void Paint(InputReader& in, std::uint8_t what) {
    if (paints_ >= kMaxPaints || objects_.empty()) return;
    ++paints_;
    Object& o = objects_[in.Byte() % objects_.size()];
    std::vector<CRect> clips;
    const int clipMode = (what >> 4) % 3;
    if (clipMode == 1) clips.push_back(in.Rect());
    if (clipMode == 2) {
      const int n = 1 + in.Byte() % 3;
      for (int i = 0; i < n; ++i) clips.push_back(in.Rect());
    }
    Copy(background_, fast_);
    Copy(background_, perPixel_);
    Copy(background_, reference_);
    KaRectSet clipSet;
    for (const CRect& c : clips) clipSet.Add(c);

    bool fastOk = false, perPixelOk = false;
    std::int64_t fastCount = 0, perPixelCount = 0;
    if (o.transform) {
      painter_.Path = KaTransformPainter::FAST;
      fastOk = PaintTransform(painter_, *o.transform, fast_, clipMode, clips, clipSet);
      fastCount = painter_.LastPaint().Pixels();
      perPixelOk = PaintTransform(perPixelPainter_, *o.transform, perPixel_, clipMode, clips, clipSet);
      perPixelCount = perPixelPainter_.LastPaint().Pixels();
    } else {
      fastOk = PaintLight(lighter_, *o.light, fast_, clipMode, clips, clipSet);
      fastCount = lighter_.LastPaint().Pixels();
      perPixelOk = PaintLight(perPixelLighter_, *o.light, perPixel_, clipMode, clips, clipSet);
      perPixelCount = perPixelLighter_.LastPaint().Pixels();
    }
    KAFX_FUZZ_CHECK(fastOk && perPixelOk);

    // The protocol written out, over the regions the painters brought up to date.
    std::int64_t visited = 0;
    if (o.transform) {
      KaTransform& t = *o.transform;
      if (t.AreaChanged) t.UpdateRegions();
      const std::vector<std::uint8_t> mask = Visited(t.Covered, reference_, clipMode ? &clips : nullptr, &visited);
      t.BeginPaint();
      for (int y = 0; y < reference_.Height(); ++y) {
        for (int x = 0; x < reference_.Width(); ++x) {
          CPoint s;
          if (!mask[std::size_t(y) * reference_.Width() + x] || !t.Map(x, y, s) || !source_.Contains(s.x, s.y)) continue;
          reference_.SetValue(x, y, source_.GetValue(s.x, s.y));
        }
      }
      t.EndPaint();
    } else {
      KaLightingEffect& l = *o.light;
      if (l.AreaChanged) l.UpdateRegions();
      const std::vector<std::uint8_t> mask = Visited(l.Covered, reference_, clipMode ? &clips : nullptr, &visited);
      l.BeginPaint();
      for (int y = 0; y < reference_.Height(); ++y) {
        for (int x = 0; x < reference_.Width(); ++x) {
          if (!mask[std::size_t(y) * reference_.Width() + x]) continue;
          const DWORD color = reference_.ToColor(reference_.GetValue(x, y));
          DWORD lit = color;
          if (l.Map(x, y, lit) && lit != color) reference_.SetValue(x, y, reference_.FromColor(lit));
        }
      }
      l.EndPaint();
    }
    ExpectSame(reference_, perPixel_, "per-pixel painter against Map");
    ExpectSame(reference_, fast_, "fast painter against Map");
    KAFX_FUZZ_CHECK(perPixelCount == visited);
    KAFX_FUZZ_CHECK(fastCount == visited);

    // Bits of what beyond the selector and the clips: threads, sampling.
    const bool threaded = (what / 12) & 1;
    const int sampling = ((what / 12) >> 1) % 3;  // nearest, smooth hard, smooth soft
    if (threaded) {
      Copy(background_, spare_);
      if (o.transform) {
        KAFX_FUZZ_CHECK(PaintTransform(threaded_, *o.transform, spare_, clipMode, clips, clipSet));
        KAFX_FUZZ_CHECK(threaded_.LastPaint().Pixels() == fastCount);
      } else {
        KAFX_FUZZ_CHECK(PaintLight(threadedLighter_, *o.light, spare_, clipMode, clips, clipSet));
        KAFX_FUZZ_CHECK(threadedLighter_.LastPaint().Pixels() == fastCount);
      }
      ExpectSame(fast_, spare_, "fast painter through the executor against the serial one");
    }
    SpritePaint(o, threaded, clipMode, clips, clipSet);
    if (sampling == 0 || !o.transform) return;
    const KaTransformPainter::EDGES edges = sampling == 2 ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
    smooth_.Edges = smoothPerPixel_.Edges = smoothThreaded_.Edges = edges;
    Copy(background_, fast_);
    Copy(background_, perPixel_);
    KAFX_FUZZ_CHECK(PaintTransform(smooth_, *o.transform, fast_, clipMode, clips, clipSet));
    KAFX_FUZZ_CHECK(PaintTransform(smoothPerPixel_, *o.transform, perPixel_, clipMode, clips, clipSet));
    ExpectSame(perPixel_, fast_, "smooth fast painter against the smooth per-pixel one");
    KAFX_FUZZ_CHECK(smooth_.LastPaint().Pixels() == smoothPerPixel_.LastPaint().Pixels());
    if (!threaded) return;
    Copy(background_, spare_);
    KAFX_FUZZ_CHECK(PaintTransform(smoothThreaded_, *o.transform, spare_, clipMode, clips, clipSet));
    ExpectSame(fast_, spare_, "smooth fast painter through the executor against the serial one");
    KAFX_FUZZ_CHECK(smoothThreaded_.LastPaint().Pixels() == smooth_.LastPaint().Pixels());
  }

  bool PaintTransform(KaTransformPainter& p, KaTransform& t, KaSurface& target, int clipMode,
                      const std::vector<CRect>& clips, const KaRectSet& clipSet) {
    if (clipMode == 0) return p.Paint(t, source_, target);
    if (clipMode == 1) return p.Paint(t, source_, target, clips[0]);
    return p.Paint(t, source_, target, clipSet);
  }

  bool PaintSprite(KaTransformPainter& p, KaTransform& t, CPoint at, KaSurface& target, int clipMode,
                   const std::vector<CRect>& clips, const KaRectSet& clipSet) {
    if (clipMode == 0) return p.Paint(t, source_, at, target);
    if (clipMode == 1) return p.Paint(t, source_, at, target, clips[0]);
    return p.Paint(t, source_, at, target, clipSet);
  }

  // The paint once more from the source placed elsewhere, composited and
  // sampled as the paint's number chooses (no more input is read, so the
  // inputs found before mean what they meant): fast, and through the
  // executor when threaded, against the per-pixel path.
  void SpritePaint(Object& o, bool threaded, int clipMode, const std::vector<CRect>& clips,
                   const KaRectSet& clipSet) {
    if (!o.transform) return;
    const int n = paints_;
    const CPoint at((n % 9) * 7 - 28, (n / 9 % 7) * 5 - 15);
    KaTransformPainter::COMPOSITE composite = KaTransformPainter::COMPOSITE(n % 3);
    if (composite == KaTransformPainter::ALPHA_OVER && source_.Format() == KaSurface::PALETTE_8) {
      composite = KaTransformPainter::COLOR_KEY;
    }
    for (KaTransformPainter* p : {&sprite_, &spritePerPixel_, &spriteThreaded_}) {
      p->Composite = composite;
      p->Key = source_.ToColor(source_.GetValue(n % source_.Width(), n % source_.Height()));
      p->Alpha = (n * 37) % 256;
      p->Sampling = (n / 3) % 2 ? KaTransformPainter::SMOOTH : KaTransformPainter::NEAREST;
      p->Edges = (n / 6) % 2 ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
    }
    Copy(background_, fast_);
    Copy(background_, perPixel_);
    KAFX_FUZZ_CHECK(PaintSprite(sprite_, *o.transform, at, fast_, clipMode, clips, clipSet));
    KAFX_FUZZ_CHECK(PaintSprite(spritePerPixel_, *o.transform, at, perPixel_, clipMode, clips, clipSet));
    ExpectSame(perPixel_, fast_, "sprite paint: fast painter against the per-pixel one");
    KAFX_FUZZ_CHECK(sprite_.LastPaint().Pixels() == spritePerPixel_.LastPaint().Pixels());
    if (!threaded) return;
    Copy(background_, spare_);
    KAFX_FUZZ_CHECK(PaintSprite(spriteThreaded_, *o.transform, at, spare_, clipMode, clips, clipSet));
    ExpectSame(fast_, spare_, "sprite paint through the executor against the serial one");
    KAFX_FUZZ_CHECK(spriteThreaded_.LastPaint().Pixels() == sprite_.LastPaint().Pixels());
  }

  static bool PaintLight(KaLightingPainter& p, KaLightingEffect& l, KaSurface& target, int clipMode,
                         const std::vector<CRect>& clips, const KaRectSet& clipSet) {
    if (clipMode == 0) return p.Paint(l, target);
    if (clipMode == 1) return p.Paint(l, target, clips[0]);
    return p.Paint(l, target, clipSet);
  }

  // A pool that shares any paint, however small (a pool's own threshold
  // keeps these scenes on the calling thread); one for every input:
  // starting threads per input would cost more than the input.
  class EagerPool final : public KaExecutor {
   public:
    int Concurrency() const override { return pool_.Concurrency(); }
    void Run(int count, Task task, void* context) override { pool_.Run(count, task, context); }
    double SharingThreshold() const override { return 0; }

   private:
    KaThreadPool pool_{4};
  };
  static EagerPool& Pool() {
    static EagerPool pool;
    return pool;
  }

  bool ok_ = false;
  int paints_ = 0;
  KaSurface source_, background_, fast_, perPixel_, reference_, spare_;
  // Declared before the objects: effects and lists die first, so the painters
  // also meet senders that went before them.
  KaTransformPainter painter_{KaTransformPainter::FAST};
  KaTransformPainter perPixelPainter_{KaTransformPainter::PER_PIXEL};
  KaLightingPainter lighter_{KaLightingPainter::FAST};
  KaLightingPainter perPixelLighter_{KaLightingPainter::PER_PIXEL};
  KaTransformPainter threaded_{KaTransformPainter::FAST};
  KaLightingPainter threadedLighter_{KaLightingPainter::FAST};
  KaTransformPainter smooth_{KaTransformPainter::FAST};
  KaTransformPainter smoothPerPixel_{KaTransformPainter::PER_PIXEL};
  KaTransformPainter smoothThreaded_{KaTransformPainter::FAST};
  KaTransformPainter sprite_{KaTransformPainter::FAST};
  KaTransformPainter spritePerPixel_{KaTransformPainter::PER_PIXEL};
  KaTransformPainter spriteThreaded_{KaTransformPainter::FAST};
  std::vector<Object> objects_;
};

}  // namespace

bool FuzzScene(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  static const KaSurface::FORMAT kFormats[] = {KaSurface::PALETTE_8,       KaSurface::RGB_565, KaSurface::RGB_555,
                                               KaSurface::RGB_16_NO_MASKS, KaSurface::RGB_24,  KaSurface::RGB_32,
                                               KaSurface::RGB_32_NO_MASKS};
  const KaSurface::FORMAT format = kFormats[in.Byte() % 7];
  const int width = 1 + in.Byte() % kMaxSurfaceSide, height = 1 + in.Byte() % kMaxSurfaceSide;
  const std::uint32_t seed = std::uint32_t(in.Int32());
  Scene scene(format, width, height, seed);
  if (!scene.ok()) return false;
  scene.Run(in);
  return true;
}

KAFX_FUZZ_ENTRY(FuzzScene)
