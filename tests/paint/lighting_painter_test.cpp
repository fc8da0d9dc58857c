#include "kafx/paint/lighting_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/base/detail/pixel_codecs.h"
#include "lighting/cell_light.h"
#include "paint/surfaces.h"
#include "paint/threaded.h"

namespace {

using paint_test::Make;
using paint_test::SameImage;

// CountingLights sizes its table by these two, so a test that reads its counts has to paint a
// surface of this size.
constexpr int kWidth = 91;
constexpr int kHeight = 77;

// Owns the effects of one scene, while root and the lists refer to them by bare pointer; the Scene
// must therefore outlive every Paint of its root. Effects are held as PIXEL_OP<int> because one
// scene contains a member that is not a lighting effect.
struct Scene {
  std::vector<std::unique_ptr<PIXEL_OP<int>>> effects;
  KaLightingEffect* root = nullptr;

  // The returned pointer stays good as more effects are added: a growing vector moves the
  // unique_ptrs, not the objects they own.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto effect = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = effect.get();
    effects.push_back(std::move(effect));
    return raw;
  }
  KaLightingEffectList* List(std::initializer_list<PIXEL_OP<int>*> members) {
    auto* list = Add<KaLightingEffectList>();
    for (PIXEL_OP<int>* m : members) list->Add(m);
    return list;
  }
  // Places a bulb relative to the scene's offset. A negative dimmer means undimmed, so a negative
  // level cannot be asked for here and has to be set on the returned bulb, as Crowd does.
  KaLightBulb* Bulb(CPoint at, int x, int y, int radius, int intensity, DWORD color, int dimmer = -1) {
    auto* bulb = Add<KaLightBulb>(CPoint(at.x + x, at.y + y), radius, intensity, color);
    if (dimmer >= 0) {
      bulb->DimmerOn = true;
      bulb->DimmerLevel = dimmer;
    }
    return bulb;
  }
};

struct SceneCase {
  const char* name;
  // True when the fast path must light the scene in any format without asking Map. When this and
  // layered are both false, the fast path may not count a single spanned pixel.
  bool spans;
  // Must set root, which the tests dereference unchecked, and must add the offset to every
  // position so that the scene moves as a whole.
  std::function<void(Scene&, CPoint)> build;
  // Lit from the cells on 32-bit surfaces only: members that overlap.
  bool layered = false;
};

// A cell pattern with every kind of cell: no light (-1), light of nothing (0)
// and coloured light.
CellLight* Cells(Scene& s, const CRect& r) {
  auto* light = s.Add<CellLight>(r, 0x00305070);
  for (int x = r.left; x < r.right; ++x) {
    for (int y = r.top; y < r.bottom; ++y) {
      // A step in x adds 7, which is 2 modulo 5, and a step in y adds 3, so neighbours always
      // differ in kind and any five cells in a row or column show all five values.
      const int k = (x * 7 + y * 3) % 5;
      light->SetCell(x, y, k == 0 ? -1 : k == 1 ? 0 : k == 2 ? 0x00FFFFFF : k == 3 ? 0x000000FF : 0x00204060);
    }
  }
  return light;
}

// count bulbs of odd radii over one another in list order; with dimmed,
// every third one dimmed (level 130 at every ninth, above full), and with
// darken one of them at a negative level.
KaLightingEffectList* Crowd(Scene& s, CPoint a, int count, bool dimmed, bool darken = false) {
  static const DWORD colors[] = {0x00FFFFFF, 0x000080FF, 0x0080FF00, 0x00FF8000, 0x00C0C0C0, 0x004080FF, 0x00FF4080};
  auto* list = s.Add<KaLightingEffectList>();
  for (int k = 0; k < count; ++k) {
    // Examples with dimmed set: k = 0 and 9 get 130, k = 3 gets 15 + 21 = 36, k = 6 gets 57, and k
    // = 1 or 2 gets -1, which leaves the bulb undimmed.
    const int level = !dimmed || k % 3 != 0 ? -1 : k % 9 == 0 ? 130 : 15 + 7 * k;
    KaLightBulb* bulb = s.Bulb(a, 20 + (k * 13) % 47, 18 + (k * 7) % 37, 9 + 2 * (k % 11), 60 + 5 * (k % 9),
                               colors[k % 7], level);
    // Bulb number 1 is otherwise undimmed, as 1 is no multiple of 3. It is set directly because
    // Bulb would read -40 as no dimmer.
    if (darken && k == 1) {
      bulb->DimmerOn = true;
      bulb->DimmerLevel = -40;
    }
    list->Add(bulb);
  }
  return list;
}

