// Painting from a sprite placed in the target's coordinates, with the
// composite modes: the fast path (kept across paints, and shared among
// threads) paints what the per-pixel reference paints, for effects alone
// and in lists, sprites inside, across the edge of and away from what the
// effects read; and small cases checked by hand and against the surface
// operations whose rules the modes take.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kafx/paint/transform_painter.h"
#include "kafx/tools/surface_ops.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/z_rotation.h"
#include "paint/surfaces.h"
#include "support/eager_pool.h"

namespace {

using paint_test::CopyPixels;
using paint_test::Hash;
using paint_test::Make;
using paint_test::SameImage;

constexpr DWORD kKey = 0x00FF00FF;  // magenta

// A sprite whose pixels differ from their neighbours, with every alpha from
// transparent to opaque (32-bit), and blocks of the key's colour.
void MakeSprite(KaSurface& sprite, int width, int height, KaSurface::FORMAT format) {
  ASSERT_TRUE(Make(sprite, width, height, format, 77));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const DWORD h = Hash(x, y, 5);
      if ((x / 4 + y / 3) % 5 == 0) {
        sprite.SetValue(x, y, sprite.FromColor(kKey) | (sprite.BytesPerPixel() == 4 ? h & 0xFF000000 : 0));
      } else if (sprite.BytesPerPixel() == 4) {
        const DWORD alpha = (h >> 29) == 0 ? 0 : (h >> 29) == 1 ? 0xFF000000 : h & 0xFF000000;
        sprite.SetValue(x, y, (sprite.GetValue(x, y) & 0x00FFFFFF) | alpha);
      }
    }
  }
}

void Settle(KaTransformPainter& p, KaTransformPainter::COMPOSITE composite, KaTransformPainter::SAMPLING sampling,
            int alpha) {
  p.Composite = composite;
  p.Sampling = sampling;
  p.Key = kKey;
  p.Alpha = alpha;
}

const char* NameOf(KaTransformPainter::COMPOSITE c) {
  return c == KaTransformPainter::COPY ? "copy" : c == KaTransformPainter::COLOR_KEY ? "key" : "over";
}

// The effects painted: each made anew (keep holds them), root the one painted.
struct Effects {
  std::vector<std::unique_ptr<KaTransform>> keep;
  template <class T, class... Args>
  T* Add(Args&&... args) {
    keep.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T*>(keep.back().get());
  }
  KaRotation* Rotation(const CRect& r, int angle) {
    KaRotation* t = Add<KaRotation>(r, angle);
    t->CenterAxis();
    return t;
  }
  KaTransformList* List(std::initializer_list<KaTransform*> members) {
    KaTransformList* l = Add<KaTransformList>();
    for (KaTransform* m : members) l->Add(m);
    return l;
  }
};

using Build = std::function<KaTransform*(Effects&)>;

