// The painters' routes in real scenes: effects that move, sit in lists (one
// member, disjoint, overlapping, nested, many), are subclasses, or outnumber
// the kept tables. Whatever happens between paints, a painter kept across
// them paints what the per-pixel reference paints, on every format and
// clip; and the stats say the fast routes were taken where they should be.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"
#include "paint/surfaces.h"
#include "paint/threaded.h"

namespace {

using paint_test::CopyPixels;
using paint_test::Make;
using paint_test::SameImage;

// The boxes and expected counts in these tests are fitted to this target. Exact figures such as 60
// * 60 or 80 * 50 need the effect's whole box inside it, and the last bubble of the still list
// ends at row 117, three short of the height. A smaller target would start to clip them.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

const KaSurface::FORMAT kFormats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                      KaSurface::RGB_24, KaSurface::RGB_32};

// The clips every scene is painted through: the whole target, a rectangle,
// and a set of rectangles.
struct Clip {
  const char* name;
  std::vector<CRect> rects;
};
// Built once and kept for the whole run, because a scene stores a reference to its Clip and not a
// copy; a scene given a temporary Clip would be left with a dangling reference. The number of
// rects also picks the Paint overload: none for the whole target, one for a rectangle, more for a
// set.
const std::vector<Clip>& Clips() {
  // The rectangle leaves an uneven border on the 160 by 120 target: 13 columns left, 29 right, 7
  // rows above, 19 below. The set's two rectangles do not touch, so a row from 30 to 89 has two
  // separate stretches with columns 40 to 69 left out between them.
  static const std::vector<Clip> clips = {
      {"whole", {}}, {"rectangle", {CRect(13, 7, 131, 101)}}, {"set", {CRect(0, 0, 40, 120), CRect(70, 30, 160, 90)}}};
  return clips;
}

// For the whole-target clip this returns an empty set, which is not painted with: PaintWith tests
// for empty rects before it reaches the set overload.
KaRectSet ClipSet(const Clip& clip) {
  KaRectSet set;
  for (const CRect& r : clip.rects) set.Add(r);
  return set;
}

// A fast painter kept across paints against a fresh per-pixel painter, both
// from one source onto targets that start equal.
class TransformScene {
 public:
  TransformScene(KaSurface::FORMAT format, const Clip& clip) : clip_(clip), set_(ClipSet(clip)) {
    // The source is 170 by 125, a little larger than the target, so a box can hang over the
    // target's edge and still lie over source pixels. Both targets are made with the same last
    // argument, 22, so that they start equal.
    Make(source_, kWidth + 10, kHeight + 5, format, 21);
    Make(fast_, kWidth, kHeight, format, 22);
    Make(reference_, kWidth, kHeight, format, 22);
  }

  // The targets are not reset between calls: each paint lands on the result of the one before. The
  // image comparison at the end therefore also establishes that the next call starts from equal
  // targets, and after a failed call later results mean little.
  testing::AssertionResult Paint(KaTransform& t) {
    KaTransformPainter perPixel(KaTransformPainter::PER_PIXEL);
    // Has to come before the kept painter runs, while fast_ still holds the pixels this paint
    // starts from; Check is given the painted fast_ afterwards.
    twins_.Before(fast_);
    if (!PaintWith(painter, t, fast_) || !PaintWith(perPixel, t, reference_)) {
      return testing::AssertionFailure() << "paint refused";
    }
    const testing::AssertionResult threaded = twins_.Check(
        painter, true, fast_, [&](KaTransformPainter& p, KaSurface& target) { return PaintWith(p, t, target); });
    if (!threaded) return threaded;
    // Compared apart from the image, since a pixel skipped or visited twice can leave the same
    // colour behind and pass unnoticed there.
    if (painter.LastPaint().Pixels() != perPixel.LastPaint().Pixels()) {
      return testing::AssertionFailure() << painter.LastPaint().Pixels() << " pixels visited against "
                                         << perPixel.LastPaint().Pixels();
    }
    return SameImage(reference_, fast_);
  }

  // Public so that tests can read its stats and set its budget. It lives as long as the scene,
  // which is what lets tables made in one paint serve a later one; LastPaint covers the latest
  // paint only.
  KaTransformPainter painter;

  // The twins get the same budget as the painter, so that they are compared under the same limit.
  // Setting it on painter directly would leave them on their old one.
  void SetKeptBudget(std::size_t bytes) {
    painter.SetKeptBudget(bytes);
    twins_.SetKeptBudget(bytes);
  }

 private:
  paint_test::ThreadedTwins<KaTransformPainter> twins_;

  // Takes the painter and target as arguments so that the kept painter, the reference and the
  // twins all go through the same overload for a given clip.
  bool PaintWith(KaTransformPainter& p, KaTransform& t, KaSurface& target) {
    if (clip_.rects.empty()) return p.Paint(t, source_, target);
    if (clip_.rects.size() == 1) return p.Paint(t, source_, target, clip_.rects[0]);
    return p.Paint(t, source_, target, set_);
  }

  const Clip& clip_;
  KaRectSet set_;
  KaSurface source_, fast_, reference_;
};

struct Step {
  const char* what;
  // Runs once, before the three paints that follow it, and long after the build function has
  // returned. Whatever it needs from build's locals must be captured by value; a reference to one
  // of them would dangle.
  std::function<void()> change;
};

// The steps of a moving crowd: every member moved in each step (each its
// own way), one member removed, then one destroyed, then `more`, then all
// standing still. members is shared by the steps (a destroyed member's entry
// becomes null); keep owns them.
template <class Member, class List, class Owned>
std::vector<Step> MovingCrowdSteps(List* list, std::shared_ptr<std::vector<Member*>> members,
                                   std::vector<std::unique_ptr<Owned>>& keep, std::vector<Step> more = {}) {
  auto moveAll = [members](int dx, int dy) {
    for (std::size_t i = 0; i < members->size(); ++i) {
      if ((*members)[i]) (*members)[i]->MoveBy(dx * (int(i % 3) - 1), dy, false);
    }
  };
  std::vector<Step> steps = {
      {"all moved", [moveAll] { moveAll(2, 1); }},
      {"one removed, all moved", [list, members, moveAll] {
         list->Remove((*members)[3]);
         moveAll(-1, 2);
       }},
      {"one destroyed, all moved", [&keep, members, moveAll] {
         for (auto& k : keep) {
           if (k.get() == (*members)[6]) k.reset();
         }
         (*members)[6] = nullptr;
         moveAll(1, -2);
       }}};
  for (Step& step : more) {
    auto change = step.change;
    step.change = [change, moveAll] {
      change();
      moveAll(-2, -1);
    };
    steps.push_back(step);
  }
  steps.push_back({"all still", [] {}});
  return steps;
}