// The table is built at the first call, and parameters refer to its entries by index. AllParams
// takes every entry, so a new scene is tested in every format and at every offset without further
// changes.
const std::vector<SceneCase>& Scenes() {
  static const std::vector<SceneCase> scenes = {
      {"white bulb", true, [](Scene& s, CPoint a) { s.root = s.Bulb(a, 30, 30, 25, 100, 0x00FFFFFF); }},
      {"dimmed blue bulb", true, [](Scene& s, CPoint a) { s.root = s.Bulb(a, 40, 35, 31, 80, 0x00FF2010, 40); }},
      {"bulb copy", true,
       [](Scene& s, CPoint a) {
         // The original lies far outside the target and is not the root; only the copy, at its own
         // place, is painted.
         KaLightBulb* first = s.Bulb(CPoint(0, 0), 500, 500, 20, 90, 0x0000FFFF);
         s.root = s.Add<KaLightBulb>(CPoint(a.x + 11, a.y + 13), *first);
       }},
      {"every kind of cell", true, [](Scene& s, CPoint a) { s.root = Cells(s, CRect(a.x + 3, a.y + 4, a.x + 70, a.y + 61)); }},
      {"disjoint list, dimmers apart", true,
       [](Scene& s, CPoint a) {
         // A bulb of radius r fills a square of side 2r, so the two upper bulbs take columns 0 to
         // 39 and 40 to 79: they touch but share no pixel.
         s.root = s.List({s.Bulb(a, 20, 20, 20, 100, 0x00FFFFFF, 30), s.Bulb(a, 60, 20, 20, 100, 0x0000FF00),
                          s.Bulb(a, 20, 60, 15, 70, 0x000000FF, 150), Cells(s, CRect(a.x + 45, a.y + 45, a.x + 90, a.y + 76))});
       }},
      // The nested list's bounding rectangle holds the dimmed bulb's pixels:
      // the outer list's Dimmer answers for them through the nested list
      // (false), while the bulb's own Map dims.
      {"nested disjoint lists", true,
       [](Scene& s, CPoint a) {
         KaLightingEffectList* nested =
             s.List({s.Bulb(a, 12, 12, 12, 100, 0x00FFFFFF), s.Bulb(a, 78, 12, 12, 100, 0x00FFFF00, 60)});
         s.root = s.List({nested, s.Bulb(a, 45, 15, 14, 100, 0x00FFFFFF, 20)});
       }},
      {"overlapping list", false,
       [](Scene& s, CPoint a) {
         s.root = s.List({s.Bulb(a, 30, 30, 25, 100, 0x000000FF), s.Bulb(a, 45, 40, 25, 100, 0x0000FF00),
                          s.Bulb(a, 35, 45, 10, 100, 0x00FF0000, 50)});
       },
       true},
      {"2 overlapping bulbs", false, [](Scene& s, CPoint a) { s.root = Crowd(s, a, 2, false); }, true},
      {"8 overlapping bulbs, dimmed", false, [](Scene& s, CPoint a) { s.root = Crowd(s, a, 8, true); }, true},
      {"8 overlapping bulbs", false, [](Scene& s, CPoint a) { s.root = Crowd(s, a, 8, false); }, true},
      {"12 overlapping bulbs, dimmed", false, [](Scene& s, CPoint a) { s.root = Crowd(s, a, 12, true); }, true},
      // A member that darkens: where it overlaps others, through the list's Map.
      {"8 overlapping bulbs, one darkening", false, [](Scene& s, CPoint a) { s.root = Crowd(s, a, 8, true, true); }},
      {"20 overlapping bulbs, dimmed", false, [](Scene& s, CPoint a) { s.root = Crowd(s, a, 20, true); }, true},
      // A member that is not a lighting effect: the list lights nothing.
      {"list with a stranger", false,
       [](Scene& s, CPoint a) {
         // Kept clear of the bulb, whose square ends at column 40, so it is the member's type and
         // not an overlap that decides this case.
         auto* stranger = s.Add<BUFFERED_PIXEL_OP<int>>(CRect(a.x + 60, a.y, a.x + 80, a.y + 20));
         s.root = s.List({s.Bulb(a, 20, 20, 20, 100, 0x00FFFFFF), stranger});
       }},
  };
  return scenes;
}