TEST(SpritePaint, FastPaintsWhatThePerPixelReferencePaints) {
  struct Case {
    const char* name;
    Build build;
    // Painted by the fast routes alone, once settled, where the sprite holds
    // all it reads (nearest): no pixel through Map.
    bool unmapped;
    // There, painted as copies of blocks (the integer turns).
    bool copied = false;
    // Smooth, painted without MapFine as well: a rotation or a buffered
    // effect alone.
    bool smooth = false;
  };
  const Case effects[] = {
      {"rotation", [](Effects& e) -> KaTransform* { return e.Rotation(CRect(30, 20, 110, 90), 33); }, true, false,
       true},
      {"turned by a fraction, placed by a fraction",
       [](Effects& e) -> KaTransform* {
         KaRotation* r = e.Rotation(CRect(28, 18, 104, 92), 0);
         r->SetAngle(-21.375);
         r->SetPlacement(0.25, -0.5);
         return r;
       },
       true, false, true},
      {"no turn", [](Effects& e) -> KaTransform* { return e.Rotation(CRect(30, 20, 110, 90), 0); }, true, true, true},
      {"quarter turn", [](Effects& e) -> KaTransform* { return e.Rotation(CRect(30, 20, 100, 90), 90); }, true, true, true},
      {"half turn", [](Effects& e) -> KaTransform* { return e.Rotation(CRect(30, 20, 110, 90), 180); }, true, true, true},
      {"z-rotation", [](Effects& e) -> KaTransform* { return e.Add<KaZRotation>(CRect(40, 25, 100, 85), 50); }, true,
       false, true},
      {"bubble", [](Effects& e) -> KaTransform* { return e.Add<KaBubble>(CRect(35, 20, 105, 90), 0.6f); }, true, false,
       true},
      {"disjoint list",
       [](Effects& e) -> KaTransform* {
         return e.List({e.Rotation(CRect(25, 15, 70, 60), 70), e.Add<KaBubble>(CRect(75, 45, 115, 100), 0.5f)});
       },
       true},
      {"overlapping list",
       [](Effects& e) -> KaTransform* {
         return e.List({e.Rotation(CRect(30, 20, 90, 80), 200), e.Add<KaBubble>(CRect(60, 40, 120, 100), 0.7f),
                        e.Add<KaZRotation>(CRect(20, 50, 80, 110), 40)});
       },
       true},
      {"nested list",
       [](Effects& e) -> KaTransform* {
         KaTransformList* inner =
             e.List({e.Add<KaBubble>(CRect(30, 20, 80, 70), 0.5f), e.Rotation(CRect(60, 30, 120, 90), 90)});
         return e.List({inner, e.Add<KaZRotation>(CRect(40, 60, 100, 115), 20)});
       },
       false},
  };
  struct Placement {
    const char* name;
    CPoint at;
  };
  const Placement placements[] = {
      {"inside", CPoint(22, 12)},       // the sprite holds all the effects read
      {"across the edge", CPoint(70, 55)},
      {"away", CPoint(-200, 40)},
      {"far off", CPoint(INT_MAX - 20, INT_MIN + 3)},
  };
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                       KaSurface::RGB_24, KaSurface::RGB_32};
  const KaTransformPainter::COMPOSITE composites[] = {KaTransformPainter::COPY, KaTransformPainter::COLOR_KEY,
                                                      KaTransformPainter::ALPHA_OVER};
  EagerPool pool(3);
  for (KaSurface::FORMAT format : formats) {
    KaSurface sprite, start;
    MakeSprite(sprite, 100, 96, format);
    ASSERT_TRUE(Make(start, 160, 120, format, 31));
    for (const Case& effect : effects) {
      const char* effectName = effect.name;
      for (const Placement& place : placements) {
        for (KaTransformPainter::COMPOSITE composite : composites) {
          if (format == KaSurface::PALETTE_8 && composite == KaTransformPainter::ALPHA_OVER) continue;
          for (int sample = 0; sample < 3; ++sample) {
            const KaTransformPainter::SAMPLING sampling =
                sample ? KaTransformPainter::SMOOTH : KaTransformPainter::NEAREST;
            const KaTransformPainter::EDGES edges = sample == 2 ? KaTransformPainter::SOFT : KaTransformPainter::HARD;
            SCOPED_TRACE(std::string("format ") + std::to_string(int(format)) + ", " + effectName + ", " +
                         place.name + ", " + NameOf(composite) +
                         (sample == 0 ? ", nearest" : sample == 1 ? ", smooth" : ", smooth soft"));
            Effects e;
            KaTransform* root = effect.build(e);
            KaTransformPainter fast, threaded, reference(KaTransformPainter::PER_PIXEL);
            threaded.SetExecutor(pool);
            const int alpha = composite == KaTransformPainter::ALPHA_OVER ? 200 : 255;
            for (KaTransformPainter* p : {&fast, &threaded, &reference}) {
              Settle(*p, composite, sampling, alpha);
              p->Edges = edges;
            }
            KaSurface a, b, c;
            ASSERT_TRUE(Make(a, 160, 120, format, 31));
            ASSERT_TRUE(Make(b, 160, 120, format, 31));
            ASSERT_TRUE(Make(c, 160, 120, format, 31));
            // Painted, moved, and painted three times more: the second paint
            // of a scene may make a kept table, the third read it.
            for (int round = 0; round < 5; ++round) {
              if (round == 2) root->MoveBy(5, -3, false);
              ASSERT_TRUE(fast.Paint(*root, sprite, place.at, a)) << fast.LastPaint().FailureText();
              ASSERT_TRUE(threaded.Paint(*root, sprite, place.at, b));
              ASSERT_TRUE(reference.Paint(*root, sprite, place.at, c));
              ASSERT_TRUE(SameImage(c, a)) << "round " << round;
              ASSERT_TRUE(SameImage(c, b)) << "threaded, round " << round;
              EXPECT_EQ(fast.LastPaint().Pixels(), reference.LastPaint().Pixels());
            }
            // Smooth, a rotation is painted from its formula, buffered effects
            // from their cells.
            if (effect.smooth && sampling == KaTransformPainter::SMOOTH && format != KaSurface::PALETTE_8) {
              EXPECT_EQ(fast.LastPaint().Mapped, 0);
            }
            if (effect.unmapped && sampling == KaTransformPainter::NEAREST && &place == &placements[0]) {
              EXPECT_EQ(fast.LastPaint().Mapped, 0);
              if (effect.copied) {
                EXPECT_EQ(fast.LastPaint().Copied, fast.LastPaint().Pixels());
              }
            }
            if (place.at.x < -100 || place.at.x > 1000) {
              EXPECT_TRUE(SameImage(start, c)) << "no source, no change";
            }
          }
        }
      }
    }
  }
}

