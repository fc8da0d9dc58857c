#include "kafx/platform/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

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

// Owned pixels start on a 64-byte line, on the heap (small) or mapped
// (large), whatever the row's length; the rows stay back to back.
TEST(SurfaceTest, OwnedPixelsStartOnALine) {
  struct Case {
    int width, height;
    KaSurface::FORMAT format;
  };
  for (const Case& c : {Case{1, 1, KaSurface::PALETTE_8}, Case{5, 3, KaSurface::RGB_24},
                        Case{1000, 1000, KaSurface::RGB_32}, Case{1023, 517, KaSurface::RGB_24}}) {
    KaSurface s;
    ASSERT_TRUE(s.Allocate(c.width, c.height, c.format));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.Bits()) % 64, 0u) << c.width << " x " << c.height;
    EXPECT_EQ(s.Pitch(), c.width * s.BytesPerPixel());
    EXPECT_EQ(s.GetColor(c.width - 1, c.height - 1), 0u);  // zero to the last pixel
    ASSERT_TRUE(s.SetColor(c.width - 1, c.height - 1, 0x00FFFFFF));
  }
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

namespace {

KaSurface Filled(int width, int height, KaSurface::FORMAT format) {
  KaSurface s;
  s.Allocate(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) s.SetValue(x, y, DWORD(x * 31 + y * 7));
  }
  return s;  // returned as a value
}

// Surfaces move (owned or wrapped), live in vectors, and copy only when asked.
TEST(SurfaceTest, SurfacesAreValuesThatMove) {
  KaSurface a = Filled(5, 3, KaSurface::RGB_565);
  const BYTE* bits = a.Bits();
  DWORD palette[1] = {0x00123456};
  a.SetPalette(palette, 1);
  KaSurface b(std::move(a));
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(b.Bits(), bits);
  EXPECT_TRUE(b.OwnsBits());
  EXPECT_EQ(b.Format(), KaSurface::RGB_565);
  EXPECT_EQ(b.Palette()[0], 0x00123456u);
  EXPECT_EQ(b.GetValue(4, 2), DWORD(4 * 31 + 2 * 7));

  BYTE memory[2 * 8] = {};
  KaSurface wrapped;
  ASSERT_TRUE(wrapped.Wrap(memory, 2, 2, 8, KaSurface::RGB_32));
  b = std::move(wrapped);  // b's own pixels are freed (ASan would see a leak)
  EXPECT_EQ(b.Bits(), memory);
  EXPECT_FALSE(b.OwnsBits());
  EXPECT_EQ(b.Pitch(), 8);

  std::vector<KaSurface> frames;
  for (int i = 0; i < 20; ++i) frames.push_back(Filled(3 + i, 2, KaSurface::RGB_32));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(frames[i].GetValue(2 + i, 1), DWORD((2 + i) * 31 + 7));

  // A deep copy: its own pixels, rows back to back, the same values and palette.
  b.SetValue(1, 1, 0xAABBCCDD);
  const KaSurface copy = b.Copy();
  EXPECT_NE(copy.Bits(), b.Bits());
  EXPECT_TRUE(copy.OwnsBits());
  EXPECT_EQ(copy.Pitch(), 8);
  EXPECT_EQ(copy.GetValue(1, 1), 0xAABBCCDDu);
  KaSurface indexed = Filled(2, 2, KaSurface::PALETTE_8);
  indexed.SetPalette(palette, 1);
  EXPECT_EQ(indexed.Copy().Palette()[0], 0x00123456u);
  EXPECT_TRUE(KaSurface().Copy().IsEmpty());
}

// Colours are 0x00BBGGRR, words of RGB_32 and RGB_24 0x00RRGGBB: the static
// conversions name the order and agree with a surface's own.
TEST(SurfaceTest, ColourAndWordConversionsPerFormat) {
  struct Case {
    KaSurface::FORMAT format;
    DWORD color, word;
  };
  const Case cases[] = {
      {KaSurface::RGB_32, 0x000000FF, 0x00FF0000},     {KaSurface::RGB_32, 0x00332211, 0x00112233},
      {KaSurface::RGB_32_NO_MASKS, 0x00FF0000, 0x000000FF}, {KaSurface::RGB_24, 0x0000FF00, 0x0000FF00},
      {KaSurface::RGB_565, 0x000000FF, 0xF800},         {KaSurface::RGB_565, 0x00FF0000, 0x001F},
      {KaSurface::RGB_555, 0x000000FF, 0x7C00},         {KaSurface::RGB_16_NO_MASKS, 0x0000FF00, 0x03E0},
      {KaSurface::PALETTE_8, 0x000000FF, 0xE0},         {KaSurface::PALETTE_8, 0x00FFFFFF, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KaSurface::WordFromColor(c.format, c.color), c.word) << c.format;
    EXPECT_EQ(KaSurface::ColorFromWord(c.format, c.word), c.color) << c.format;
    KaSurface s;
    ASSERT_TRUE(s.Allocate(1, 1, c.format));
    for (DWORD color = 0; color < 0x01000000; color += 0x010305) {
      ASSERT_EQ(KaSurface::WordFromColor(c.format, color), s.FromColor(color)) << c.format << " " << color;
      ASSERT_EQ(KaSurface::ColorFromWord(c.format, color & 0xFFFF), s.ToColor(color & 0xFFFF)) << c.format;
    }
  }
  EXPECT_EQ(KaColorFromRGB(0x11, 0x22, 0x33), 0x00332211u);
}

}  // namespace