// Runs every step on every format and clip, painting three times after each
// (the second paint may make a kept table, the third use it).
template <class Scene, class Effect>
void EveryFormatAndClip(const std::function<void(Scene&, std::vector<Step>&, Effect*&)>& build) {
  for (KaSurface::FORMAT format : kFormats) {
    for (const Clip& clip : Clips()) {
      SCOPED_TRACE(std::string("format ") + std::to_string(int(format)) + ", clip " + clip.name);
      // A fresh scene for each of the 15 pairs of format and clip, so that no kept table or
      // painted pixel carries over from one pair to the next.
      Scene scene(format, clip);
      std::vector<Step> steps;
      Effect* root = nullptr;
      // Called again for every scene, so each starts with new effects at their first positions
      // instead of those the previous scene's steps left behind. It must set root, which is
      // dereferenced right after.
      build(scene, steps, root);
      // A fatal assertion returns from this function only. The remaining formats and clips of the
      // case are dropped, but the calling test goes on to its next case.
      ASSERT_TRUE(scene.Paint(*root)) << "first paint";
      for (const Step& step : steps) {
        step.change();
        ASSERT_TRUE(scene.Paint(*root)) << "after " << step.what;
        ASSERT_TRUE(scene.Paint(*root)) << "again after " << step.what;
        ASSERT_TRUE(scene.Paint(*root)) << "a third time after " << step.what;
      }
    }
  }
}

using TransformBuild = std::function<void(TransformScene&, std::vector<Step>&, KaTransform*&)>;

// The most-derived class constructs the virtual base with the Area.
struct SpinningRotation : KaRotation {
  SpinningRotation(const CRect& area, int angle) : PIXEL_OP<CPoint>(area), KaRotation(area, angle) {}
  int spins = 0;
  void Spin() {
    ++spins;
    Rotate(7);
  }
};

TEST(TransformRoutes, MovedListedSubclassedAndNested) {
  // Each case keeps its effects alive in `keep`.
  std::vector<std::unique_ptr<KaTransform>> keep;
  auto bubble = [&](const CRect& r, float f) {
    keep.push_back(std::make_unique<KaBubble>(r, f));
    return static_cast<KaBubble*>(keep.back().get());
  };
  auto list = [&](std::initializer_list<KaTransform*> members) {
    keep.push_back(std::make_unique<KaTransformList>());
    auto* l = static_cast<KaTransformList*>(keep.back().get());
    for (KaTransform* m : members) l->Add(m);
    return l;
  };
  const std::vector<std::pair<const char*, TransformBuild>> cases = {
      {"a bubble moved loudly and quietly, partly off the target",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         KaBubble* b = bubble(CRect(10, 10, 70, 70), 0.6f);
         root = b;
         steps = {{"a move", [b] { b->MoveBy(9, 4, false); }},
                  {"a quiet move", [b] { b->MoveBy(-3, 7, true); }},
                  {"off the corner", [b] { b->MoveBy(80, 50, false); }},
                  {"back", [b] { b->MoveBy(-90, -70, false); }}};
       }},
      {"a subclass of the rotation, turned",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         keep.push_back(std::make_unique<SpinningRotation>(CRect(20, 15, 120, 100), 33));
         auto* r = static_cast<SpinningRotation*>(keep.back().get());
         r->CenterAxis();
         root = r;
         steps = {{"a spin", [r] { r->Spin(); }}, {"a move", [r] { r->MoveBy(-30, 5, false); }}};
       }},
      {"a one-member list of a rotation, its member moved quietly",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         keep.push_back(std::make_unique<KaRotation>(CRect(5, 5, 105, 95), 90));
         auto* r = static_cast<KaRotation*>(keep.back().get());
         r->CenterAxis();
         root = list({r});
         steps = {{"a quiet move of the member", [r] { r->MoveBy(4, 3, true); }},
                  {"a turn", [r] { r->Rotate(25); }}};
       }},
      {"a disjoint list becoming overlapping and back",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         KaBubble* a = bubble(CRect(0, 0, 50, 50), 0.5f);
         keep.push_back(std::make_unique<KaZRotation>(CRect(60, 0, 110, 60), 40));
         KaTransform* z = keep.back().get();
         keep.push_back(std::make_unique<KaRotation>(CRect(0, 60, 70, 115), 200));
         KaTransform* r = keep.back().get();
         root = list({a, z, r});
         steps = {{"overlap", [a] { a->MoveBy(30, 20, false); }},
                  {"apart", [a] { a->MoveBy(-30, -20, false); }},
                  {"the list moved", [root] { root->MoveBy(7, 3, false); }}};
       }},
      {"nested lists, the inner one's member moved through another list",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         KaBubble* a = bubble(CRect(0, 0, 40, 40), 0.7f);
         keep.push_back(std::make_unique<KaRightAngleBendX>(CRect(50, 0, 90, 40), KaRightAngleBend::TOP_LEFT));
         KaTransform* bend = keep.back().get();
         keep.push_back(std::make_unique<KaRotation>(CRect(100, 0, 150, 50), 60));
         KaTransform* r = keep.back().get();
         KaTransformList* inner = list({a, bend});
         KaTransformList* other = list({a});
         root = list({inner, r, bubble(CRect(20, 60, 90, 110), 0.4f)});
         steps = {{"the member moved by the other list", [other] { other->MoveBy(5, 30, false); }},
                  {"and back, quietly", [other] { other->MoveBy(-5, -30, true); }}};
       }},
      {"an overlapping list of a rotation, a z-rotation and bubbles",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         keep.push_back(std::make_unique<KaRotation>(CRect(10, 10, 90, 80), 35));
         auto* r = static_cast<KaRotation*>(keep.back().get());
         r->CenterAxis();
         keep.push_back(std::make_unique<KaZRotation>(CRect(50, 30, 130, 110), 50));
         auto* z = static_cast<KaZRotation*>(keep.back().get());
         KaBubble* b = bubble(CRect(70, 0, 150, 70), 0.9f);
         KaBubble* c = bubble(CRect(0, 60, 60, 120), 0.4f);
         root = list({r, z, b, c});
         steps = {{"turned", [r] { r->Rotate(20); }},
                  {"recalculated", [z] { z->ReCalculate(75); }},
                  {"a buffer replaced quietly", [b] { b->CreateBuffer(); }},
                  {"a member moved quietly", [c] { c->MoveBy(10, -5, true); }},
                  {"the list moved", [root] { root->MoveBy(-6, 4, false); }}};
       }},
      {"seventy bubbles, some overlapping",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         auto* l = list({});
         std::vector<KaBubble*> bs;
         for (int i = 0; i < 70; ++i) {
           bs.push_back(bubble(CRect((i % 10) * 15, (i / 10) * 16, (i % 10) * 15 + 12 + (i % 3) * 3,
                                     (i / 10) * 16 + 12 + (i % 4) * 2),
                               0.3f + 0.01f * float(i)));
           l->Add(bs.back());
         }
         root = l;
         steps = {{"one moved", [bs] { bs[13]->MoveBy(2, 1, false); }},
                  {"the list moved", [l] { l->MoveBy(-4, 2, false); }}};
       }},
      // An empty bubble covers nothing but still widens its list's Area:
      // the rotation's pixels inside that Area but outside what the list
      // covers are the rotation's to paint.
      {"a nested list wider than it covers, beside a rotation",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         KaTransformList* inner = list({bubble(CRect(10, 10, 50, 50), 0.6f), bubble(CRect(130, 100, 130, 100), 0.5f)});
         keep.push_back(std::make_unique<KaRotation>(CRect(45, 20, 95, 70), 30));
         auto* r = static_cast<KaRotation*>(keep.back().get());
         r->CenterAxis();
         root = list({inner, r});
         steps = {{"the rotation moved", [r] { r->MoveBy(6, 5, false); }}};
       }},
      // Every member moves in every step, and between steps members leave
      // the list, die or get another buffer: what the painter keeps per
      // member (by its place in the list) must follow.
      {"a moving crowd that loses members and changes buffers",
       [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
         auto* l = list({});
         // Shared by the steps; a destroyed member's entry is null.
         auto bs = std::make_shared<std::vector<KaBubble*>>();
         for (int i = 0; i < 12; ++i) {
           bs->push_back(
               bubble(CRect(10 + i * 9, 12 + (i % 4) * 14, 34 + i * 9, 36 + (i % 4) * 14), 0.4f + 0.03f * float(i)));
           l->Add(bs->back());
         }
         root = l;
         steps = MovingCrowdSteps(l, bs, keep, {{"a buffer made anew, all moved", [bs] { (*bs)[8]->CreateBuffer(); }}});
       }},
  };
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    EveryFormatAndClip<TransformScene, KaTransform>(build);
  }
}

