#include "kafx/platform/surface.h"

#include <gtest/gtest.h>

namespace {

TEST(SurfaceTest, AllocationKeepsTheOldSurfaceOnFailure) {
  KaSurface s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetColor(0, 0), KaSurface::kInvalidColor);
  EXPECT_FALSE(s.SetColor(0, 0, 0));

  ASSERT_TRUE(s.Allocate(5, 3, KaSurface::RGB_24));
  EXPECT_TRUE(s.OwnsBits());
  EXPECT_EQ(s.Pitch(), 15);  // rows back to back, even for an odd width
  EXPECT_EQ(s.BitsPerPixel(), 24);
  EXPECT_EQ(s.Row(2), s.Bits() + 30);
  BYTE* bits = s.Bits();
  EXPECT_FALSE(s.Allocate(0, 3, KaSurface::RGB_24));
  EXPECT_FALSE(s.Allocate(5, -1, KaSurface::RGB_24));
  EXPECT_FALSE(s.Allocate(32768, 32768, KaSurface::RGB_32));  // 4 GiB, over the limit
  EXPECT_FALSE(s.Allocate(5, 3, static_cast<KaSurface::FORMAT>(99)));
  EXPECT_EQ(s.Bits(), bits);
  EXPECT_EQ(s.Width(), 5);

  ASSERT_TRUE(s.Allocate(2, 2, KaSurface::RGB_565));  // replaces and frees the old pixels
  EXPECT_EQ(s.Pitch(), 4);
  s.Release();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Width(), 0);
}

// Every 16-bit value survives a read and a write, and the inverse of its
// colour is its bitwise complement: inverted drawing twice restores it.
TEST(SurfaceTest, SixteenBitValuesRoundTripAndInvertExactly) {
  for (KaSurface::FORMAT format : {KaSurface::RGB_565, KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS}) {
    KaSurface s;
    ASSERT_TRUE(s.Allocate(1, 1, format));
    const DWORD used = format == KaSurface::RGB_565 ? 0xFFFF : 0x7FFF;
    for (DWORD v = 0; v <= used; ++v) {
      const DWORD color = s.ToColor(v);
      ASSERT_EQ(s.FromColor(color), v) << format << ": " << v;
      ASSERT_EQ(s.FromColor(~color & 0x00FFFFFF), ~v & used) << format << ": " << v;
    }
  }
}

TEST(SurfaceTest, TheDefaultPaletteHoldsTheInverseOfEveryEntry) {
  KaSurface s;
  ASSERT_TRUE(s.Allocate(1, 1, KaSurface::PALETTE_8));
  for (DWORD i = 0; i < 256; ++i) {
    ASSERT_EQ(s.FromColor(s.Palette()[i]), i);
    ASSERT_EQ(s.FromColor(~s.Palette()[i] & 0x00FFFFFF), 255 - i);
  }
  EXPECT_EQ(s.Palette()[0xE0], 0x000000FFu);  // index rrrgggbb: full red
  EXPECT_EQ(s.Palette()[0x03], 0x00FF0000u);  // full blue
}

TEST(SurfaceTest, PaletteWritesTakeTheNearestEntry) {
  KaSurface s;
  ASSERT_TRUE(s.Allocate(2, 1, KaSurface::PALETTE_8));
  // Black, red 100, red 200, then black again: ties go to the lowest index.
  DWORD colors[256] = {0x00000000, 0x00000064, 0xFF0000C8};
  s.SetPalette(colors, 300);  // clamped to 256
  EXPECT_EQ(s.Palette()[2], 0x000000C8u);  // the top byte is dropped
  EXPECT_EQ(s.FromColor(0x00000031), 0u);
  EXPECT_EQ(s.FromColor(0x00000032), 0u);  // 50 from black and red 100: the lower index
  EXPECT_EQ(s.FromColor(0x000000B0), 2u);
  EXPECT_TRUE(s.SetColor(1, 0, 0x000000B0));
  EXPECT_EQ(s.GetValue(1, 0), 2u);
  EXPECT_EQ(s.GetColor(1, 0), 0x000000C8u);
  s.SetPalette(colors, -1);  // ignored
  s.SetPalette(nullptr, 3);
  EXPECT_EQ(s.Palette()[1], 0x00000064u);
}

TEST(SurfaceTest, LayoutsNameTheChannelMasks) {
  const KaPixelLayout& rgb565 = KaSurface::Layout(KaSurface::RGB_565);
  EXPECT_EQ(rgb565.bitsPerPixel, 16);
  EXPECT_EQ(rgb565.redMask, 0xF800u);
  EXPECT_TRUE(rgb565.masksReported);
  const KaPixelLayout& plain = KaSurface::Layout(KaSurface::RGB_16_NO_MASKS);
  EXPECT_EQ(plain.redMask, 0x7C00u);
  EXPECT_FALSE(plain.masksReported);
  EXPECT_TRUE(KaSurface::Layout(KaSurface::PALETTE_8).palette);
  EXPECT_EQ(KaSurface::BytesPerPixel(KaSurface::RGB_24), 3);
  EXPECT_EQ(KaSurface::BytesPerPixel(KaSurface::RGB_32_NO_MASKS), 4);
}

}  // namespace
