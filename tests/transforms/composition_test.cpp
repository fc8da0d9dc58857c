// The effects together: composed in a transform list, announcing their
// changes through it, and answering soundly on every size.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"
#include "support/fake_clock.h"

namespace {

struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int) override { ++heard; }
};

TEST(Composition, WaterThenZRotationOverOneArea) {
  FakeClock clock;
  KaWater water(CRect(0, 0, 100, 20), 100);
  KaZRotation card(CRect(0, 0, 100, 20), 60);
  KaTransformList list;
  list.Add(&water);
  list.Add(&card);
  CPoint p;
  // Water: (40, 0) shows (43, 0); the card: column 43 shows 50 + (-7) * 2.
  ASSERT_TRUE(list.Map(40, 0, p));
  EXPECT_EQ(p, CPoint(36, 0));
  // Row 13 is not shifted: column 60 shows 70.
  ASSERT_TRUE(list.Map(60, 13, p));
  EXPECT_EQ(p, CPoint(70, 13));
  // Water sends column 21 to 24, where the card has no source.
  EXPECT_FALSE(list.Map(21, 0, p));
  // Each pixel: the card applied to what the water shows.
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 20; ++y) {
      CPoint wet, expected;
      ASSERT_TRUE(water.Map(x, y, wet));
      const bool has = card.Map(wet.x, wet.y, expected);
      ASSERT_EQ(list.Map(x, y, p), has) << x << "," << y;
      if (has) {
        ASSERT_EQ(p, expected) << x << "," << y;
      }
    }
  }
}

TEST(Composition, ZRotationThenWater) {
  FakeClock clock;
  KaZRotation card(CRect(0, 0, 100, 20), 60);
  KaWater water(CRect(0, 0, 100, 20), 100);
  KaTransformList list;
  list.Add(&card);
  list.Add(&water);
  CPoint p;
  // The card: column 40 shows 30; water at (30, 0) shows (33, 0).
  ASSERT_TRUE(list.Map(40, 0, p));
  EXPECT_EQ(p, CPoint(33, 0));
  // The card has no source for column 10; water, still containing the
  // point, answers for it unchanged: (10, 0) shows (13, 0).
  ASSERT_TRUE(list.Map(10, 0, p));
  EXPECT_EQ(p, CPoint(13, 0));
}

TEST(Composition, BubbleThenRotationOverlapping) {
  KaBubble lens(CRect(0, 0, 100, 100), 0.5f);
  KaRotation turn(CRect(50, 0, 150, 100), 180);
  turn.CenterAxis();
  KaTransformList list;
  list.Add(&lens);
  list.Add(&turn);
  CPoint p;
  // The lens sends (75, 50) to (61, 50), which the half turn about (99.5, 49.5)
  // shows from (138, 49).
  ASSERT_TRUE(list.Map(75, 50, p));
  EXPECT_EQ(p, CPoint(138, 49));
  // Only the lens holds (10, 10), outside its disc: unchanged.
  ASSERT_TRUE(list.Map(10, 10, p));
  EXPECT_EQ(p, CPoint(10, 10));
  // Only the rotation holds (120, 30).
  ASSERT_TRUE(list.Map(120, 30, p));
  EXPECT_EQ(p, CPoint(79, 69));
  // Neither: the point itself.
  ASSERT_TRUE(list.Map(200, 30, p));
  EXPECT_EQ(p, CPoint(200, 30));
}

// Every re-parameterisation is announced once through a list holding the
// effect, and nothing else is.
TEST(Composition, ChangesReachTheListsListeners) {
  FakeClock clock;
  KaRotation rotation(CRect(0, 0, 10, 10), 0);
  KaZRotation card(CRect(0, 0, 10, 10), 0);
  KaBubble lens(CRect(0, 0, 10, 10), 0.5f);
  KaRightAngleBendX bendX(CRect(0, 0, 10, 10), KaRightAngleBend::TOP_LEFT);
  KaRightAngleBendY bendY(CRect(0, 0, 10, 10), KaRightAngleBend::TOP_LEFT);
  KaWater water(CRect(0, 0, 10, 10), 100);
  KaDroplet droplet(CRect(0, 0, 10, 10));
  KaTransformList list;
  for (PIXEL_OP<CPoint>* member : std::vector<PIXEL_OP<CPoint>*>{&rotation, &card, &lens, &bendX, &bendY, &water, &droplet}) {
    ASSERT_TRUE(list.Add(member));
  }
  Counter counter;
  list.AddListener(&counter);
  struct Step {
    const char* what;
    std::function<void()> act;
    int heard;
  };
  const Step steps[] = {
      {"Rotate", [&] { rotation.Rotate(30); }, 1},
      {"CenterAxis", [&] { rotation.CenterAxis(); }, 0},
      {"ReCalculate", [&] { card.ReCalculate(45); }, 1},
      {"ShiftPhase, not due", [&] { clock.Advance(99); water.ShiftPhase(); }, 0},
      {"ShiftPhase, due", [&] { clock.Advance(1); water.ShiftPhase(); }, 1},
      {"ShiftPhase, just advanced", [&] { water.ShiftPhase(); }, 0},
      {"IncrementPhase", [&] { droplet.IncrementPhase(); }, 1},
      {"IncrementPhase to 12", [&] { for (int k = 0; k < 11; ++k) droplet.IncrementPhase(); }, 11},
      {"IncrementPhase at 12", [&] { droplet.IncrementPhase(); }, 0},
      {"bubble moved", [&] { lens.MoveBy(1, 0, false); }, 1},
      {"bend moved quietly", [&] { bendX.MoveBy(1, 0, true); }, 0},
      {"Map and paint", [&] { CPoint p; list.BeginPaint(); list.Map(3, 3, p); list.EndPaint(); }, 0},
  };
  for (const Step& step : steps) {
    list.UpdateRegions();
    const int before = counter.heard;
    step.act();
    EXPECT_EQ(counter.heard - before, step.heard) << step.what;
    if (step.heard > 0) {
      EXPECT_TRUE(list.AreaChanged) << step.what;
    }
  }
}