// The routes the stats report, on 32 bits over the whole target.
TEST(TransformRoutes, FastRoutesAreTaken) {
  const Clip& whole = Clips()[0];
  {
    // A moved bubble keeps its table.
    TransformScene scene(KaSurface::RGB_32, whole);
    KaBubble b(CRect(10, 10, 70, 70), 0.6f);
    // Two paints come first because the table is only expected from the second sight of an effect.
    // The box then ends at (25,19,85,79), inside source and target throughout, so all 3600 pixels
    // count as Tabled.
    ASSERT_TRUE(scene.Paint(b));
    ASSERT_TRUE(scene.Paint(b));
    for (int i = 0; i < 3; ++i) {
      b.MoveBy(5, 3, false);
      ASSERT_TRUE(scene.Paint(b));
      EXPECT_EQ(scene.painter.LastPaint().Tabled, 60 * 60) << "move " << i;
    }
  }
  {
    // A subclass of the rotation and a one-member list of a rotation take
    // the rotation's rows.
    TransformScene scene(KaSurface::RGB_32, whole);
    SpinningRotation spinning(CRect(0, 0, 100, 100), 30);
    KaRotation rotation(CRect(0, 0, 100, 100), 30);
    KaTransformList one;
    one.Add(&rotation);
    // No warming up here: the row route is expected on the very first paint of each. The casts
    // give the braced list one element type, which the loop needs.
    for (KaTransform* t : {static_cast<KaTransform*>(&spinning), static_cast<KaTransform*>(&one)}) {
      ASSERT_TRUE(scene.Paint(*t));
      EXPECT_EQ(scene.painter.LastPaint().Rows, 100 * 100);
      EXPECT_EQ(scene.painter.LastPaint().Mapped, 0);
    }
  }
  {
    // Five and then fifty bubbles painted in turn: every one from its table
    // once each has been seen twice; no slot count.
    TransformScene scene(KaSurface::RGB_32, whole);
    std::vector<std::unique_ptr<KaBubble>> bubbles;
    for (int i = 0; i < 50; ++i) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(i, i % 7, i + 40, i % 7 + 40), 0.2f + 0.02f * float(i)));
    }
    // The first five bubbles enter the second pass already known to the painter, the other 45 are
    // new to it. Only the third round is checked, when each has been painted at least twice.
    for (int n : {5, 50}) {
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(scene.Paint(*bubbles[std::size_t(i)]));
          if (round == 2) {
            EXPECT_EQ(scene.painter.LastPaint().Tabled, 40 * 40) << n << " bubbles, " << i;
          }
        }
      }
    }
  }
}