// The definition over the whole target: a pixel of Covered takes Map's colour.
void NaiveLight(KaLightingEffect& effect, KaSurface& target) {
  // Covered is only current after UpdateRegions, so this has to come before the first Contains.
  if (effect.AreaChanged) effect.UpdateRegions();
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) {
      if (!effect.Covered.Contains(CPoint(x, y))) continue;
      const DWORD color = target.ToColor(target.GetValue(x, y));
      DWORD lit = color;
      // A colour that Map leaves alone is not written back: the round trip through ToColor and
      // FromColor can lose bits, such as the top bit of a 5-5-5 word.
      if (effect.Map(x, y, lit) && lit != color) target.SetValue(x, y, target.FromColor(lit));
    }
  }
}

// One run of the suite: an index into Scenes, the format of the surfaces and the offset at which
// the scene is built.
struct Param {
  int scene;
  KaSurface::FORMAT format;
  CPoint at;
};

// GoogleTest finds this by argument-dependent lookup and shows its text for a parameter instead of
// the raw bytes.
void PrintTo(const Param& p, std::ostream* os) {
  *os << Scenes()[std::size_t(p.scene)].name << ", format " << p.format << ", at (" << p.at.x << ", " << p.at.y << ")";
}

class LightingFastEqualsPerPixel : public testing::TestWithParam<Param> {};

// Paints one scene three ways and compares fast with per-pixel and per-pixel with naive, so a
// failure tells whether the fast path or the reference went astray.
TEST_P(LightingFastEqualsPerPixel, OnEveryEffect) {
  const Param& p = GetParam();
  const SceneCase& sc = Scenes()[std::size_t(p.scene)];
  SCOPED_TRACE(sc.name);
  Scene scene;
  sc.build(scene, p.at);
  KaSurface fast, perPixel, naive;
  // The last argument is the same for all three, as the comparisons below need equal starting
  // images.
  ASSERT_TRUE(Make(fast, kWidth, kHeight, p.format, 5));
  ASSERT_TRUE(Make(perPixel, kWidth, kHeight, p.format, 5));
  ASSERT_TRUE(Make(naive, kWidth, kHeight, p.format, 5));
  KaLightingPainter fastPainter;
  KaLightingPainter slowPainter(KaLightingPainter::PER_PIXEL);
  paint_test::ThreadedTwins<KaLightingPainter> fastTwins, slowTwins;
  // Before has to see the surfaces unpainted; Check is handed them after Paint.
  fastTwins.Before(fast);
  slowTwins.Before(perPixel);
  ASSERT_TRUE(fastPainter.Paint(*scene.root, fast));
  ASSERT_TRUE(slowPainter.Paint(*scene.root, perPixel));
  // Both paths shared among threads light as they do alone.
  auto threaded = [&](KaLightingPainter& p, KaSurface& target) { return p.Paint(*scene.root, target); };
  EXPECT_TRUE(fastTwins.Check(fastPainter, true, fast, threaded));
  EXPECT_TRUE(slowTwins.Check(slowPainter, true, perPixel, threaded));
  NaiveLight(*scene.root, naive);
  EXPECT_TRUE(SameImage(fast, perPixel));
  EXPECT_TRUE(SameImage(perPixel, naive));
  EXPECT_EQ(fastPainter.LastPaint().Pixels(), slowPainter.LastPaint().Pixels());
  EXPECT_EQ(slowPainter.LastPaint().Spanned, 0);
  // Layered scenes are expected to span in RGB_32 only; in RGB_565 they fall under the check for
  // zero spanned pixels below.
  const bool spans = sc.spans || (sc.layered && p.format == KaSurface::RGB_32);
  // Zero mapped pixels are demanded only of the unshifted scene. At the other offsets the equal
  // images and pixel totals have to suffice.
  if (spans && p.at == CPoint(0, 0)) {
    EXPECT_EQ(fastPainter.LastPaint().Mapped, 0);
  }
  if (!spans) {
    EXPECT_EQ(fastPainter.LastPaint().Spanned, 0);
  }
}