// Every effect over every small size, far corners included: a true Map lies
// inside the Area, and a column span read through GetColumn agrees with Map.
TEST(Composition, EverySizeAnswersSoundly) {
  FakeClock clock;
  using Factory = std::function<std::unique_ptr<KaTransform>(const CRect&)>;
  const std::pair<const char*, Factory> effects[] = {
      {"rotation", [](const CRect& a) {
         auto r = std::make_unique<KaRotation>(a, 37);
         r->CenterAxis();
         return std::unique_ptr<KaTransform>(std::move(r));
       }},
      {"z-rotation", [](const CRect& a) { return std::unique_ptr<KaTransform>(std::make_unique<KaZRotation>(a, 150)); }},
      {"bubble", [](const CRect& a) { return std::unique_ptr<KaTransform>(std::make_unique<KaBubble>(a, 0.4f)); }},
      {"bend x", [](const CRect& a) {
         return std::unique_ptr<KaTransform>(std::make_unique<KaRightAngleBendX>(a, KaRightAngleBend::BOTTOM_LEFT));
       }},
      {"bend y", [](const CRect& a) {
         return std::unique_ptr<KaTransform>(std::make_unique<KaRightAngleBendY>(a, KaRightAngleBend::TOP_RIGHT));
       }},
      {"water", [](const CRect& a) { return std::unique_ptr<KaTransform>(std::make_unique<KaWater>(a, 0)); }},
      {"droplet", [](const CRect& a) {
         auto d = std::make_unique<KaDroplet>(a);
         d->IncrementPhase();
         return std::unique_ptr<KaTransform>(std::move(d));
       }},
  };
  const int sizes[] = {0, 1, 2, 4, 5, 9};
  std::vector<CRect> areas;
  for (const int w : sizes) {
    for (const int h : sizes) areas.push_back(CRect(-2, 3, -2 + w, 3 + h));
  }
  areas.push_back(CRect(0, 0, 23, 7));
  areas.push_back(CRect(0, 0, 7, 23));
  areas.push_back(CRect(INT_MAX - 9, INT_MAX - 6, INT_MAX, INT_MAX));
  areas.push_back(CRect(INT_MIN, INT_MIN, INT_MIN + 9, INT_MIN + 6));
  areas.push_back(CRect(5, 5, -5, -5));
  for (const auto& [name, make] : effects) {
    for (const CRect& area : areas) {
      const std::unique_ptr<KaTransform> effect = make(area);
      const std::string where = std::string(name) + " over " + std::to_string(area.left) + "," +
                                std::to_string(area.top) + " " + std::to_string(area.Width64()) + "x" +
                                std::to_string(area.Height64());
      const std::int64_t x0 = std::max<std::int64_t>(INT_MIN, std::int64_t(area.left) - 1);
      const std::int64_t x1 = std::min<std::int64_t>(INT_MAX, std::int64_t(area.right));
      const std::int64_t y0 = std::max<std::int64_t>(INT_MIN, std::int64_t(area.top) - 1);
      const std::int64_t y1 = std::min<std::int64_t>(INT_MAX, std::int64_t(area.bottom));
      for (std::int64_t x = x0; x <= x1; ++x) {
        const CPoint* column = nullptr;
        CPoint origin;
        const bool spanned = area.Height64() > 0 && effect->GetColumn(int(x), area.top, area.bottom, column, origin);
        for (std::int64_t y = y0; y <= y1; ++y) {
          CPoint p;
          const bool mapped = effect->Map(int(x), int(y), p);
          if (mapped) {
            ASSERT_TRUE(area.PtInRect(p)) << where << " at " << x << "," << y;
          }
          if (spanned && y >= area.top && y < area.bottom) {
            const CPoint stored = column[y - area.top];
            const bool valid = stored.x >= 0 && stored.x < area.Width() && stored.y >= 0 && stored.y < area.Height();
            ASSERT_EQ(mapped, valid) << where << " at " << x << "," << y;
            if (valid) {
              ASSERT_EQ(p, stored + origin) << where << " at " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

// Areas past the buffer limit get no buffer; the effects then answer false
// and allocate nothing per pixel.
TEST(Composition, TooLargeAreasAnswerFalse) {
  FakeClock clock;
  const CRect huge(0, 0, 1 << 15, 1 << 15);  // 2^30 cells
  KaZRotation card(huge, 30);
  KaBubble lens(huge, 0.5f);
  KaRightAngleBendX bend(huge, KaRightAngleBend::TOP_LEFT);
  KaRightAngleBendX shared(CRect(5, 5, 10, 10), bend);
  KaWater water(huge, 0);
  KaDroplet droplet(huge);
  water.ShiftPhase();
  card.ReCalculate(10);
  for (const KaTransform* t : std::vector<const KaTransform*>{&card, &lens, &bend, &shared, &water, &droplet}) {
    CPoint p;
    EXPECT_FALSE(t->Map(0, 0, p));
    EXPECT_FALSE(t->Map(7, 7, p));
    const CPoint* column = nullptr;
    CPoint origin;
    EXPECT_FALSE(t->GetColumn(7, 5, 9, column, origin));
  }
  // The rotation keeps no buffer and still turns.
  KaRotation turn(huge, 180);
  CPoint p;
  EXPECT_TRUE(turn.Map(0, 0, p));
}

}  // namespace