// A water surface copies its shifted rows at every phase, moved or not,
// alone or in a list; where its rows may not be copied as they stand (its
// box beyond the source, a list composing further, a buffer it did not
// fill) it falls back to its cells, and paints the same either way.
TEST(TransformRoutes, WaterCopiesItsRows) {
  // The effects of each format and clip, alive in `keep`.
  std::vector<std::unique_ptr<KaTransform>> keep;
  // The steps capture by value, since these pointers are locals of build; the effects themselves
  // stay in keep, outside it.
  const TransformBuild build = [&](TransformScene&, std::vector<Step>& steps, KaTransform*& root) {
    keep.push_back(std::make_unique<KaWater>(CRect(5, 8, 97, 71), 0));
    auto* water = static_cast<KaWater*>(keep.back().get());
    keep.push_back(std::make_unique<KaWater>(CRect(120, 10, 122, 45), 0));  // narrower than a shift
    auto* narrow = static_cast<KaWater*>(keep.back().get());
    keep.push_back(std::make_unique<KaBubble>(CRect(60, 50, 110, 100), 0.5f));
    KaTransform* bubble = keep.back().get();
    keep.push_back(std::make_unique<KaTransformList>());
    auto* list = static_cast<KaTransformList*>(keep.back().get());
    list->Add(water);
    list->Add(narrow);
    root = list;
    // The water starts at (5,8,97,71) and moves to (22,3,114,66), then to (82,53,174,116), whose
    // right edge lies 4 columns beyond the 170-wide source. It returns to (12,8,104,71), where the
    // bubble at (60,50,110,100) crosses it. The order matters: each step relies on the position
    // the earlier ones left.
    steps = {
        {"a phase step", [=] { water->ShiftPhase(); narrow->ShiftPhase(); }},
        {"seven more", [=] { for (int i = 0; i < 7; ++i) water->ShiftPhase(); }},
        {"a move", [=] { water->MoveBy(17, -5, false); }},
        {"a move past the source's edge", [=] { water->MoveBy(60, 50, false); }},
        {"a move back and a step", [=] { water->MoveBy(-70, -45, false); water->ShiftPhase(); }},
        {"an overlapping bubble", [=] { list->Add(bubble); }},
        {"the bubble away", [=] { list->Remove(bubble); }},
        {"a buffer it did not fill", [=] { water->CreateBuffer(); }},
        {"a step refilling it", [=] { water->ShiftPhase(); }},
    };
  };
  EveryFormatAndClip<TransformScene, KaTransform>(build);

  TransformScene scene(KaSurface::RGB_32, Clips()[0]);
  KaWater water(CRect(3, 4, 83, 54), 0);
  // Phase and position both change before every paint, so no table from an earlier paint could
  // serve unchanged. The box ends at (8,14,88,64), still inside source and target, hence the full
  // 80 * 50 each time and from the first paint on.
  for (int i = 0; i < 5; ++i) {
    water.ShiftPhase();
    water.MoveBy(1, 2, false);
    ASSERT_TRUE(scene.Paint(water));
    EXPECT_EQ(scene.painter.LastPaint().Copied, 80 * 50) << "step " << i;
  }
}

// Thirty overlapping bubbles down a diagonal, in one list.
struct DiagonalCrowd {
  std::vector<std::unique_ptr<KaBubble>> bubbles;
  KaTransformList list;
  DiagonalCrowd() {
    for (int i = 0; i < 30; ++i) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(i * 4, i * 3, i * 4 + 30, i * 3 + 30), 0.5f));
      list.Add(bubbles.back().get());
    }
  }
};

// A still list of overlapping members: its third paint copies the sources
// its second kept.
TEST(TransformRoutes, StillOverlappingListFromItsTable) {
  TransformScene scene(KaSurface::RGB_32, Clips()[0]);
  DiagonalCrowd crowd;
  std::vector<std::unique_ptr<KaBubble>>& bubbles = crowd.bubbles;
  KaTransformList& list = crowd.list;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(scene.Paint(list));
  EXPECT_EQ(scene.painter.LastPaint().Mapped, 0);
  EXPECT_EQ(scene.painter.LastPaint().Tabled, scene.painter.LastPaint().Pixels());
  // Moved: not from the list's table, but from the members' cells, none of
  // them through Map.
  bubbles[7]->MoveBy(1, 0, true);
  ASSERT_TRUE(scene.Paint(list));
  EXPECT_LT(scene.painter.LastPaint().Tabled, scene.painter.LastPaint().Pixels());
  EXPECT_EQ(scene.painter.LastPaint().Mapped, 0);
}

// A list of overlapping members that moves for a while and then stands
// still finds its table again: at the second still paint where it stood
// before, and a table of a place it never stood at is made and used within
// four still paints. (Moved once, it is tabled from the third paint on, as
// a still list is: SpritePaint's scenes.)
TEST(TransformRoutes, MovingThenStillListFindsItsTable) {
  TransformScene scene(KaSurface::RGB_32, Clips()[0]);
  DiagonalCrowd crowd;
  std::vector<std::unique_ptr<KaBubble>>& bubbles = crowd.bubbles;
  KaTransformList& list = crowd.list;
  auto tabled = [&] { return scene.painter.LastPaint().Tabled == scene.painter.LastPaint().Pixels(); };
  auto moveAll = [&](int dx, int dy) {
    for (std::size_t i = 0; i < bubbles.size(); ++i) bubbles[i]->MoveBy(i % 2 ? dx : -dx, dy, false);
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(scene.Paint(list));
  ASSERT_TRUE(tabled());
  for (const int step : {1, 1, -1, -1}) {
    moveAll(step, 0);
    ASSERT_TRUE(scene.Paint(list));
  }
  ASSERT_TRUE(scene.Paint(list));
  ASSERT_TRUE(scene.Paint(list));
  EXPECT_TRUE(tabled()) << "back where it stood";
  moveAll(2, 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(scene.Paint(list));
  EXPECT_TRUE(tabled()) << "standing at a new place";
}

std::size_t KeptTablesDefault() { return std::size_t(64) << 20; }

// Moving crowds: every member of an overlapping list moves every paint, so
// the list's composition is never seen twice; the members' own cells paint
// it, as the per-pixel reference does: bubbles over bubbles, cells without
// a source over later members, and effects that are not crowd members (a
// rotation, a nested list).
TEST(TransformRoutes, MovingCrowds) {
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_24, KaSurface::RGB_565}) {
    for (const Clip& clip : Clips()) {
      // Room for a few members' tables only: tables go while pieces that
      // read them are recorded.
      for (const std::size_t budget : {KeptTablesDefault(), std::size_t(3 * 24 * 24 * 4)}) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", clip " << clip.name << ", budget " << budget);
        TransformScene scene(format, clip);
        scene.SetKeptBudget(budget);
        std::vector<std::unique_ptr<KaTransform>> keep;
        KaTransformList list, inner;
        for (int i = 0; i < 40; ++i) {
          const int x = (i * 37) % 140 - 10, y = (i * 23) % 105 - 8, side = 14 + i % 11;
          keep.push_back(std::make_unique<KaBubble>(CRect(x, y, x + side, y + side), 0.4f + 0.02f * float(i % 9)));
          list.Add(keep.back().get());
        }
        keep.push_back(std::make_unique<KaRotation>(CRect(50, 30, 100, 80), 40));
        static_cast<KaRotation*>(keep.back().get())->CenterAxis();
        list.Add(keep.back().get());
        // Members with cells that name no source, where a later member's
        // Area holds the pixel itself.
        keep.push_back(std::make_unique<KaZRotation>(CRect(70, 10, 120, 70), 70));
        list.Add(keep.back().get());
        keep.push_back(std::make_unique<KaRightAngleBendX>(CRect(90, 40, 140, 90), KaRightAngleBend::TOP_LEFT));
        list.Add(keep.back().get());
        keep.push_back(std::make_unique<KaBubble>(CRect(80, 20, 130, 80), 0.5f));
        list.Add(keep.back().get());
        keep.push_back(std::make_unique<KaBubble>(CRect(20, 60, 60, 100), 0.7f));
        inner.Add(keep.back().get());
        list.Add(&inner);
        for (int frame = 0; frame < 4; ++frame) {
          ASSERT_TRUE(scene.Paint(list)) << "frame " << frame;
          for (std::size_t i = 0; i < keep.size(); ++i) keep[i]->MoveBy(int(i % 3) - 1, int(i % 5) - 2, false);
        }
        EXPECT_GT(scene.painter.LastPaint().Tabled + scene.painter.LastPaint().Spanned, 0);
      }
    }
  }
}