std::vector<Param> AllParams() {
  std::vector<Param> params;
  // The scene as built, then pushed over the left and top edges, then over the right and bottom
  // ones with its origin at (61, 52), so clipping is met on all four sides.
  const CPoint offsets[] = {{0, 0}, {-21, -9}, {kWidth - 30, kHeight - 25}};
  for (int s = 0; s < int(Scenes().size()); ++s) {
    for (KaSurface::FORMAT f : {KaSurface::RGB_32, KaSurface::RGB_565}) {
      for (CPoint at : offsets) params.push_back({s, f, at});
    }
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(Scenes, LightingFastEqualsPerPixel, testing::ValuesIn(AllParams()));

// Covers the formats that the parameterised suite leaves out, fast path against definition, with
// an offset that cuts some scenes at the left edge.
TEST(LightingPainter, EveryFormat) {
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8, KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS,
                                       KaSurface::RGB_24, KaSurface::RGB_32_NO_MASKS};
  for (KaSurface::FORMAT format : formats) {
    for (int s = 0; s < int(Scenes().size()); ++s) {
      SCOPED_TRACE(testing::Message() << Scenes()[std::size_t(s)].name << ", format " << format);
      Scene scene;
      Scenes()[std::size_t(s)].build(scene, CPoint(-4, 3));
      KaSurface fast, naive;
      ASSERT_TRUE(Make(fast, 70, 60, format, 9));
      ASSERT_TRUE(Make(naive, 70, 60, format, 9));
      KaLightingPainter painter;
      ASSERT_TRUE(painter.Paint(*scene.root, fast));
      NaiveLight(*scene.root, naive);
      EXPECT_TRUE(SameImage(fast, naive));
    }
  }
}

// Two white lights over grey 0x404040: one lights it to 0xEAEAEA, both to
// 0xFFFFFF. Painted once, a pixel under one light only shows 0xEAEAEA.
TEST(LightingPainter, OverlapIsLitOncePerMember) {
  CellLight a(CRect(0, 0, 30, 20), 0x00FFFFFF);
  CellLight b(CRect(20, 10, 50, 40), 0x00FFFFFF);
  KaLightingEffectList list;
  list.Add(&a);
  list.Add(&b);
  for (KaLightingPainter::PATH path : {KaLightingPainter::FAST, KaLightingPainter::PER_PIXEL}) {
    // A fresh grey surface for each path; light from the first round would otherwise add to the
    // second.
    KaSurface target;
    ASSERT_TRUE(target.Allocate(60, 50, KaSurface::RGB_32));
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 60; ++x) target.SetColor(x, y, 0x00404040);
    }
    KaLightingPainter painter(path);
    ASSERT_TRUE(painter.Paint(list, target));
    // 600 + 900 - 100 = 1400: the shared 10 by 10 square counts once although two members light
    // it.
    EXPECT_EQ(painter.LastPaint().Pixels(), 30 * 20 + 30 * 30 - 10 * 10);
    // Grey 64 has the half sum 192 / 2 = 96 and gains 255 * 64 / 96 = 170, which makes 234, or
    // 0xEA. The second light adds 255 * 234 / 351 = 170 again, and 404 is held to 255.
    EXPECT_EQ(target.GetColor(5, 5), 0x00EAEAEAu);
    EXPECT_EQ(target.GetColor(25, 15), 0x00FFFFFFu);
    EXPECT_EQ(target.GetColor(45, 35), 0x00EAEAEAu);
    EXPECT_EQ(target.GetColor(55, 45), 0x00404040u);
    EXPECT_EQ(a.begins, b.begins);  // the overlapping list brackets its members
  }
  // One begin and one end for each Paint, and the loop paints twice.
  EXPECT_EQ(a.begins, 2);
  EXPECT_EQ(a.ends, 2);
}

