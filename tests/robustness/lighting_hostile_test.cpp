// Light bulbs and lists of lights over hostile centres, radii, intensities,
// colours and dimmer levels: never a crash or undefined behaviour, and the
// colour formula's promises hold wherever a light answers.

#include <cstdint>
#include <vector>

#include "kafx/kafx.h"
#include "robustness/hostile.h"

namespace {

const std::vector<DWORD> kColors = {0x00000000u, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00010203u, 0xFF808080u, 0x000000FFu};
const std::vector<int> kLevels = {INT_MIN, -101, -100, -1, 0, 50, 100, 101, 1000, INT_MAX};

std::vector<CPoint> Centers() {
  return {CPoint(0, 0), CPoint(-3, 7), CPoint(INT_MAX, INT_MAX), CPoint(INT_MIN, INT_MIN), CPoint(INT_MAX - 2, 5),
          CPoint(5, INT_MIN + 2)};
}

// Map around and far outside the bulb's area. A false answer leaves the
// colour as it came; a changed one has bits 24-31 clear; a light dimmed to
// a level >= 0 never darkens a channel and one below 0 never brightens it.
void CheckLight(const KaLightingEffect& light, const CRect& area, const std::string& what) {
  for (int x : hostile::ProbeCoordinates(area.left, area.right)) {
    for (int y : hostile::ProbeCoordinates(area.top, area.bottom)) {
      for (DWORD in : kColors) {
        DWORD out = in;
        if (!light.Map(x, y, out)) {
          ASSERT_EQ(out, in) << what << " at (" << x << ", " << y << ")";
          continue;
        }
        if (out == in) continue;
        ASSERT_EQ(out >> 24, 0u) << what << " at (" << x << ", " << y << ")";
        const bool darkening = light.DimmerOn && light.DimmerLevel < 0;
        for (int shift : {0, 8, 16}) {
          const DWORD a = (in >> shift) & 0xFF, b = (out >> shift) & 0xFF;
          ASSERT_TRUE(darkening ? b <= a : b >= a)
              << what << " at (" << x << ", " << y << "): " << std::hex << in << " -> " << out;
        }
      }
      int level = 12345;
      if (light.Dimmer(x, y, level)) {
        ASSERT_TRUE(light.DimmerOn);
      }
    }
  }
}

TEST(HostileLighting, LightBulb) {
  for (const CPoint& center : Centers()) {
    for (int radius : hostile::Ints()) {
      for (int intensity : hostile::Ints()) {
        for (DWORD color : {0x00FFFFFFu, 0xFF123456u}) {
          const std::string what = "bulb at (" + std::to_string(center.x) + ", " + std::to_string(center.y) +
                                   ") radius " + std::to_string(radius) + " intensity " + std::to_string(intensity);
          KaLightBulb bulb(center, radius, intensity, color);
          if (hostile::OverCap(bulb.Area)) {
            ASSERT_FALSE(bulb.Buffer) << what;
          }
          if (radius <= 0) {
            EXPECT_TRUE(bulb.Area.IsRectEmpty()) << what;
          }
          CheckLight(bulb, bulb.Area, what);
        }
      }
    }
  }
  // Copies sharing the light, placed anywhere; dimmed to any level; moved.
  KaLightBulb original(CPoint(10, 10), 9, 80, 0x00FF8040u);
  for (const CRect& place : hostile::Rects()) {
    KaLightBulb copy(place.TopLeft(), original);
    EXPECT_GE(copy.Area.Width64(), 0);
    for (int level : kLevels) {
      copy.DimmerOn = true;
      copy.DimmerLevel = level;
      CheckLight(copy, copy.Area, "copy at " + hostile::Describe(place) + " level " + std::to_string(level));
    }
    for (const CPoint& move : hostile::Moves()) copy.MoveBy(move.x, move.y, false);
    copy.UpdateRegions();
    CheckLight(copy, copy.Area, "copy moved from " + hostile::Describe(place));
  }
}

TEST(HostileLighting, LightingList) {
  KaLightBulb near(CPoint(0, 0), 5, 100, 0x00FFFFFFu);
  KaLightBulb overlapping(CPoint(3, 3), 7, 250, 0x000080FFu);
  KaLightBulb farCorner(CPoint(INT_MAX - 4, INT_MAX - 4), 4, 50, 0x00FF0000u);
  KaLightBulb otherCorner(CPoint(INT_MIN + 4, INT_MIN + 4), 4, -20, 0x0000FF00u);
  KaLightBulb empty(CPoint(1, 1), 0, 100, 0x00FFFFFFu);
  KaLightingEffectList list;
  KaLightingEffectList outer;
  for (KaLightBulb* bulb : {&near, &overlapping, &farCorner, &otherCorner, &empty}) list.Add(bulb);
  outer.Add(&list);

  for (int level : kLevels) {
    for (KaLightBulb* bulb : {&near, &overlapping, &farCorner, &otherCorner}) {
      bulb->DimmerOn = level != 100;
      bulb->DimmerLevel = level;
    }
    outer.UpdateRegions();
    outer.BeginPaint();
    const std::string what = "list at level " + std::to_string(level);
    for (const CRect& r : {near.Area, overlapping.Area, farCorner.Area, otherCorner.Area, outer.Area}) {
      for (int x : hostile::ProbeCoordinates(r.left, r.right)) {
        for (int y : hostile::ProbeCoordinates(r.top, r.bottom)) {
          for (DWORD in : kColors) {
            DWORD out = in;
            if (!outer.Map(x, y, out)) {
              ASSERT_EQ(out, in) << what;
            }
            int dim = 0;
            outer.Dimmer(x, y, dim);
          }
        }
      }
    }
    const int* column = nullptr;
    CPoint origin;
    outer.GetColumn(near.Area.left, near.Area.top, near.Area.bottom, column, origin);
    outer.EndPaint();
    outer.MoveBy(level % 7, level % 5, false);
  }
  // Moves to and past the ends of the range, then members leaving.
  for (const CPoint& move : hostile::Moves()) {
    outer.MoveBy(move.x, move.y, false);
    outer.UpdateRegions();
    DWORD color = 0x00808080u;
    outer.Map(outer.Area.left, outer.Area.top, color);
  }
  list.Remove(&overlapping);
  list.Remove(&farCorner);
  outer.UpdateRegions();
}

}  // namespace

namespace {

// A bulb too large for its light (radius 100000: 200000 x 200000 cells) is
// made without it and says so: IsComplete false, Map false everywhere, and
// lighting a surface with it answers true and changes no pixel.
TEST(HostileLighting, TooLargeForABufferSaysSo) {
  KaLightBulb huge(CPoint(0, 0), 100000, 100, 0x00FFFFFF), fits(CPoint(0, 0), 10, 100, 0x00FFFFFF);
  EXPECT_FALSE(huge.IsComplete());
  EXPECT_TRUE(fits.IsComplete());
  DWORD color = 0x00404040;
  EXPECT_FALSE(huge.Map(0, 0, color));
  EXPECT_EQ(color, 0x00404040u);
  KaSurface target;
  ASSERT_TRUE(target.Allocate(32, 32, KaSurface::RGB_32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) target.SetColor(x, y, 0x00404040);
  }
  KaLightingPainter painter;
  EXPECT_TRUE(painter.Paint(huge, target));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(target.GetColor(x, y), 0x00404040u) << x << ", " << y;
  }
}

}  // namespace