// A budget for fewer tables than the scene holds: the tables that fit stay,
// the others are painted from their columns, never rebuilt paint after
// paint; and a table that goes after it was used is made again at once.
TEST(TransformRoutes, EvictionDegradesSmoothly) {
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565}) {
    TransformScene scene(format, Clips()[0]);
    // Comes to 19200 bytes, at 4 bytes for each of the 1600 pixels of a bubble. The six bubbles
    // painted below would need 38400, so half of them at most can have a table at a time.
    scene.SetKeptBudget(3 * 40 * 40 * 4);  // three bubbles' tables
    std::vector<std::unique_ptr<KaBubble>> bubbles;
    for (int i = 0; i < 6; ++i) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(i * 20, 10, i * 20 + 40, 50), 0.3f + 0.1f * float(i)));
    }
    std::int64_t tabled = 0;
    for (int round = 0; round < 5; ++round) {
      // Reset in every round, so the checks after the loop see the fifth round alone, when the
      // painter has settled.
      tabled = 0;
      for (auto& b : bubbles) {
        ASSERT_TRUE(scene.Paint(*b)) << "round " << round;
        tabled += scene.painter.LastPaint().Tabled;
      }
      EXPECT_LE(scene.painter.KeptBytes(), std::size_t(3 * 40 * 40 * 4));
    }
    // Some but not all of the 9600 pixels must come from tables. Zero would mean that the bubbles
    // keep pushing each other's tables out as they are painted in turn.
    EXPECT_GT(tabled, 0);
    EXPECT_LT(tabled, 6 * 40 * 40);
    // A budget cut evicts tables that were used: the next paints make them again.
    scene.SetKeptBudget(0);
    // The budget of zero has to be set first to drop the tables; 64 MiB then leaves ample room, so
    // what the next two paints do depends on rebuilding and not on space.
    scene.SetKeptBudget(std::size_t(64) << 20);
    ASSERT_TRUE(scene.Paint(*bubbles[5]));
    ASSERT_TRUE(scene.Paint(*bubbles[5]));
    if (format == KaSurface::RGB_32) {
      EXPECT_EQ(scene.painter.LastPaint().Tabled, 40 * 40);
    }
  }
}

// Lights: the same against the per-pixel reference.
class LightScene {
 public:
  LightScene(KaSurface::FORMAT format, const Clip& clip) : clip_(clip), set_(ClipSet(clip)) {
    // Lights take no source surface: they are painted onto what the target already holds. The two
    // targets must therefore start equal, which the shared last argument provides, and stay equal
    // from paint to paint.
    Make(fast_, kWidth, kHeight, format, 31);
    Make(reference_, kWidth, kHeight, format, 31);
  }
  testing::AssertionResult Paint(KaLightingEffect& effect) {
    KaLightingPainter perPixel(KaLightingPainter::PER_PIXEL);
    // Before the kept painter changes fast_, for the same reason as in TransformScene.
    twins_.Before(fast_);
    if (!PaintWith(painter, effect, fast_) || !PaintWith(perPixel, effect, reference_)) {
      return testing::AssertionFailure() << "paint refused";
    }
    const testing::AssertionResult threaded = twins_.Check(
        painter, true, fast_, [&](KaLightingPainter& p, KaSurface& target) { return PaintWith(p, effect, target); });
    if (!threaded) return threaded;
    if (painter.LastPaint().Pixels() != perPixel.LastPaint().Pixels()) {
      return testing::AssertionFailure() << painter.LastPaint().Pixels() << " pixels visited against "
                                         << perPixel.LastPaint().Pixels();
    }
    return SameImage(reference_, fast_);
  }
  KaLightingPainter painter;

 private:
  paint_test::ThreadedTwins<KaLightingPainter> twins_;

  bool PaintWith(KaLightingPainter& p, KaLightingEffect& e, KaSurface& target) {
    if (clip_.rects.empty()) return p.Paint(e, target);
    if (clip_.rects.size() == 1) return p.Paint(e, target, clip_.rects[0]);
    return p.Paint(e, target, set_);
  }
  const Clip& clip_;
  KaRectSet set_;
  KaSurface fast_, reference_;
};

using LightBuild = std::function<void(LightScene&, std::vector<Step>&, KaLightingEffect*&)>;