struct CountingLights : KaLightingEffectList {
  // Mutable because Map is const. One counter per pixel, row by row.
  mutable std::vector<int> calls = std::vector<int>(std::size_t(kWidth) * kHeight, 0);
  bool Map(int x, int y, DWORD& color) const override {
    // The bounds test protects the index, as bulbs may reach past the target; a call for such a
    // pixel goes uncounted.
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) ++calls[std::size_t(y) * kWidth + std::size_t(x)];
    return KaLightingEffectList::Map(x, y, color);
  }
  // It answers Map otherwise than a list (it counts), so it says so: the
  // painter then asks its Map for every pixel instead of its members.
  void Offer(KaLightingOffer& offer) const override { offer.Kind = KaLightingOffer::MAP_ONLY; }
};

TEST(LightingPainter, EachPixelOnceUnderOverlappingMembers) {
  KaLightBulb a(CPoint(20, 20), 25, 100, 0x00FFFFFF);
  KaLightBulb b(CPoint(35, 30), 25, 100, 0x0000FF00);
  // Lies wholly inside the squares of both other bulbs, so its pixels have three members and would
  // show a count of 3 if members were painted in turn.
  KaLightBulb c(CPoint(30, 25), 5, 100, 0x000000FF);
  CountingLights list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  KaSurface target;
  ASSERT_TRUE(Make(target, kWidth, kHeight, KaSurface::RGB_565, 3));
  KaLightingPainter painter;
  ASSERT_TRUE(painter.Paint(list, target));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Covered is read after Paint, which has brought the regions up to date by then.
      ASSERT_EQ(list.calls[std::size_t(y) * kWidth + std::size_t(x)], list.Covered.Contains(CPoint(x, y)) ? 1 : 0)
          << x << "," << y;
    }
  }
}

// Stale regions: a moved bulb is lit where it is now.
TEST(LightingPainter, StaleRegionsAreUpdated) {
  KaLightBulb bulb(CPoint(10, 10), 10, 100, 0x00FFFFFF);
  KaLightBulb other(CPoint(40, 10), 10, 100, 0x00FFFFFF);
  KaLightingEffectList list;
  list.Add(&bulb);
  list.Add(&other);
  KaSurface target, naive;
  ASSERT_TRUE(Make(target, 60, 60, KaSurface::RGB_32, 4));
  ASSERT_TRUE(Make(naive, 60, 60, KaSurface::RGB_32, 4));
  // Moves the bulb's centre to (15, 40), still inside the surface and clear of the other one, so
  // both squares count in full below.
  bulb.MoveBy(5, 30, false);
  ASSERT_TRUE(list.AreaChanged);
  KaLightingPainter painter;
  ASSERT_TRUE(painter.Paint(list, target));
  // Checked before NaiveLight runs, since that would update stale regions itself and hide a
  // painter that had not.
  EXPECT_FALSE(list.AreaChanged);
  EXPECT_EQ(painter.LastPaint().Spanned, 2 * 20 * 20);
  NaiveLight(list, naive);
  EXPECT_TRUE(SameImage(target, naive));
}

struct ThrowingLight : CellLight {
  // PIXEL_OP<int> is a virtual base, so this most derived class initialises it and CellLight's own
  // initialiser for it is skipped; the two rectangles have to agree.
  ThrowingLight() : PIXEL_OP<int>(CRect(0, 0, 10, 10)), CellLight(CRect(0, 0, 10, 10), 0x00FFFFFF) {}
  bool Map(int, int, DWORD&) const override { throw std::runtime_error("map"); }
};

