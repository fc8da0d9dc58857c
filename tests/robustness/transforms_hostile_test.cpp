// Every transform over hostile rectangles and parameters: constructing it,
// moving it, re-parameterising it and asking it questions must never crash
// or be undefined, allocate nothing beyond the buffer cap, and every answer
// must be a point inside the region the transform draws from.

#include <cstdint>
#include <memory>
#include <vector>

#include "support/fake_clock.h"
#include "robustness/hostile.h"
#include "kafx/kafx.h"

namespace {

using hostile::Describe;

// Where a transform's answers may lie: destinations and sources alike.
struct Reach {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool Has(std::int64_t x, std::int64_t y) const { return left <= x && x < right && top <= y && y < bottom; }
};

Reach AreaReach(const CRect& area) { return {area.left, area.top, area.right, area.bottom}; }

// A buffered transform answers from its buffer, placed at Area's top-left
// corner; a copy sharing a buffer of another size reaches as far as the
// buffer does, not as Area does.
Reach BufferReach(const CRect& area, const PIXEL_OP_BUFFER<CPoint>* buffer) {
  if (!buffer) return {};
  return {area.left, area.top, std::int64_t(area.left) + buffer->cx, std::int64_t(area.top) + buffer->cy};
}

// Asks Map around and far outside area (every pixel of a small one); a true
// answer must lie within reach, destination and source.
void CheckMap(const KaTransform& t, const CRect& area, const Reach& reach, const std::string& what) {
  const auto check = [&](int x, int y) {
    CPoint source(-7, -7);
    if (!t.Map(x, y, source)) return true;
    if (reach.Has(x, y) && reach.Has(source.x, source.y)) return true;
    ADD_FAILURE() << what << ": Map(" << x << ", " << y << ") answered (" << source.x << ", " << source.y
                  << ") outside [" << reach.left << ", " << reach.right << ") x [" << reach.top << ", "
                  << reach.bottom << ")";
    return false;
  };
  for (int x : hostile::ProbeCoordinates(area.left, area.right)) {
    for (int y : hostile::ProbeCoordinates(area.top, area.bottom)) {
      if (!check(x, y)) return;
    }
  }
  if (!hostile::Small(area)) return;
  for (int x = area.left; x < area.right; ++x) {
    for (int y = area.top; y < area.bottom; ++y) {
      if (!check(x, y)) return;
    }
  }
}

// Column spans at the probe columns, over the whole area and parts of it
// and beyond: whatever GetColumn hands out must be readable to its end.
void CheckColumns(const PIXEL_OP<CPoint>& op, const CRect& area, const std::string& what) {
  const std::int64_t height = area.Height64();
  const std::int64_t top = area.top;
  const std::vector<std::pair<std::int64_t, std::int64_t>> spans = {
      {top, top + height}, {top + 1, top + height - 1}, {top, top}, {top - 1, top + height}, {top, top + height + 1},
      {INT_MIN, INT_MAX}, {top + height, top}};
  for (int x : hostile::ProbeCoordinates(area.left, area.right)) {
    for (const auto& [begin, end] : spans) {
      const int b = hostile::Clamp(begin), e = hostile::Clamp(end);
      const CPoint* column = nullptr;
      CPoint origin(0, 0);
      if (!op.GetColumn(x, b, e, column, origin)) continue;
      ASSERT_NE(column, nullptr) << what << ": GetColumn(" << x << ", " << b << ", " << e << ")";
      std::int64_t sum = 0;
      for (std::int64_t k = 0; k < std::int64_t(e) - b; ++k) sum += column[k].x + column[k].y;  // ASan checks
      (void)sum;
    }
  }
}

// The moves of the table applied in turn; after each the transform must
// still answer inside its (possibly wrapped) area, as the reach tells.
template <class T, class ReachOf>
void MoveAround(T& t, ReachOf reachOf, const std::string& what) {
  for (const CPoint& move : hostile::Moves()) {
    t.MoveBy(move.x, move.y, false);
    t.UpdateRegions();
    CheckMap(t, t.Area, reachOf(t), what + " moved");
  }
}

TEST(HostileTransforms, Identity) {
  for (const CRect& area : hostile::Rects()) {
    KaIdentity identity(area);
    for (int x : hostile::ProbeCoordinates(area.left, area.right)) {
      for (int y : hostile::ProbeCoordinates(area.top, area.bottom)) {
        CPoint source;
        ASSERT_TRUE(identity.Map(x, y, source));
        ASSERT_EQ(source, CPoint(x, y));
      }
    }
    for (const CPoint& move : hostile::Moves()) identity.MoveBy(move.x, move.y, false);
    identity.UpdateRegions();
  }
}

TEST(HostileTransforms, Rotation) {
  for (const CRect& area : hostile::Rects()) {
    for (int angle : hostile::Angles()) {
      const std::string what = "rotation " + Describe(area) + " at " + std::to_string(angle);
      KaRotation rotation(area, angle);
      CheckMap(rotation, area, AreaReach(area), what);
      rotation.CenterAxis();
      CheckMap(rotation, area, AreaReach(area), what + " centred");
      for (int degrees : {hostile::kMax, hostile::kMin, -1, 1}) {
        rotation.Rotate(degrees);
        EXPECT_GT(rotation.Angle, -360) << what;
        EXPECT_LT(rotation.Angle, 360) << what;
      }
      CheckMap(rotation, area, AreaReach(area), what + " rotated");
      CheckColumns(rotation, area, what);
    }
    KaRotation rotation(area, 30);
    rotation.CenterAxis();
    MoveAround(rotation, [](const KaRotation& r) { return AreaReach(r.Area); }, "rotation " + Describe(area));
  }
}

TEST(HostileTransforms, ZRotation) {
  for (const CRect& area : hostile::Rects()) {
    KaZRotation card(area, 0);
    const auto reach = [](const KaZRotation& z) { return BufferReach(z.Area, z.Buffer.get()); };
    for (int angle : hostile::Angles()) {
      const std::string what = "z-rotation " + Describe(area) + " at " + std::to_string(angle);
      card.ReCalculate(angle);
      if (hostile::OverCap(area)) {
        ASSERT_FALSE(card.Buffer) << what;
      }
      CheckMap(card, area, reach(card), what);
      CheckColumns(card, area, what);
    }
    KaZRotation fresh(area, hostile::kMin);
    CheckMap(fresh, area, reach(fresh), "z-rotation " + Describe(area) + " built at INT_MIN");
    MoveAround(card, reach, "z-rotation " + Describe(area));
  }
}

TEST(HostileTransforms, Bubble) {
  for (const CRect& area : hostile::Rects()) {
    for (float lens : hostile::Floats()) {
      const std::string what = "bubble " + Describe(area) + " lens " + std::to_string(lens);
      KaBubble bubble(area, lens);
      if (hostile::OverCap(area)) {
        ASSERT_FALSE(bubble.Buffer) << what;
      }
      CheckMap(bubble, area, BufferReach(area, bubble.Buffer.get()), what);
      CheckColumns(bubble, area, what);
    }
    KaBubble bubble(area, 2.0f);
    MoveAround(bubble, [](const KaBubble& b) { return BufferReach(b.Area, b.Buffer.get()); },
               "bubble " + Describe(area));
  }
}

template <class Bend>
void SweepBend(const char* name) {
  const std::int32_t axes[] = {0, 1, 2, 3, -1, 4, INT_MIN, INT_MAX};
  const auto reach = [](const Bend& b) { return BufferReach(b.Area, b.Buffer.get()); };
  for (const CRect& area : hostile::Rects()) {
    for (std::int32_t axis : axes) {
      const std::string what = std::string(name) + " " + Describe(area) + " axis " + std::to_string(axis);
      Bend bend(area, static_cast<KaRightAngleBend::ROTATION_AXIS>(axis));
      if (hostile::OverCap(area)) {
        ASSERT_FALSE(bend.Buffer) << what;
      }
      CheckMap(bend, area, reach(bend), what);
      CheckColumns(bend, area, what);
    }
  }
  // Copies sharing a buffer of another size, placed anywhere at all.
  const CRect sources[] = {CRect(0, 0, 9, 5), CRect(0, 0, 1, 1), CRect(0, 0, 0, 0), CRect(0, 0, 3000, 2)};
  for (const CRect& from : sources) {
    Bend original(from, KaRightAngleBend::BOTTOM_RIGHT);
    for (const CRect& area : hostile::Rects()) {
      const std::string what = std::string(name) + " copy of " + Describe(from) + " at " + Describe(area);
      Bend copy(area, original);
      CheckMap(copy, area, reach(copy), what);
      CheckColumns(copy, area, what);
      MoveAround(copy, reach, what);
    }
  }
}

TEST(HostileTransforms, RightAngleBendX) { SweepBend<KaRightAngleBendX>("bend X"); }
TEST(HostileTransforms, RightAngleBendY) { SweepBend<KaRightAngleBendY>("bend Y"); }

TEST(HostileTransforms, Water) {
  FakeClock clock(0xFFFFFF00u);  // the ripples cross the 32-bit wrap
  for (const CRect& area : hostile::Rects()) {
    for (DWORD interval : hostile::Durations()) {
      const std::string what = "water " + Describe(area) + " every " + std::to_string(interval);
      KaWater water(area, interval);
      if (hostile::OverCap(area)) {
        ASSERT_FALSE(water.Buffer) << what;
      }
      const auto reach = [](const KaWater& w) { return BufferReach(w.Area, w.Buffer.get()); };
      for (DWORD step : {0u, 1u, 40u, 0x7FFFFFFFu, 0x80000001u}) {
        clock.Advance(step);
        water.ShiftPhase();
        EXPECT_GE(water.Phase, 0) << what;
        EXPECT_LT(water.Phase, 32) << what;
      }
      CheckMap(water, area, reach(water), what);
      CheckColumns(water, area, what);
    }
    KaWater water(area, 0);
    MoveAround(water, [](const KaWater& w) { return BufferReach(w.Area, w.Buffer.get()); },
               "water " + Describe(area));
  }
}

TEST(HostileTransforms, Droplet) {
  for (const CRect& area : hostile::Rects()) {
    KaDroplet droplet(area);
    if (hostile::OverCap(area)) {
      for (const auto& frame : droplet.Frames) ASSERT_TRUE(!frame || !frame->Object->Buffer) << Describe(area);
    }
    const auto reach = [](const KaDroplet& d) {
      const auto& frame = d.Frames[0];
      return frame ? BufferReach(d.Area, frame->Object->Buffer.get()) : Reach{};
    };
    // Past the last frame too: IncrementPhase must stop at 12.
    for (int step = 0; step < KaDroplet::kFrameCount + 2; ++step) {
      const std::string what = "droplet " + Describe(area) + " phase " + std::to_string(droplet.Phase);
      CheckMap(droplet, area, reach(droplet), what);
      CheckColumns(droplet, area, what);
      droplet.IncrementPhase();
      ASSERT_GE(droplet.Phase, 0);
      ASSERT_LT(droplet.Phase, KaDroplet::kFrameCount);
    }
    // A Phase set from outside its range answers false, never reads a frame.
    for (int phase : {-1, KaDroplet::kFrameCount, hostile::kMin, hostile::kMax}) {
      droplet.Phase = phase;
      CPoint source;
      EXPECT_FALSE(droplet.Map(area.left, area.top, source));
      const CPoint* column = nullptr;
      EXPECT_FALSE(droplet.GetColumn(area.left, area.top, area.bottom, column, source));
    }
    droplet.Phase = 3;
    MoveAround(droplet, reach, "droplet " + Describe(area));
  }
}

// Lists of members at hostile places, nested, moved and emptied: the list's
// answer is the point itself or a point some member may answer with.
TEST(HostileTransforms, TransformList) {
  for (const CRect& area : hostile::Rects()) {
    const std::string what = "list around " + Describe(area);
    KaRotation rotation(area, 45);
    KaBubble bubble(area, 3.0f);
    KaIdentity identity(CRect(area.right, area.bottom, area.left, area.top));
    KaRightAngleBendX bend(CRect(0, 0, 5, 5), KaRightAngleBend::TOP_LEFT);
    KaTransformList list;
    KaTransformList outer;
    for (KaTransform* member : std::vector<KaTransform*>{&rotation, &bubble, &identity, &bend}) list.Add(member);
    outer.Add(&list);
    KaRotation far(CRect(hostile::kMax - 2, hostile::kMin, hostile::kMax, hostile::kMin + 2), 90);
    outer.Add(&far);

    const auto mayAnswer = [&](int x, int y, const CPoint& source) {
      if (source == CPoint(x, y)) return true;
      for (const KaRect& r : {rotation.Area, bubble.Area, bend.Area, far.Area}) {
        if (r.PtInRect(source)) return true;
      }
      return false;
    };
    for (int round = 0; round < 3; ++round) {
      outer.UpdateRegions();
      outer.BeginPaint();
      for (int x : hostile::ProbeCoordinates(area.left, area.right)) {
        for (int y : hostile::ProbeCoordinates(area.top, area.bottom)) {
          CPoint source;
          if (outer.Map(x, y, source)) {
            ASSERT_TRUE(mayAnswer(x, y, source))
                << what << ": Map(" << x << ", " << y << ") gave (" << source.x << ", " << source.y << ")";
          }
        }
      }
      const CPoint* column = nullptr;
      CPoint origin;
      outer.GetColumn(area.left, area.top, area.bottom, column, origin);
      outer.EndPaint();
      const CPoint& move = hostile::Moves()[(round * 3 + 1) % hostile::Moves().size()];
      outer.MoveBy(move.x, move.y, false);
    }
    list.Remove(&bubble);
    outer.Remove(&far);
    outer.UpdateRegions();
  }
}

}  // namespace