TEST(LightRoutes, MovedListedAndMany) {
  std::vector<std::unique_ptr<KaLightingEffect>> keep;
  auto bulb = [&](int x, int y, int r, DWORD color) {
    keep.push_back(std::make_unique<KaLightBulb>(CPoint(x, y), r, 70, color));
    return static_cast<KaLightBulb*>(keep.back().get());
  };
  auto list = [&]() {
    keep.push_back(std::make_unique<KaLightingEffectList>());
    return static_cast<KaLightingEffectList*>(keep.back().get());
  };
  const std::vector<std::pair<const char*, LightBuild>> cases = {
      {"a bulb moved, dimmed", [&](LightScene&, std::vector<Step>& steps, KaLightingEffect*& root) {
         KaLightBulb* b = bulb(40, 40, 30, 0x00FFC080);
         root = b;
         steps = {{"a move", [b] { b->MoveBy(11, 5, false); }},
                  {"dimmed, moved quietly", [b] {
                     b->DimmerOn = true;
                     b->DimmerLevel = 45;
                     b->MoveBy(-20, 9, true);
                   }},
                  {"off the edge", [b] { b->MoveBy(100, 70, false); }}};
       }},
      {"seventy overlapping bulbs, one moved, one darkening",
       [&](LightScene&, std::vector<Step>& steps, KaLightingEffect*& root) {
         KaLightingEffectList* l = list();
         std::vector<KaLightBulb*> bs;
         for (int i = 0; i < 70; ++i) {
           bs.push_back(bulb(10 + (i * 37) % 140, 10 + (i * 23) % 100, 6 + i % 9, 0x00204080u * DWORD(1 + i % 3)));
           l->Add(bs.back());
         }
         root = l;
         steps = {{"one moved", [bs] { bs[3]->MoveBy(4, 4, false); }},
                  {"one darkening", [bs] {
                     bs[5]->DimmerOn = true;
                     bs[5]->DimmerLevel = -30;
                   }},
                  {"the list moved", [l] { l->MoveBy(3, -2, false); }}};
       }},
      {"a one-member list, nested lists, a member in two lists",
       [&](LightScene&, std::vector<Step>& steps, KaLightingEffect*& root) {
         KaLightBulb* a = bulb(30, 30, 20, 0x00FFFFFF);
         KaLightBulb* b = bulb(45, 40, 18, 0x000000FF);
         KaLightBulb* c = bulb(120, 60, 25, 0x0000FF00);
         KaLightingEffectList* one = list();
         one->Add(c);
         KaLightingEffectList* inner = list();
         inner->Add(a);
         inner->Add(b);
         KaLightingEffectList* other = list();
         other->Add(b);
         KaLightingEffectList* outer = list();
         outer->Add(inner);
         outer->Add(one);
         root = outer;
         steps = {{"the shared member moved by the other list", [other] { other->MoveBy(20, 15, false); }},
                  {"the one member moved quietly", [c] { c->MoveBy(-60, 10, true); }}};
       }},
      // A radius-0 bulb covers nothing but still widens its list's Area:
      // the darkening bulb's pixels inside that Area but outside what the
      // list covers are the bulb's to light.
      {"a nested list wider than it covers, beside a darkening bulb",
       [&](LightScene&, std::vector<Step>& steps, KaLightingEffect*& root) {
         KaLightingEffectList* inner = list();
         inner->Add(bulb(30, 30, 20, 0x00FFFFFF));
         inner->Add(bulb(130, 100, 0, 0x00FFFFFF));
         KaLightBulb* d = bulb(70, 45, 22, 0x00FF8040);
         d->DimmerOn = true;
         d->DimmerLevel = -40;
         KaLightingEffectList* outer = list();
         outer->Add(inner);
         outer->Add(d);
         root = outer;
         steps = {{"brightening only", [d] { d->DimmerLevel = 60; }},
                  {"moved, dimmed", [d] {
                     d->DimmerLevel = 30;
                     d->MoveBy(-6, 8, false);
                   }}};
       }},
      // Every bulb moves in every step, and between steps bulbs leave the
      // list or die: what the painter keeps per member must follow.
      {"a moving crowd of bulbs that loses members",
       [&](LightScene&, std::vector<Step>& steps, KaLightingEffect*& root) {
         KaLightingEffectList* l = list();
         auto bs = std::make_shared<std::vector<KaLightBulb*>>();  // a destroyed bulb's entry is null
         for (int i = 0; i < 12; ++i) {
           bs->push_back(bulb(20 + i * 10, 25 + (i % 4) * 16, 12 + i % 3, 0x00406080u * DWORD(1 + i % 2)));
           l->Add(bs->back());
         }
         root = l;
         steps = MovingCrowdSteps(l, bs, keep);
       }},
  };
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    EveryFormatAndClip<LightScene, KaLightingEffect>(build);
  }
}

TEST(LightRoutes, FastRoutesAreTaken) {
  LightScene scene(KaSurface::RGB_32, Clips()[0]);
  // Seventeen bulbs and more, each with its own buffer, lit in turn; then
  // moved: all from kept cells.
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  for (int i = 0; i < 20; ++i) bulbs.push_back(std::make_unique<KaLightBulb>(CPoint(30 + 4 * i, 40), 20, 60 + i, 0x00FFFFFF));
  for (int round = 0; round < 3; ++round) {
    for (auto& b : bulbs) {
      // The bulbs move just before the checked paint, so the full count shows that the kept cells
      // survive a change of position. All 20 boxes stay inside the target, the last ending at
      // column 127 and row 62.
      if (round == 2) b->MoveBy(1, 2, false);
      ASSERT_TRUE(scene.Paint(*b));
      if (round == 2) {
        EXPECT_EQ(scene.painter.LastPaint().Tabled, 40 * 40);
      }
    }
  }
  // Sixty-five overlapping bulbs in a list: no per-pixel Map.
  KaLightingEffectList crowd;
  for (int i = 0; i < 20; ++i) crowd.Add(bulbs[std::size_t(i)].get());
  std::vector<std::unique_ptr<KaLightBulb>> more;
  // With the 20 bulbs above these make 65 members. The last has its centre at column 152 and
  // radius 12, so it is cut at the right edge; that is why the count below is only required to be
  // above zero.
  for (int i = 0; i < 45; ++i) {
    more.push_back(std::make_unique<KaLightBulb>(CPoint(20 + 3 * i, 30 + i % 20), 12, 50, 0x000080FF));
    crowd.Add(more.back().get());
  }
  ASSERT_TRUE(scene.Paint(crowd));
  ASSERT_TRUE(scene.Paint(crowd));
  EXPECT_EQ(scene.painter.LastPaint().Mapped, 0);
  EXPECT_GT(scene.painter.LastPaint().Tabled, 0);
}