// A rotation by 0 degrees over a 16 x 16 sprite's square: the sprite, as
// the surface operations put it there.
TEST(SpritePaint, AnUnturnedSpriteIsTheSurfaceOperationsBlit) {
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                       KaSurface::RGB_24, KaSurface::RGB_32};
  struct Case {
    KaTransformPainter::COMPOSITE composite;
    int alpha;
    KaTransformPainter::SAMPLING sampling;
  };
  const Case cases[] = {
      {KaTransformPainter::COPY, 255, KaTransformPainter::NEAREST},
      {KaTransformPainter::COLOR_KEY, 255, KaTransformPainter::NEAREST},
      {KaTransformPainter::ALPHA_OVER, 255, KaTransformPainter::NEAREST},
      {KaTransformPainter::ALPHA_OVER, 90, KaTransformPainter::NEAREST},
      {KaTransformPainter::ALPHA_OVER, 0, KaTransformPainter::NEAREST},
      // Smooth at whole pixels blends each pixel from itself alone.
      {KaTransformPainter::COLOR_KEY, 255, KaTransformPainter::SMOOTH},
      {KaTransformPainter::ALPHA_OVER, 140, KaTransformPainter::SMOOTH},
  };
  for (KaSurface::FORMAT format : formats) {
    KaSurface sprite;
    MakeSprite(sprite, 16, 16, format);
    for (const Case& c : cases) {
      if (format == KaSurface::PALETTE_8 && c.composite == KaTransformPainter::ALPHA_OVER) continue;
      for (KaTransformPainter::PATH path : {KaTransformPainter::FAST, KaTransformPainter::PER_PIXEL}) {
        SCOPED_TRACE(std::string("format ") + std::to_string(int(format)) + ", " + NameOf(c.composite) + " " +
                     std::to_string(c.alpha) + (c.sampling ? ", smooth" : "") + (path ? ", per pixel" : ", fast"));
        KaSurface painted, expected, before;
        ASSERT_TRUE(Make(painted, 64, 64, format, 9));
        ASSERT_TRUE(Make(expected, 64, 64, format, 9));
        ASSERT_TRUE(Make(before, 64, 64, format, 9));
        KaRotation still(CRect(30, 30, 46, 46), 0);
        still.CenterAxis();
        KaTransformPainter painter(path);
        Settle(painter, c.composite, c.sampling, c.alpha);
        ASSERT_TRUE(painter.Paint(still, sprite, CPoint(30, 30), painted));
        const CRect whole(0, 0, 16, 16);
        switch (c.composite) {
          case KaTransformPainter::COPY: ASSERT_TRUE(KaBlit(sprite, whole, expected, 30, 30)); break;
          case KaTransformPainter::COLOR_KEY: ASSERT_TRUE(KaBlitKeyed(sprite, whole, expected, 30, 30, kKey)); break;
          case KaTransformPainter::ALPHA_OVER:
            ASSERT_TRUE(KaBlendBlit(sprite, whole, expected, 30, 30, c.alpha));
            break;
        }
        EXPECT_TRUE(SameImage(expected, painted));
        if (c.composite == KaTransformPainter::ALPHA_OVER && c.alpha == 0) {
          EXPECT_TRUE(SameImage(before, painted));
        }
        // The key's pixels and alpha 0 leave the target's.
        int kept = 0;
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 16; ++x) {
            const DWORD s = sprite.GetValue(x, y);
            const bool keyed = c.composite == KaTransformPainter::COLOR_KEY && (x / 4 + y / 3) % 5 == 0;
            const bool clear = c.composite == KaTransformPainter::ALPHA_OVER && format == KaSurface::RGB_32 &&
                               (s >> 24) * unsigned(c.alpha) < 128;
            if (keyed || clear) {
              EXPECT_EQ(painted.GetValue(30 + x, 30 + y), before.GetValue(30 + x, 30 + y)) << x << ", " << y;
              ++kept;
            }
          }
        }
        if (c.composite == KaTransformPainter::COLOR_KEY) {
          EXPECT_GT(kept, 0);
        }
      }
    }
  }
}