namespace {

// An effect too large for a buffer (200000 x 200000 points would take 320
// GB) is made without one and says so: IsComplete is false and Map false
// everywhere, and a paint answers true with every pixel painted as one
// without a source. The same effects at a size that fits are complete.
TEST(HostileTransforms, TooLargeForABufferSaysSo) {
  for (const CRect& area : {CRect(0, 0, 200000, 200000), CRect(0, 0, 40, 30)}) {
    const bool fits = area.right == 40;
    std::vector<std::unique_ptr<KaTransform>> effects;
    effects.push_back(std::make_unique<KaBubble>(area, 0.5f));
    effects.push_back(std::make_unique<KaZRotation>(area, 30));
    effects.push_back(std::make_unique<KaRightAngleBendX>(area, KaRightAngleBend::TOP_LEFT));
    effects.push_back(std::make_unique<KaRightAngleBendY>(area, KaRightAngleBend::BOTTOM_LEFT));
    effects.push_back(std::make_unique<KaWater>(area, DWORD(0)));
    effects.push_back(std::make_unique<KaDroplet>(area));
    for (std::size_t i = 0; i < effects.size(); ++i) {
      EXPECT_EQ(effects[i]->IsComplete(), fits) << "effect " << i << ", width " << area.right;
      CPoint p;
      if (!fits) {
        EXPECT_FALSE(effects[i]->Map(20, 15, p)) << "effect " << i;
      }
    }
  }
  KaSurface source, target;
  ASSERT_TRUE(source.Allocate(64, 48, KaSurface::RGB_32));
  ASSERT_TRUE(target.Allocate(64, 48, KaSurface::RGB_32));
  KaBubble bubble(CRect(0, 0, 200000, 200000), 0.5f);
  KaTransformPainter painter;
  EXPECT_TRUE(painter.Paint(bubble, source, target));
  EXPECT_EQ(painter.LastPaint().Sourced(), 0);
  EXPECT_EQ(painter.LastPaint().Sourceless, 64 * 48);
}

}  // namespace