// Moving crowds of lights: every member of an overlapping list moves every
// paint, passing over and away from its neighbours, each pixel lit by every
// member holding it and counted once; alone, and with a nested list among
// the members (which covers two rectangles), and, in the last frames, with
// a member darkening (lit through the list's Map).
TEST(LightRoutes, MovingCrowds) {
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_24, KaSurface::RGB_565}) {
    for (const Clip& clip : Clips()) {
      for (bool nested : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", clip " << clip.name << ", nested " << nested);
        LightScene scene(format, clip);
        std::vector<std::unique_ptr<KaLightBulb>> keep;
        KaLightingEffectList list, inner;
        for (int i = 0; i < 60; ++i) {
          const int x = 10 + (i * 37) % 120, y = 10 + (i * 23) % 90, r = 6 + i % 9;
          keep.push_back(std::make_unique<KaLightBulb>(CPoint(x, y), r, 40 + i, 0x00102040u * DWORD(1 + i % 4)));
          list.Add(keep.back().get());
        }
        if (nested) {
          for (const CPoint& c : {CPoint(60, 60), CPoint(75, 66)}) {
            keep.push_back(std::make_unique<KaLightBulb>(c, 12, 70, 0x00FF8040));
            inner.Add(keep.back().get());
          }
          list.Add(&inner);
        }
        for (int frame = 0; frame < 6; ++frame) {
          if (frame == 4) {
            keep[7]->DimmerOn = true;
            keep[7]->DimmerLevel = -50;
          }
          ASSERT_TRUE(scene.Paint(list)) << "frame " << frame;
          for (std::size_t i = 0; i < keep.size(); ++i) keep[i]->MoveBy(int(i % 5) - 2, int(i % 3) - 1, false);
        }
      }
    }
  }
}

// Lights of the application's (offering Map only) overlapping in a list:
// every pixel of a member's Area meets that member's Map exactly once, on
// every format, and the image is the per-pixel one.
struct CountingMapBulb : KaLightBulb {
  CountingMapBulb(const CPoint& c, int r, DWORD color)
      : PIXEL_OP<int>(CRect(c.x - r, c.y - r, c.x + r, c.y + r)), KaLightBulb(c, r, 90, color) {}
  // One counter per target pixel, row by row. It is mutable because Map is const, and it is never
  // cleared, so the counts add up over every paint by any painter.
  mutable std::vector<int> calls = std::vector<int>(std::size_t(kWidth) * kHeight, 0);
  bool Map(int x, int y, DWORD& color) const override {
    // Calls outside the target are passed on but not counted, which keeps the index within the
    // vector.
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) ++calls[std::size_t(y) * kWidth + std::size_t(x)];
    return KaLightBulb::Map(x, y, color);
  }
  // Offering nothing but Map leaves the painter no buffer to read in its place, so each lit pixel
  // has to show up in the counters.
  void Offer(KaLightingOffer& offer) const override { offer.Kind = KaLightingOffer::MAP_ONLY; }
};

TEST(LightRoutes, OverlappingMembersMeetEachPixelOnce) {
  for (KaSurface::FORMAT format : kFormats) {
    // The boxes are (10,10,70,70), (35,25,85,75) and (44,39,56,51), the last lying inside both
    // others, so there are pixels with one, two and three members. The bulbs are made anew for
    // each format to start their counters at zero.
    CountingMapBulb a(CPoint(40, 40), 30, 0x00FFFFFF), b(CPoint(60, 50), 25, 0x0000FF00), c(CPoint(50, 45), 6, 0x000000FF);
    KaLightingEffectList list;
    for (KaLightingEffect* m : {static_cast<KaLightingEffect*>(&a), static_cast<KaLightingEffect*>(&b),
                                static_cast<KaLightingEffect*>(&c)}) {
      list.Add(m);
    }
    LightScene scene(format, Clips()[0]);
    // Painted once only, as the expected count is for a single paint of each painter.
    ASSERT_TRUE(scene.Paint(list));
    for (const CountingMapBulb* bulb : {&a, &b, &c}) {
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          // Once by the fast painter, once by the reference, once by each
          // threaded twin.
          ASSERT_EQ(bulb->calls[std::size_t(y) * kWidth + std::size_t(x)],
                    bulb->Area.PtInRect(CPoint(x, y)) ? 2 + paint_test::kTwins : 0)
              << "format " << format << " at " << x << "," << y;
        }
      }
    }
  }
}

// Both lists' brackets: a pass begun while the members overlapped is ended
// after an UpdateRegions found them apart.
struct CountingBubble : KaBubble {
  CountingBubble(const CRect& area, float f) : PIXEL_OP<CPoint>(area), KaBubble(area, f) {}
  int begins = 0, ends = 0;
  // Counts without calling the base class, so the counters show exactly the calls the list makes.
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
};
struct CountingBulb : KaLightBulb {
  CountingBulb(const CPoint& c, int r) : PIXEL_OP<int>(CRect(c.x - r, c.y - r, c.x + r, c.y + r)), KaLightBulb(c, r, 100, 0x00FFFFFF) {}
  int begins = 0, ends = 0;
  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
};

TEST(ListBrackets, EndWhatTheyBegan) {
  {
    // The boxes share the square from 10 to 19 in both directions. No painter is involved, so the
    // test has to call UpdateRegions itself to refresh Disjoint after adding and after moving.
    CountingBubble a(CRect(0, 0, 20, 20), 0.5f), b(CRect(10, 10, 30, 30), 0.5f);
    KaTransformList list;
    list.Add(&a);
    list.Add(&b);
    list.UpdateRegions();
    ASSERT_FALSE(list.Disjoint);
    list.BeginPaint();
    // Takes b to (50,10,70,30), clear of a, in the middle of the open pass.
    b.MoveBy(40, 0, false);
    list.UpdateRegions();
    ASSERT_TRUE(list.Disjoint);
    // Disjoint is already true here although the pass was begun while it was false. The end has to
    // follow what was begun and not the present state of the list, or the members would be left
    // without their EndPaint.
    list.EndPaint();
    EXPECT_FALSE(list.Painting);
    EXPECT_EQ(a.begins, 1);
    EXPECT_EQ(a.ends, 1);
    EXPECT_EQ(b.ends, 1);
  }
  {
    // With radius 10 these centres give the same two boxes as the bubbles above, and the same move
    // parts them.
    CountingBulb a(CPoint(10, 10), 10), b(CPoint(20, 20), 10);
    KaLightingEffectList list;
    list.Add(&a);
    list.Add(&b);
    list.UpdateRegions();
    ASSERT_FALSE(list.Disjoint);
    list.BeginPaint();
    b.MoveBy(40, 0, false);
    list.UpdateRegions();
    ASSERT_TRUE(list.Disjoint);
    list.EndPaint();
    EXPECT_FALSE(list.Painting);
    EXPECT_EQ(a.begins, 1);
    EXPECT_EQ(a.ends, 1);
    EXPECT_EQ(b.ends, 1);
  }
}