TEST(LightingPainter, RefusalsClipsAndExceptions) {
  KaLightBulb bulb(CPoint(20, 20), 20, 100, 0x00FFFFFF);
  KaSurface empty;
  KaLightingPainter painter;
  EXPECT_FALSE(painter.Paint(bulb, empty));
  EXPECT_EQ(painter.LastPaint().Failure, KaPaintStats::EMPTY_SURFACE);
  EXPECT_FALSE(painter.Paint(bulb, HDC(nullptr)));
  EXPECT_EQ(painter.LastPaint().Failure, KaPaintStats::NO_SURFACE);

  KaSurface byRect, byDc, naive;
  ASSERT_TRUE(Make(byRect, 40, 40, KaSurface::RGB_565, 1));
  ASSERT_TRUE(Make(byDc, 40, 40, KaSurface::RGB_565, 1));
  ASSERT_TRUE(Make(naive, 40, 40, KaSurface::RGB_565, 1));
  const CRect clip(5, 10, 30, 22);
  ASSERT_TRUE(painter.Paint(bulb, byRect, clip));
  EXPECT_EQ(painter.LastPaint().Pixels(), 25 * 12);
  HDC dc = CreateSurfaceDC(&byDc);
  SetClipRect(dc, &clip);
  ASSERT_TRUE(painter.Paint(bulb, dc));
  DeleteDC(dc);
  EXPECT_TRUE(SameImage(byRect, byDc));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (!clip.PtInRect(CPoint(x, y))) continue;
      const DWORD color = naive.ToColor(naive.GetValue(x, y));
      DWORD lit = color;
      if (bulb.Map(x, y, lit) && lit != color) naive.SetValue(x, y, naive.FromColor(lit));
    }
  }
  EXPECT_TRUE(SameImage(byRect, naive));

  ThrowingLight thrower;
  thrower.SetCell(3, 3, -1);
  for (KaLightingPainter::PATH path : {KaLightingPainter::FAST, KaLightingPainter::PER_PIXEL}) {
    painter.Path = path;
    // The fast path reads the cells and never calls Map; the reference does.
    EXPECT_EQ(painter.Paint(thrower, byRect), path == KaLightingPainter::FAST);
    EXPECT_EQ(painter.LastPaint().Failure,
              path == KaLightingPainter::FAST ? KaPaintStats::NONE : KaPaintStats::EFFECT_THREW);
  }
  EXPECT_EQ(thrower.begins, 2);
  EXPECT_EQ(thrower.ends, 2);
}

// The inline conversions of the painters are the surface's own.
TEST(PixelCodecs, MatchTheSurfaceConversions) {
  // One pixel each is enough, as only the conversions of these surfaces are used.
  KaSurface s565, s555, s24, s32;
  ASSERT_TRUE(s565.Allocate(1, 1, KaSurface::RGB_565));
  ASSERT_TRUE(s555.Allocate(1, 1, KaSurface::RGB_555));
  ASSERT_TRUE(s24.Allocate(1, 1, KaSurface::RGB_24));
  ASSERT_TRUE(s32.Allocate(1, 1, KaSurface::RGB_32));
  const kafx::detail::Rgb565Codec c565;
  const kafx::detail::Rgb555Codec c555;
  const kafx::detail::Rgb24Codec c24;
  const kafx::detail::Rgb32Codec c32;
  for (DWORD v = 0; v < 0x10000; ++v) {
    ASSERT_EQ(c565.ToColor(v), s565.ToColor(v)) << std::hex << v;
    ASSERT_EQ(c555.ToColor(v), s555.ToColor(v)) << std::hex << v;
  }
  // The step of 97 is odd, so the low byte still runs through all 256 values while the loop stays
  // near 173,000 colours.
  for (DWORD c = 0; c < 0x01000000; c += 97) {
    // Bits 17 to 23 of c land in bits 24 to 30; for example c = 0x020000 gives 0x01020000.
    const DWORD color = c | (c << 7 & 0xFF000000u);  // some high bits, which are ignored
    ASSERT_EQ(c565.FromColor(color), s565.FromColor(color)) << std::hex << color;
    ASSERT_EQ(c555.FromColor(color), s555.FromColor(color)) << std::hex << color;
    ASSERT_EQ(c24.FromColor(color), s24.FromColor(color)) << std::hex << color;
    ASSERT_EQ(c32.FromColor(color), s32.FromColor(color)) << std::hex << color;
    ASSERT_EQ(c32.ToColor(color), s32.ToColor(color)) << std::hex << color;
    // Takes c without the high bits, as a 24-bit pixel has no fourth byte to hold them.
    ASSERT_EQ(c24.ToColor(c), s24.ToColor(c)) << std::hex << c;
  }
}

}  // namespace
