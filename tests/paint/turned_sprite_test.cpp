// A sprite turned whole (KaRotation::SetSprite) and painted with placement:
// one paint does what SDL_RenderCopyEx does. Every target pixel is what the
// rotation's formula, unbounded by any Area, says: the sprite's pixel where
// the formula lands in the sprite (copied, or blended over by KaBlendBlit's
// rule), the background untouched everywhere else; and a smooth paint's
// soft border past the sprite's sides.

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "kafx/base/rounding.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/tools/surface_ops.h"
#include "kafx/transforms/rotation.h"
#include "support/rotation_formula.h"
#include "paint/surfaces.h"

namespace {

using paint_test::Hash;
using paint_test::Make;
using paint_test::SameImage;

// 32-bit pixels with soft alpha: transparent, opaque and every level between.
void MakeSprite(KaSurface& sprite, int width, int height) {
  ASSERT_TRUE(Make(sprite, width, height, KaSurface::RGB_32, 41));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const DWORD h = Hash(x, y, 9);
      const DWORD alpha = (h >> 30) == 0 ? 0 : (h >> 30) == 1 ? 0xFF000000 : h & 0xFF000000;
      sprite.SetValue(x, y, (sprite.GetValue(x, y) & 0x00FFFFFF) | alpha);
    }
  }
}

class TurnedSpritePaint
    : public ::testing::TestWithParam<std::tuple<CSize, double, KaTransformPainter::COMPOSITE, CPoint>> {};

TEST_P(TurnedSpritePaint, PaintsTheFormulaOverTheBackground) {
  const auto [size, degrees, composite, centre] = GetParam();
  KaSurface sprite, background;
  MakeSprite(sprite, size.cx, size.cy);
  ASSERT_TRUE(Make(background, 96, 80, KaSurface::RGB_32, 3));
  for (int y = 0; y < background.Height(); ++y) {
    for (int x = 0; x < background.Width(); ++x) background.SetValue(x, y, background.GetValue(x, y) | 0xFF000000);
  }

  CPoint at;
  KaRotation spin = KaRotation::ForSprite(size.cx, size.cy, centre, degrees, at);
  const CRect placed(at, size);
  KaSurface want = background.Copy();
  int shown = 0;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      const CPoint p = RotationFormula(spin, x, y);
      if (!placed.PtInRect(p)) continue;
      ++shown;
      const CRect one(p.x - at.x, p.y - at.y, p.x - at.x + 1, p.y - at.y + 1);
      ASSERT_TRUE(composite == KaTransformPainter::COPY ? KaBlit(sprite, one, want, x, y)
                                                        : KaBlendBlit(sprite, one, want, x, y));
    }
  }
  ASSERT_GT(shown, 0);

  for (const auto path : {KaTransformPainter::FAST, KaTransformPainter::PER_PIXEL}) {
    KaTransformPainter painter(path);
    painter.Composite = composite;
    KaSurface got = background.Copy();
    ASSERT_TRUE(painter.Paint(spin, sprite, at, got));
    EXPECT_TRUE(SameImage(got, want)) << (path == KaTransformPainter::FAST ? "fast" : "per pixel");
  }
}

INSTANTIATE_TEST_SUITE_P(
    SizesAnglesAndPlaces, TurnedSpritePaint,
    ::testing::Combine(::testing::Values(CSize(17, 17), CSize(16, 16), CSize(21, 10), CSize(12, 7)),
                       ::testing::Values(0.0, 30.0, 45.0, 90.0, 180.0, -123.4),
                       ::testing::Values(KaTransformPainter::COPY, KaTransformPainter::ALPHA_OVER),
                       // Inside the target, and across its top-left corner.
                       ::testing::Values(CPoint(48, 40), CPoint(3, 2))));

// The pixel past each side of the sprite is in Area, so a smooth paint with
// soft edges blends the border a half-pixel placement moves there.
TEST(TurnedSpriteSmooth, TheSoftBorderPastEachSideIsPainted) {
  KaSurface sprite, target;
  ASSERT_TRUE(sprite.Allocate(8, 6, KaSurface::RGB_32) && target.Allocate(40, 40, KaSurface::RGB_32));
  ASSERT_TRUE(KaFillRectValue(sprite, CRect(0, 0, 8, 6), 0xFFFFFFFF) &&
              KaFillRectValue(target, CRect(0, 0, 40, 40), 0xFF000000));
  struct Row {
    double dx, dy;
    CPoint past;  // just off the sprite, on the side the placement moves it to
  };
  CPoint at;
  const KaRotation aimed = KaRotation::ForSprite(8, 6, CPoint(20, 20), 0.0, at);
  const Row rows[] = {{0.5, 0, CPoint(at.x + 8, 20)}, {-0.5, 0, CPoint(at.x - 1, 20)},
                      {0, 0.5, CPoint(20, at.y + 6)}, {0, -0.5, CPoint(20, at.y - 1)}};
  for (const Row& row : rows) {
    KaRotation spin = aimed;
    ASSERT_TRUE(spin.SetPlacement(row.dx, row.dy));
    KaTransformPainter painter;
    painter.Sampling = KaTransformPainter::SMOOTH;
    painter.Edges = KaTransformPainter::SOFT;
    KaSurface got = target.Copy();
    ASSERT_TRUE(painter.Paint(spin, sprite, at, got));
    EXPECT_EQ(got.GetValue(row.past.x, row.past.y), 0xFF808080u) << row.dx << "," << row.dy;
  }
}

}  // namespace
