#include "kafx/paint/transform_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kafx/framework/op_list.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/identity.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"
#include "paint/surfaces.h"
#include "paint/threaded.h"
#include "support/fake_clock.h"

namespace {

using paint_test::CopyPixels;
using paint_test::Make;
using paint_test::SameImage;

constexpr int kTargetWidth = 97;
constexpr int kTargetHeight = 83;

// The effects of one scene, kept alive together; root is what is painted.
struct Scene {
  std::vector<std::unique_ptr<KaTransform>> effects;
  KaTransform* root = nullptr;

  template <class T, class... Args>
  T* Add(Args&&... args) {
    effects.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T*>(effects.back().get());
  }
  KaTransformList* List(std::initializer_list<KaTransform*> members) {
    KaTransformList* list = Add<KaTransformList>();
    for (KaTransform* m : members) list->Add(m);
    return list;
  }
};

CRect At(CPoint at, int l, int t, int r, int b) { return CRect(at.x + l, at.y + t, at.x + r, at.y + b); }

struct SceneCase {
  const char* name;
  // Whether the fast path must read spans or cells (a buffered transform, or
  // a list of them that does not keep a table of its composition on its
  // first paint).
  bool spans;
  std::function<void(Scene&, CPoint)> build;
};

KaRotation* CenteredRotation(Scene& s, const CRect& r, int angle) {
  KaRotation* rotation = s.Add<KaRotation>(r, angle);
  rotation->CenterAxis();
  return rotation;
}

std::vector<SceneCase> MakeScenes() {
  using Axis = KaRightAngleBend::ROTATION_AXIS;
  std::vector<SceneCase> cases = {
      {"identity", false, [](Scene& s, CPoint a) { s.root = s.Add<KaIdentity>(At(a, 3, 4, 40, 33)); }},
      {"rotation 30", false, [](Scene& s, CPoint a) { s.root = CenteredRotation(s, At(a, 5, 2, 46, 35), 30); }},
      {"rotation 200 about the corner", false,
       [](Scene& s, CPoint a) { s.root = s.Add<KaRotation>(At(a, 0, 0, 20, 50), 200); }},
      {"z-rotation 60 odd width", true, [](Scene& s, CPoint a) { s.root = s.Add<KaZRotation>(At(a, 1, 1, 46, 31), 60); }},
      {"z-rotation 150", true, [](Scene& s, CPoint a) { s.root = s.Add<KaZRotation>(At(a, 0, 5, 70, 40), 150); }},
      {"z-rotation edge-on", true, [](Scene& s, CPoint a) { s.root = s.Add<KaZRotation>(At(a, 0, 0, 30, 30), 90); }},
      {"bubble 0.5", true, [](Scene& s, CPoint a) { s.root = s.Add<KaBubble>(At(a, 2, 3, 42, 43), 0.5f); }},
      {"bubble 1.8 odd", true, [](Scene& s, CPoint a) { s.root = s.Add<KaBubble>(At(a, 0, 0, 33, 33), 1.8f); }},
      {"bubble low", true, [](Scene& s, CPoint a) { s.root = s.Add<KaBubble>(At(a, 0, 0, 40, 25), 0.3f); }},
      {"water", true,
       [](Scene& s, CPoint a) {
         FakeClock clock;
         KaWater* water = s.Add<KaWater>(At(a, 4, 0, 69, 77), 10);
         clock.Advance(10);
         water->ShiftPhase();
         clock.Advance(10);
         water->ShiftPhase();
         s.root = water;
       }},
      {"droplet", true, [](Scene& s, CPoint a) { s.root = s.Add<KaDroplet>(At(a, 0, 0, 65, 50)); }},
      {"droplet moved, phase 4", true,
       [](Scene& s, CPoint a) {
         KaDroplet* droplet = s.Add<KaDroplet>(At(a, 0, 0, 61, 47));
         for (int i = 0; i < 4; ++i) droplet->IncrementPhase();
         droplet->MoveBy(7, -3, false);
         s.root = droplet;
       }},
      {"bend copy smaller than its buffer", true,
       [](Scene& s, CPoint a) {
         auto* source = s.Add<KaRightAngleBendX>(CRect(0, 0, 40, 40), KaRightAngleBend::BOTTOM_RIGHT);
         s.root = s.Add<KaRightAngleBendX>(At(a, 10, 10, 30, 35), *source);
       }},
      {"bend copy larger than its buffer", true,
       [](Scene& s, CPoint a) {
         auto* source = s.Add<KaRightAngleBendY>(CRect(0, 0, 40, 30), KaRightAngleBend::TOP_RIGHT);
         s.root = s.Add<KaRightAngleBendY>(At(a, 5, 5, 70, 60), *source);
       }},
      {"disjoint list", true,
       [](Scene& s, CPoint a) {
         s.root = s.List({s.Add<KaBubble>(At(a, 0, 0, 30, 30), 0.6f), s.Add<KaZRotation>(At(a, 30, 0, 65, 37), 45),
                          s.Add<KaIdentity>(At(a, 0, 40, 20, 60)), CenteredRotation(s, At(a, 40, 40, 90, 80), 15),
                          s.Add<KaDroplet>(At(a, 0, 60, 39, 81))});
       }},
      {"overlapping list", true,
       [](Scene& s, CPoint a) {
         s.root = s.List({s.Add<KaBubble>(At(a, 0, 0, 50, 50), 0.6f),
                          s.Add<KaRightAngleBendX>(At(a, 30, 20, 80, 70), KaRightAngleBend::TOP_LEFT),
                          s.Add<KaZRotation>(At(a, 10, 40, 60, 75), 30)});
       }},
      {"nested disjoint lists", true,
       [](Scene& s, CPoint a) {
         KaTransformList* inner = s.List({s.Add<KaRightAngleBendX>(At(a, 0, 0, 25, 25), KaRightAngleBend::BOTTOM_LEFT),
                                          s.Add<KaBubble>(At(a, 50, 0, 80, 30), 0.4f)});
         s.root = s.List({inner, s.Add<KaZRotation>(At(a, 25, 0, 50, 40), 120),
                          s.Add<KaDroplet>(At(a, 0, 40, 60, 80))});
       }},
      // The z-rotation stands apart from the overlapping pair: read from its spans.
      {"nested list over overlapping members", true,
       [](Scene& s, CPoint a) {
         KaTransformList* inner = s.List({s.Add<KaBubble>(At(a, 0, 0, 40, 40), 0.5f),
                                          s.Add<KaRightAngleBendY>(At(a, 20, 20, 60, 60), KaRightAngleBend::TOP_LEFT)});
         s.root = s.List({inner, s.Add<KaZRotation>(At(a, 60, 0, 90, 80), 20)});
       }},
      // A copy smaller than its buffer names sources beyond its own Area, inside
      // the next member, which the list's Map then applies as well.
      {"list composing a copy's sources further", true,
       [](Scene& s, CPoint a) {
         auto* source = s.Add<KaRightAngleBendX>(CRect(0, 0, 40, 40), KaRightAngleBend::TOP_LEFT);
         s.root = s.List({s.Add<KaRightAngleBendX>(At(a, 0, 0, 20, 20), *source),
                          s.Add<KaBubble>(At(a, 20, 0, 60, 40), 0.5f)});
       }},
      // Where the z-rotation has no source, a later nested list whose bounding
      // rectangle holds the pixel answers with the pixel itself.
      {"list answering past a cell without a source", true,
       [](Scene& s, CPoint a) {
         KaTransformList* nested = s.List({s.Add<KaIdentity>(At(a, 0, 0, 10, 30)), s.Add<KaIdentity>(At(a, 50, 0, 60, 30))});
         s.root = s.List({s.Add<KaZRotation>(At(a, 10, 0, 50, 30), 70), nested});
       }},
  };
  const Axis axes[] = {KaRightAngleBend::TOP_LEFT, KaRightAngleBend::BOTTOM_LEFT, KaRightAngleBend::TOP_RIGHT,
                       KaRightAngleBend::BOTTOM_RIGHT};
  static const char* const kBendNames[] = {"bend X top-left", "bend X bottom-left", "bend X top-right",
                                           "bend X bottom-right", "bend Y top-left", "bend Y bottom-left",
                                           "bend Y top-right", "bend Y bottom-right"};
  for (int k = 0; k < 8; ++k) {
    const Axis axis = axes[k % 4];
    const bool x = k < 4;
    cases.push_back({kBendNames[k], true, [axis, x](Scene& s, CPoint a) {
                       const CRect r = At(a, 3, 2, 40, 33);
                       if (x) {
                         s.root = s.Add<KaRightAngleBendX>(r, axis);
                       } else {
                         s.root = s.Add<KaRightAngleBendY>(r, axis);
                       }
                     }});
  }
  return cases;
}

const std::vector<SceneCase>& Scenes() {
  static const std::vector<SceneCase> scenes = MakeScenes();
  return scenes;
}

// The definition, pixel by pixel over the whole target: a pixel of Covered
// shows the source's pixel at Map's answer, every other pixel keeps its own.
void NaivePaint(KaTransform& t, const KaSurface& source, KaSurface& target, const CRect& clip) {
  if (t.AreaChanged) t.UpdateRegions();
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) {
      if (!clip.PtInRect(CPoint(x, y)) || !t.Covered.Contains(CPoint(x, y))) continue;
      CPoint s;
      if (t.Map(x, y, s) && source.Contains(s.x, s.y)) target.SetValue(x, y, source.GetValue(s.x, s.y));
    }
  }
}

