// The lighting painter on 32-bit surfaces keeps each pixel's top byte
// (alpha): the same colours as on a surface whose top bytes are 0, whichever
// path paints them (whole words, strips of overlapping lights, one pixel at
// a time on a surface whose words are not aligned).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/platform/surface.h"

namespace {

DWORD Word(int x, int y) { return DWORD(x * 2654435761u ^ y * 40503u) & 0x00FFFFFF; }
DWORD Alpha(int x, int y) { return DWORD((x * 7 + y * 13) & 0xFF) << 24; }

TEST(LightingAlpha, TopByteSurvivesEveryPath) {
  const int width = 90, height = 60;
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_32_NO_MASKS}) {
    for (int offset : {0, 1}) {  // 1: words not aligned, painted pixel by pixel
      for (int scene = 0; scene < 3; ++scene) {
        KaLightBulb a(CPoint(30, 30), 25, 100, 0x00FFFFFF);
        KaLightBulb b(CPoint(50, 30), 25, 100, 0x0040C0FF);
        KaLightingEffectList list;
        if (scene == 1) a.DimmerOn = true, a.DimmerLevel = 40;
        if (scene == 2) list.Add(&a), list.Add(&b);
        KaLightingEffect& effect = scene == 2 ? static_cast<KaLightingEffect&>(list) : a;

        std::vector<BYTE> withAlpha(std::size_t(width) * height * 4 + 1), without(withAlpha.size());
        KaSurface s, t;
        ASSERT_TRUE(s.Wrap(withAlpha.data() + offset, width, height, width * 4, format));
        ASSERT_TRUE(t.Wrap(without.data() + offset, width, height, width * 4, format));
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            s.SetValue(x, y, Alpha(x, y) | Word(x, y));
            t.SetValue(x, y, Word(x, y));
          }
        }
        KaLightingPainter painter;
        ASSERT_TRUE(painter.Paint(effect, s));
        ASSERT_TRUE(KaLightingPainter().Paint(effect, t));
        int lit = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            ASSERT_EQ(s.GetValue(x, y), Alpha(x, y) | t.GetValue(x, y))
                << "format " << format << ", offset " << offset << ", scene " << scene << ", pixel (" << x << ", "
                << y << ")";
            lit += t.GetValue(x, y) != Word(x, y);
          }
        }
        EXPECT_GT(lit, 1000) << "scene " << scene;
      }
    }
  }
}

}  // namespace