// A rotation of a sprite kept in its own surface, placed where the rotation
// is: its pixels turned there, none elsewhere.
TEST(SpritePaint, ATurnedSpriteLandsAtItsPlace) {
  KaSurface sprite, target, before;
  ASSERT_TRUE(Make(sprite, 16, 16, KaSurface::RGB_32, 4));
  ASSERT_TRUE(Make(target, 80, 80, KaSurface::RGB_32, 5));
  ASSERT_TRUE(Make(before, 80, 80, KaSurface::RGB_32, 5));
  KaRotation half(CRect(30, 30, 46, 46), 180);
  half.CenterAxis();
  for (KaTransformPainter::PATH path : {KaTransformPainter::FAST, KaTransformPainter::PER_PIXEL}) {
    KaTransformPainter painter(path);
    CopyPixels(before, target);
    ASSERT_TRUE(painter.Paint(half, sprite, CPoint(30, 30), target));
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 80; ++x) {
        const bool in = x >= 30 && x < 46 && y >= 30 && y < 46;
        const DWORD want = in ? sprite.GetValue(45 - x, 45 - y) : before.GetValue(x, y);
        ASSERT_EQ(target.GetValue(x, y), want) << x << ", " << y << (path ? " per pixel" : " fast");
      }
    }
  }
}

TEST(SpritePaint, RefusesSettingsThatCannotWork) {
  KaRotation r(CRect(0, 0, 10, 10), 10);
  KaSurface sprite, target, palette, palettes, inside;
  ASSERT_TRUE(Make(sprite, 20, 20, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(target, 40, 40, KaSurface::RGB_32, 2));
  ASSERT_TRUE(Make(palette, 20, 20, KaSurface::PALETTE_8, 3));
  ASSERT_TRUE(Make(palettes, 20, 20, KaSurface::PALETTE_8, 4));
  // A sprite within the target's own pixels.
  ASSERT_TRUE(inside.Wrap(target.Bits() + 5 * target.Pitch() + 8, 10, 10, target.Pitch(), KaSurface::RGB_32));
  struct Case {
    const char* what;
    KaTransformPainter::COMPOSITE composite;
    int alpha;
    const KaSurface* sprite;
    KaSurface* target;
    KaPaintStats::FAILURE why;
  };
  const Case cases[] = {
      {"alpha below 0", KaTransformPainter::ALPHA_OVER, -1, &sprite, &target, KaPaintStats::BAD_ALPHA},
      {"alpha above 255", KaTransformPainter::ALPHA_OVER, 256, &sprite, &target, KaPaintStats::BAD_ALPHA},
      {"blending palette indices", KaTransformPainter::ALPHA_OVER, 255, &palette, &palettes,
       KaPaintStats::PALETTE_BLEND},
      {"no such composite", KaTransformPainter::COMPOSITE(3), 255, &sprite, &target, KaPaintStats::BAD_COMPOSITE},
      {"a sprite in the target's pixels", KaTransformPainter::COPY, 255, &inside, &target,
       KaPaintStats::SAME_SURFACE},
  };
  KaSurface kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KaTransformPainter painter;
    Settle(painter, c.composite, KaTransformPainter::NEAREST, c.alpha);
    ASSERT_TRUE(kept.Allocate(c.target->Width(), c.target->Height(), c.target->Format()));
    CopyPixels(*c.target, kept);
    EXPECT_FALSE(painter.Paint(r, *c.sprite, CPoint(3, 4), *c.target));
    EXPECT_EQ(painter.LastPaint().Failure, c.why);
    EXPECT_STRNE(painter.LastPaint().FailureText(), "");
    EXPECT_EQ(painter.LastPaint().Pixels(), 0);
    EXPECT_TRUE(SameImage(kept, *c.target));
  }
  // An alpha out of range matters to alpha over only.
  KaTransformPainter painter;
  Settle(painter, KaTransformPainter::COLOR_KEY, KaTransformPainter::NEAREST, 999);
  EXPECT_TRUE(painter.Paint(r, sprite, CPoint(3, 4), target));
}

}  // namespace