std::int64_t CoveredPixelsOnTarget(const KaTransform& t, const KaSurface& target) {
  std::int64_t n = 0;
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) n += t.Covered.Contains(CPoint(x, y));
  }
  return n;
}

struct Param {
  int scene;
  KaSurface::FORMAT format;
  CPoint at;
};

void PrintTo(const Param& p, std::ostream* os) {
  *os << Scenes()[std::size_t(p.scene)].name << ", format " << p.format << ", at (" << p.at.x << ", " << p.at.y << ")";
}

std::string ParamName(const testing::TestParamInfo<Param>& info) {
  std::string name = Scenes()[std::size_t(info.param.scene)].name;
  name += info.param.format == KaSurface::RGB_32 ? " 32" : info.param.format == KaSurface::RGB_565 ? " 565" : " other";
  name += " at " + std::to_string(info.param.at.x) + "," + std::to_string(info.param.at.y);
  std::string clean;
  for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : (c == '-' ? 'm' : '_');
  return clean + "_" + std::to_string(info.index);
}

class FastEqualsPerPixel : public testing::TestWithParam<Param> {};

// The fast path, the per-pixel path and the definition paint the same image;
// both paths paint every covered pixel of the target once, and the fast path
// really reads the cells where there are cells to read.
TEST_P(FastEqualsPerPixel, OnEveryTransform) {
  const Param& p = GetParam();
  const SceneCase& sc = Scenes()[std::size_t(p.scene)];
  SCOPED_TRACE(sc.name);
  Scene scene;
  sc.build(scene, p.at);

  KaSurface source, fast, perPixel, naive;
  ASSERT_TRUE(Make(source, kTargetWidth + 6, kTargetHeight - 4, p.format, 1));
  ASSERT_TRUE(Make(fast, kTargetWidth, kTargetHeight, p.format, 2));
  ASSERT_TRUE(Make(perPixel, kTargetWidth, kTargetHeight, p.format, 2));
  ASSERT_TRUE(Make(naive, kTargetWidth, kTargetHeight, p.format, 2));

  KaTransformPainter fastPainter;
  KaTransformPainter slowPainter(KaTransformPainter::PER_PIXEL);
  paint_test::ThreadedTwins<KaTransformPainter> fastTwins, slowTwins;
  fastTwins.Before(fast);
  slowTwins.Before(perPixel);
  ASSERT_TRUE(fastPainter.Paint(*scene.root, source, fast));
  ASSERT_TRUE(slowPainter.Paint(*scene.root, source, perPixel));
  // Both paths shared among threads paint as they do alone.
  auto threaded = [&](KaTransformPainter& p, KaSurface& target) { return p.Paint(*scene.root, source, target); };
  EXPECT_TRUE(fastTwins.Check(fastPainter, true, fast, threaded));
  EXPECT_TRUE(slowTwins.Check(slowPainter, true, perPixel, threaded));
  NaivePaint(*scene.root, source, naive, CRect(0, 0, kTargetWidth, kTargetHeight));

  EXPECT_TRUE(SameImage(fast, perPixel));
  EXPECT_TRUE(SameImage(perPixel, naive));
  const std::int64_t covered = CoveredPixelsOnTarget(*scene.root, fast);
  EXPECT_EQ(fastPainter.LastPaint().Pixels(), covered);
  EXPECT_EQ(slowPainter.LastPaint().Pixels(), covered);
  EXPECT_EQ(slowPainter.LastPaint().Spanned, 0);
  // Placed inside the target, every scene with a buffer is painted from its
  // cells (read as spans, or copied as rows where their shape allows).
  if (sc.spans && p.at == CPoint(0, 0)) {
    EXPECT_GT(fastPainter.LastPaint().Spanned + fastPainter.LastPaint().Copied, 0);
  }
  if (!sc.spans) {
    EXPECT_EQ(fastPainter.LastPaint().Spanned, 0);
  }
}