// An effect whose buffer could not be allocated has nothing to paint from:
// its pixels are visited but counted as without a source.
TEST(PaintStats, PixelsWithoutASource) {
  KaBubble bubble(CRect(0, 0, 40, 30), 0.5f);
  // Dropping the buffer after construction puts the effect in the state a failed allocation would
  // leave. Paint must still succeed, and the missing source shows in the stats alone.
  bubble.Buffer = REF_PTR<PIXEL_OP_BUFFER<CPoint>>();
  KaLightBulb bulb(CPoint(20, 20), 15, 100, 0x00FFFFFF);
  bulb.Buffer = REF_PTR<PIXEL_OP_BUFFER<int>>();
  KaSurface source, target;
  ASSERT_TRUE(Make(source, 50, 50, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(target, 50, 50, KaSurface::RGB_32, 2));
  KaTransformPainter painter;
  ASSERT_TRUE(painter.Paint(bubble, source, target));
  EXPECT_EQ(painter.LastPaint().Pixels(), 40 * 30);
  EXPECT_EQ(painter.LastPaint().Sourceless, 40 * 30);
  EXPECT_EQ(painter.LastPaint().Sourced(), 0);
  KaLightingPainter lighter;
  ASSERT_TRUE(lighter.Paint(bulb, target));
  // The bulb's box is twice its radius each way, from 5 to 34, which gives 30 * 30 pixels.
  EXPECT_EQ(lighter.LastPaint().Sourceless, 30 * 30);
  EXPECT_EQ(lighter.LastPaint().Sourced(), 0);
}

// A painter moved keeps its tables and paints on; the one moved from still
// paints (starting afresh).
TEST(Painters, Movable) {
  KaBubble bubble(CRect(0, 0, 40, 40), 0.5f);
  KaLightBulb bulb(CPoint(20, 20), 15, 100, 0x00FFFFFF);
  KaSurface source, target;
  ASSERT_TRUE(Make(source, 50, 50, KaSurface::RGB_32, 1));
  ASSERT_TRUE(Make(target, 50, 50, KaSurface::RGB_32, 2));
  KaTransformPainter first;
  KaLightingPainter lighter;
  // Two rounds, so that both painters hold a table before they are moved.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(first.Paint(bubble, source, target));
    ASSERT_TRUE(lighter.Paint(bulb, target));
  }
  KaTransformPainter second(std::move(first));
  KaLightingPainter lighter2;
  // The lighting painter is moved by assignment and the transform painter by construction, so the
  // test covers both ways.
  lighter2 = std::move(lighter);
  ASSERT_TRUE(second.Paint(bubble, source, target));
  // This is the first paint the new owner makes, so a full Tabled count can only come from the
  // table that moved with it; a fresh painter would need an earlier paint first.
  EXPECT_EQ(second.LastPaint().Tabled, 40 * 40);
  ASSERT_TRUE(lighter2.Paint(bulb, target));
  EXPECT_EQ(lighter2.LastPaint().Tabled, 30 * 30);
  ASSERT_TRUE(first.Paint(bubble, source, target));  // NOLINT(bugprone-use-after-move): valid, empty
  ASSERT_TRUE(lighter.Paint(bulb, target));          // NOLINT(bugprone-use-after-move)
}

}  // namespace

namespace {

// A row of three overlapping members whose first then moves away from the
// others (isolated from then on): the list's pixels must still go to the
// members that hold them, and be counted once each. The walk once kept the
// moved member's old cover, which took pixels of its neighbour with it.
TEST(ListRoutes, AMemberMovedAwayTakesNoPixelsWithIt) {
  for (int dx : {-1, -2, -4, -6, 9}) {
    SCOPED_TRACE("moved by " + std::to_string(dx));
    // Lights: radius 1 (2 x 2), overlapping by one column.
    KaSurface lit, litReference;
    ASSERT_TRUE(Make(lit, 46, 32, KaSurface::RGB_32, 1));
    ASSERT_TRUE(Make(litReference, 46, 32, KaSurface::RGB_32, 1));
    KaLightBulb a(CPoint(1, 1), 1, 100, 0x00FFFFFF), b(CPoint(2, 1), 1, 100, 0x00FFFFFF),
        c(CPoint(3, 1), 1, 100, 0x00FFFFFF);
    KaLightingEffectList lights;
    ASSERT_TRUE(lights.Add(&a) && lights.Add(&b) && lights.Add(&c));
    KaLightingPainter lighter, lighterReference(KaLightingPainter::PER_PIXEL);
    ASSERT_TRUE(lighter.Paint(lights, lit));
    ASSERT_TRUE(lighterReference.Paint(lights, litReference));
    a.MoveBy(dx, 8, false);
    ASSERT_TRUE(lighter.Paint(lights, lit));
    ASSERT_TRUE(lighterReference.Paint(lights, litReference));
    EXPECT_EQ(lighter.LastPaint().Pixels(), lighterReference.LastPaint().Pixels());
    EXPECT_TRUE(SameImage(litReference, lit));

    // Lenses: 8 x 8, overlapping by four columns.
    KaSurface source, target, reference;
    ASSERT_TRUE(Make(source, 46, 32, KaSurface::RGB_32, 2));
    ASSERT_TRUE(Make(target, 46, 32, KaSurface::RGB_32, 3));
    ASSERT_TRUE(Make(reference, 46, 32, KaSurface::RGB_32, 3));
    KaBubble p(CRect(10, 4, 18, 12), 0.5f), q(CRect(14, 4, 22, 12), 0.5f), r(CRect(18, 4, 26, 12), 0.5f);
    KaTransformList lenses;
    ASSERT_TRUE(lenses.Add(&p) && lenses.Add(&q) && lenses.Add(&r));
    KaTransformPainter painter, perPixel(KaTransformPainter::PER_PIXEL);
    for (int k = 0; k < 2; ++k) {  // the second paint makes the kept tables
      ASSERT_TRUE(painter.Paint(lenses, source, target));
      ASSERT_TRUE(perPixel.Paint(lenses, source, reference));
    }
    p.MoveBy(dx, 14, false);
    ASSERT_TRUE(painter.Paint(lenses, source, target));
    ASSERT_TRUE(perPixel.Paint(lenses, source, reference));
    EXPECT_EQ(painter.LastPaint().Pixels(), perPixel.LastPaint().Pixels());
    EXPECT_TRUE(SameImage(reference, target));
  }
}

}  // namespace
