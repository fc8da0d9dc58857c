// The device-context forms: each draws what its surface operation draws,
// limited to the target's clipping rectangle, and refuses what it cannot do.

#include "kafx/tools/device_blits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kafx/tools/surface_ops.h"

namespace {

KaSurface Pattern(int width, int height, KaSurface::FORMAT format, DWORD seed) {
  KaSurface s;
  EXPECT_TRUE(s.Allocate(width, height, format));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      s.SetValue(x, y, (x + y) % 5 == 0 ? s.FromColor(0x00FF00FF) : seed >> 2);
    }
  }
  return s;
}

bool Same(const KaSurface& a, const KaSurface& b) {
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Width()) * a.BytesPerPixel()) != 0) return false;
  }
  return true;
}

struct DeviceBlits : testing::Test {
  KaSurface source = Pattern(20, 12, KaSurface::RGB_32, 1);
  KaSurface target = Pattern(30, 20, KaSurface::RGB_565, 2);
  KaSurface expected = target.Copy();
  KaDeviceContext from, to;
  void SetUp() override {
    ASSERT_TRUE(from.CreateSurfaceDC(&source));
    ASSERT_TRUE(to.CreateSurfaceDC(&target));
  }
  // What a surface operation drew on `expected`, kept to the clip.
  void ClipExpected(const CRect& clip, const KaSurface& before) {
    for (int y = 0; y < expected.Height(); ++y) {
      for (int x = 0; x < expected.Width(); ++x) {
        if (!clip.PtInRect(CPoint(x, y))) expected.SetValue(x, y, before.GetValue(x, y));
      }
    }
  }
};

TEST_F(DeviceBlits, EachDrawsItsSurfaceOperationWithinTheClip) {
  const CRect clip(2, 3, 25, 17);
  ASSERT_TRUE(SetClipRect(to, &clip));
  const KaSurface before = target.Copy();

  ASSERT_TRUE(BitBlt(to, 4, -2, 18, 10, from, 1, 1, SRCCOPY));
  ASSERT_TRUE(KaBlit(source, CRect(1, 1, 19, 11), expected, 4, -2));
  ClipExpected(clip, before);
  EXPECT_TRUE(Same(target, expected));

  SetStretchBltMode(to, HALFTONE);
  ASSERT_TRUE(StretchBlt(to, 0, 0, 30, 20, from, 2, 2, 10, 7, SRCCOPY));
  ASSERT_TRUE(KaStretchBlit(source, CRect(2, 2, 12, 9), expected, CRect(0, 0, 30, 20), KA_BILINEAR));
  ClipExpected(clip, before);
  EXPECT_TRUE(Same(target, expected));

  ASSERT_TRUE(TransparentBlt(to, 1, 1, 20, 12, from, 0, 0, 20, 12, 0x00FF00FF));
  ASSERT_TRUE(KaBlitKeyed(source, CRect(0, 0, 20, 12), expected, 1, 1, 0x00FF00FF));
  ClipExpected(clip, before);
  EXPECT_TRUE(Same(target, expected));

  const BLENDFUNCTION premultiplied = {AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(to, 3, 3, 20, 12, from, 0, 0, 20, 12, premultiplied));
  ASSERT_TRUE(KaBlendBlit(source, CRect(0, 0, 20, 12), expected, 3, 3, 200, KA_PREMULTIPLIED_ALPHA));
  ClipExpected(clip, before);
  EXPECT_TRUE(Same(target, expected));

  // Without AC_SRC_ALPHA the source is opaque: the constant alone mixes.
  KaSurface opaque = source.Copy();
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) opaque.SetValue(x, y, opaque.GetValue(x, y) | 0xFF000000);
  }
  const BLENDFUNCTION constant = {AC_SRC_OVER, 0, 77, 0};
  ASSERT_TRUE(AlphaBlend(to, 0, 0, 20, 12, from, 0, 0, 20, 12, constant));
  ASSERT_TRUE(KaBlendBlit(opaque, CRect(0, 0, 20, 12), expected, 0, 0, 77, KA_PREMULTIPLIED_ALPHA));
  ClipExpected(clip, before);
  EXPECT_TRUE(Same(target, expected));

  ASSERT_TRUE(BitBlt(to, 0, 0, 30, 20, nullptr, 0, 0, WHITENESS));
  ASSERT_TRUE(KaFillRect(expected, CRect(0, 0, 30, 20), 0x00FFFFFF));
  ClipExpected(clip, before);
  EXPECT_TRUE(Same(target, expected));
}

TEST_F(DeviceBlits, RefusalsDrawNothing) {
  const KaSurface before = target.Copy();
  EXPECT_FALSE(BitBlt(to, 0, 0, -3, 4, from, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(to, 0, 0, 3, 4, from, 0, 0, 0x00EE0086));  // SRCPAINT: not here
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 3, 4, from, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(to, 0, 0, 3, 4, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(StretchBlt(to, 0, 0, 3, 4, from, 0, 0, 3, -4, SRCCOPY));
  EXPECT_FALSE(BitBlt(to, 2147483600, 0, 100, 4, from, 0, 0, SRCCOPY));
  EXPECT_FALSE(AlphaBlend(to, 0, 0, 3, 3, from, 0, 0, 3, 3, BLENDFUNCTION{1, 0, 255, AC_SRC_ALPHA}));
  EXPECT_FALSE(AlphaBlend(to, 0, 0, 3, 3, from, 0, 0, 3, 3, BLENDFUNCTION{AC_SRC_OVER, 1, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(SetStretchBltMode(to, 9), 0);
  EXPECT_EQ(GetStretchBltMode(to), BLACKONWHITE);
  EXPECT_TRUE(Same(target, before));
}

}  // namespace