std::vector<Param> AllParams() {
  std::vector<Param> params;
  const int count = int(Scenes().size());
  // Inside the target, partly off its top-left corner (negative coordinates),
  // partly off its bottom-right corner.
  const CPoint offsets[] = {{0, 0}, {-17, -11}, {kTargetWidth - 23, kTargetHeight - 19}};
  for (int s = 0; s < count; ++s) {
    for (KaSurface::FORMAT f : {KaSurface::RGB_32, KaSurface::RGB_565}) {
      for (CPoint at : offsets) params.push_back({s, f, at});
    }
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(Scenes, FastEqualsPerPixel, testing::ValuesIn(AllParams()), ParamName);

// Raw values are copied whatever the format: the one-, three- and four-byte
// formats take the same path as the two tested above.
TEST(TransformPainter, EveryFormat) {
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8, KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS,
                                       KaSurface::RGB_24, KaSurface::RGB_32_NO_MASKS};
  const std::vector<SceneCase>& scenes = Scenes();
  for (KaSurface::FORMAT format : formats) {
    for (const char* wanted : {"disjoint list", "overlapping list", "bubble 1.8 odd"}) {
      for (const SceneCase& sc : scenes) {
        if (std::string(sc.name) != wanted) continue;
        SCOPED_TRACE(testing::Message() << sc.name << " format " << format);
        Scene scene;
        sc.build(scene, CPoint(-3, 5));
        KaSurface source, fast, naive;
        ASSERT_TRUE(Make(source, 80, 90, format, 7));
        ASSERT_TRUE(Make(fast, 61, 70, format, 8));
        ASSERT_TRUE(Make(naive, 61, 70, format, 8));
        KaTransformPainter painter;
        ASSERT_TRUE(painter.Paint(*scene.root, source, fast));
        NaivePaint(*scene.root, source, naive, CRect(0, 0, 61, 70));
        EXPECT_TRUE(SameImage(fast, naive));
      }
    }
  }
}

// Widths around the strip width, at odd positions: every column of every
// strip lands where it belongs.
TEST(TransformPainter, StripEdges) {
  for (int width : {1, 2, 31, 32, 33, 63, 64, 65, 97}) {
    for (int left : {-40, -1, 0, 5}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " left " << left);
      KaRightAngleBendY bend(CRect(left, 3, left + width, 40), KaRightAngleBend::BOTTOM_LEFT);
      KaSurface source, fast, naive;
      ASSERT_TRUE(Make(source, 100, 50, KaSurface::RGB_32, 3));
      ASSERT_TRUE(Make(fast, 90, 45, KaSurface::RGB_32, 4));
      ASSERT_TRUE(Make(naive, 90, 45, KaSurface::RGB_32, 4));
      KaTransformPainter painter;
      ASSERT_TRUE(painter.Paint(bend, source, fast));
      NaivePaint(bend, source, naive, CRect(0, 0, 90, 45));
      EXPECT_TRUE(SameImage(fast, naive));
    }
  }
}

// A list that counts its Map calls per pixel: overlapping members must not
// make the painter ask a pixel twice.
struct CountingList : KaTransformList {
  mutable std::vector<int> calls = std::vector<int>(std::size_t(kTargetWidth) * kTargetHeight, 0);
  mutable int outside = 0;
  bool Map(int x, int y, CPoint& source) const override {
    if (x >= 0 && y >= 0 && x < kTargetWidth && y < kTargetHeight) {
      ++calls[std::size_t(y) * kTargetWidth + std::size_t(x)];
    } else {
      ++outside;
    }
    return KaTransformList::Map(x, y, source);
  }
  // It answers Map otherwise than a list (it counts), so it says so: the
  // painter then asks its Map for every pixel instead of its members.
  void Offer(KaTransformOffer& offer) const override { offer.Kind = KaTransformOffer::SPANS; }
};

TEST(TransformPainter, OverlappingMembersArePaintedOnce) {
  KaBubble a(CRect(-10, -10, 50, 50), 0.5f);
  KaIdentity b(CRect(20, 20, 70, 60));
  KaZRotation c(CRect(10, 30, 90, 100), 40);
  KaIdentity d(CRect(25, 25, 45, 45));  // inside both a and b
  CountingList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  list.Add(&d);
  KaSurface source, target;
  ASSERT_TRUE(Make(source, kTargetWidth, kTargetHeight, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(target, kTargetWidth, kTargetHeight, KaSurface::RGB_32, 2));
  for (KaTransformPainter::PATH path : {KaTransformPainter::FAST, KaTransformPainter::PER_PIXEL}) {
    std::fill(list.calls.begin(), list.calls.end(), 0);
    KaTransformPainter painter(path);
    ASSERT_TRUE(painter.Paint(list, source, target));
    EXPECT_EQ(list.outside, 0);
    for (int y = 0; y < kTargetHeight; ++y) {
      for (int x = 0; x < kTargetWidth; ++x) {
        const int expected = list.Covered.Contains(CPoint(x, y)) ? 1 : 0;
        ASSERT_EQ(list.calls[std::size_t(y) * kTargetWidth + std::size_t(x)], expected)
            << "pixel " << x << "," << y << " path " << path;
      }
    }
  }
}

// Stale regions are brought up to date before painting: the moved effect is
// painted where it is now, and its regions are current afterwards.
TEST(TransformPainter, StaleRegionsAreUpdated) {
  KaBubble bubble(CRect(0, 0, 30, 30), 0.5f);
  KaZRotation turn(CRect(40, 0, 70, 30), 50);
  KaTransformList list;
  list.Add(&bubble);
  list.Add(&turn);
  KaSurface source, painted, naive;
  ASSERT_TRUE(Make(source, 90, 80, KaSurface::RGB_565, 1));
  ASSERT_TRUE(Make(painted, 90, 80, KaSurface::RGB_565, 2));
  ASSERT_TRUE(Make(naive, 90, 80, KaSurface::RGB_565, 2));
  KaTransformPainter painter;
  ASSERT_TRUE(painter.Paint(list, source, painted));  // the list's regions start stale
  EXPECT_FALSE(list.AreaChanged);
  EXPECT_TRUE(list.Disjoint);

  bubble.MoveBy(5, 40, false);
  turn.MoveBy(-3, 45, false);
  ASSERT_TRUE(list.AreaChanged);
  KaSurface before;
  ASSERT_TRUE(before.Allocate(90, 80, KaSurface::RGB_565));
  CopyPixels(painted, before);
  ASSERT_TRUE(painter.Paint(list, source, painted));
  EXPECT_FALSE(list.AreaChanged);
  EXPECT_EQ(list.Area, KaRect(5, 40, 67, 75));
  EXPECT_EQ(painter.LastPaint().Pixels(), 30 * 30 + 30 * 30);
  // The regions are current again: cells are read (the moved bubble from the
  // table its first paint noted).
  EXPECT_GT(painter.LastPaint().Spanned + painter.LastPaint().Tabled, 30 * 30);
  CopyPixels(before, naive);
  NaivePaint(list, source, naive, CRect(0, 0, 90, 80));
  EXPECT_TRUE(SameImage(painted, naive));

  // A single transform moved on its own.
  KaRightAngleBendX bend(CRect(0, 0, 20, 20), KaRightAngleBend::TOP_RIGHT);
  bend.MoveBy(50, 50, false);
  ASSERT_TRUE(painter.Paint(bend, source, painted));
  EXPECT_FALSE(bend.AreaChanged);
  ASSERT_EQ(bend.Covered.GetCount(), 1);
  EXPECT_EQ(bend.Covered.GetHead(), KaRect(50, 50, 70, 70));
  EXPECT_EQ(painter.LastPaint().Pixels(), 400);
}

// A transform that counts its paint brackets, and can throw from Map.
struct Probe : KaIdentity {
  explicit Probe(const CRect& r) : PIXEL_OP<CPoint>(r) {}
  int begins = 0, ends = 0;
  bool throws = false;
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
  bool Map(int x, int y, CPoint& s) const override {
    if (throws) throw std::runtime_error("map");
    return KaIdentity::Map(x, y, s);
  }
};

TEST(TransformPainter, RefusesWhatCannotWork) {
  Probe probe(CRect(0, 0, 10, 10));
  KaSurface a, b, c, empty;
  ASSERT_TRUE(Make(a, 20, 20, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(b, 20, 20, KaSurface::RGB_565, 2));
  ASSERT_TRUE(c.Wrap(a.Bits(), 20, 20, a.Pitch(), KaSurface::RGB_32));
  KaTransformPainter painter;
  struct Case {
    const KaSurface* source;
    KaSurface* target;
    KaPaintStats::FAILURE why;
  };
  const Case cases[] = {
      {&a, &b, KaPaintStats::FORMATS_DIFFER},
      {&a, &a, KaPaintStats::SAME_SURFACE},  // onto itself
      {&a, &c, KaPaintStats::SAME_SURFACE},  // the same pixels
      {&empty, &a, KaPaintStats::EMPTY_SURFACE},
      {&a, &empty, KaPaintStats::EMPTY_SURFACE},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(painter.Paint(probe, *c.source, *c.target));
    EXPECT_EQ(painter.LastPaint().Failure, c.why) << painter.LastPaint().FailureText();
    EXPECT_STRNE(painter.LastPaint().FailureText(), "");
  }
  EXPECT_FALSE(painter.Paint(probe, HDC(nullptr), HDC(nullptr)));
  EXPECT_EQ(painter.LastPaint().Failure, KaPaintStats::NO_SURFACE);
  EXPECT_EQ(probe.begins, 0);
  EXPECT_EQ(probe.ends, 0);
  EXPECT_EQ(painter.LastPaint().Pixels(), 0);
  // A paint that works says nothing failed, after one that did.
  KaSurface d;
  ASSERT_TRUE(Make(d, 20, 20, KaSurface::RGB_32, 3));
  EXPECT_TRUE(painter.Paint(probe, a, d));
  EXPECT_EQ(painter.LastPaint().Failure, KaPaintStats::NONE);
  EXPECT_STREQ(painter.LastPaint().FailureText(), "");
}

TEST(TransformPainter, BracketsEveryPaintAndSurvivesAThrowingMap) {
  Probe probe(CRect(2, 2, 12, 12));
  KaSurface source, target;
  ASSERT_TRUE(Make(source, 20, 20, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(target, 20, 20, KaSurface::RGB_32, 2));
  KaTransformPainter painter;
  ASSERT_TRUE(painter.Paint(probe, source, target));
  EXPECT_EQ(probe.begins, 1);
  EXPECT_EQ(probe.ends, 1);
  // Clipped away entirely: the protocol still runs.
  ASSERT_TRUE(painter.Paint(probe, source, target, CRect(15, 15, 20, 20)));
  EXPECT_EQ(painter.LastPaint().Pixels(), 0);
  EXPECT_EQ(probe.ends, 2);
  probe.throws = true;
  EXPECT_FALSE(painter.Paint(probe, source, target));
  EXPECT_EQ(painter.LastPaint().Failure, KaPaintStats::EFFECT_THREW);
  EXPECT_EQ(probe.begins, 3);
  EXPECT_EQ(probe.ends, 3);
}

// Clipping by a rectangle, by a set of overlapping rectangles, and by a
// device context's clipping rectangle all paint exactly the clipped pixels.
TEST(TransformPainter, Clips) {
  KaBubble bubble(CRect(-5, 3, 45, 53), 0.4f);
  KaSurface source;
  ASSERT_TRUE(Make(source, 60, 60, KaSurface::RGB_565, 1));
  const CRect clip(10, 0, 30, 40);

  KaSurface byRect, naive;
  ASSERT_TRUE(Make(byRect, 50, 50, KaSurface::RGB_565, 2));
  ASSERT_TRUE(Make(naive, 50, 50, KaSurface::RGB_565, 2));
  KaTransformPainter painter;
  ASSERT_TRUE(painter.Paint(bubble, source, byRect, clip));
  NaivePaint(bubble, source, naive, clip);
  EXPECT_TRUE(SameImage(byRect, naive));
  EXPECT_EQ(painter.LastPaint().Pixels(), 20 * 37);

  KaRectSet clips;
  clips.Add(CRect(10, 0, 30, 20));
  clips.Add(CRect(20, 10, 30, 40));
  clips.Add(CRect(10, 10, 25, 40));
  KaSurface bySet;
  ASSERT_TRUE(Make(bySet, 50, 50, KaSurface::RGB_565, 2));
  ASSERT_TRUE(painter.Paint(bubble, source, bySet, clips));
  EXPECT_TRUE(SameImage(bySet, naive));
  EXPECT_EQ(painter.LastPaint().Pixels(), 20 * 37);

  KaSurface byDc;
  ASSERT_TRUE(Make(byDc, 50, 50, KaSurface::RGB_565, 2));
  HDC from = CreateSurfaceDC(&source);
  HDC to = CreateSurfaceDC(&byDc);
  ASSERT_TRUE(SetClipRect(to, &clip));
  const CRect elsewhere(0, 0, 5, 5);
  ASSERT_TRUE(SetClipRect(from, &elsewhere));  // does not limit reading
  EXPECT_TRUE(painter.Paint(bubble, from, to));
  EXPECT_TRUE(SameImage(byDc, naive));
  DeleteDC(from);
  DeleteDC(to);
}

// A pixel whose source lies outside the source surface keeps the target's
// pixel on both paths, also when the source surface is smaller than the target.
TEST(TransformPainter, SourcesOffTheSourceSurfaceKeepTheTarget) {
  KaIdentity identity(CRect(0, 0, 40, 40));
  KaBubble bubble(CRect(0, 0, 40, 40), 0.5f);
  KaSurface source, target;
  ASSERT_TRUE(Make(source, 15, 25, KaSurface::RGB_32, 1));
  for (KaTransform* t : {static_cast<KaTransform*>(&identity), static_cast<KaTransform*>(&bubble)}) {
    for (KaTransformPainter::PATH path : {KaTransformPainter::FAST, KaTransformPainter::PER_PIXEL}) {
      ASSERT_TRUE(Make(target, 40, 40, KaSurface::RGB_32, 2));
      KaSurface untouched;
      ASSERT_TRUE(Make(untouched, 40, 40, KaSurface::RGB_32, 2));
      KaTransformPainter painter(path);
      ASSERT_TRUE(painter.Paint(*t, source, target));
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          CPoint s;
          const bool mapped = t->Map(x, y, s) && source.Contains(s.x, s.y);
          const DWORD expected = mapped ? source.GetValue(s.x, s.y) : untouched.GetValue(x, y);
          ASSERT_EQ(target.GetValue(x, y), expected) << x << "," << y << " path " << path;
        }
      }
    }
  }
}

}  // namespace
