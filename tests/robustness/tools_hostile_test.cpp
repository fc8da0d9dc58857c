// Colour tools, drawing primitives and display format queries under hostile
// arguments: any colour word, step count and index; lines, outlines and
// quarter-turn copies with coordinates anywhere in the unsigned range on
// small clipped surfaces of every format. Nothing outside the clipping
// rectangle may change.

#include <cstdint>
#include <vector>

#include "kafx/kafx.h"
#include "robustness/hostile.h"

namespace {

const std::vector<DWORD> kColors = {0x00000000u, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00123456u, 0xFF00FF00u, 0x80808080u};
const std::vector<unsigned> kCounts = {0u, 1u, 2u, 3u, 4u, 255u, 256u, 4000u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};

TEST(HostileTools, ColorInterpolation) {
  for (DWORD from : kColors) {
    for (DWORD to : kColors) {
      for (unsigned steps : kCounts) {
        for (unsigned index : kCounts) {
          const DWORD c = KaColorTools::InterpolateColor(from, to, steps, index);
          ASSERT_EQ(c >> 24, 0u) << std::hex << from << " " << to << std::dec << " " << steps << " " << index;
          if (steps == 0) {
            ASSERT_EQ(c, 0x00FFFFFFu);
          } else if (index == 0) {
            ASSERT_EQ(c, from & 0x00FFFFFFu);
          } else if (index == steps) {
            ASSERT_EQ(c, to & 0x00FFFFFFu);
          }
        }
      }
      // Lists: count entries (count - 2 without the ends), none for short
      // counts; long ones only up to a few thousand, the caller's choice.
      for (unsigned count : {0u, 1u, 2u, 3u, 4u, 4000u}) {
        const LIST<DWORD> inclusive = KaColorTools::GetColorInterpolationsInclusive(from, to, count);
        const LIST<DWORD> exclusive = KaColorTools::GetColorInterpolationsExclusive(from, to, count);
        ASSERT_EQ(inclusive.GetCount(), count < 2 ? 0 : int(count));
        ASSERT_EQ(exclusive.GetCount(), count < 3 ? 0 : int(count) - 2);
      }
    }
    ASSERT_EQ(GetInvertedColor(from) >> 24, 0u);
    ASSERT_EQ(GetInvertedColor(GetInvertedColor(from)), from & 0x00FFFFFFu);
  }
}

const std::vector<unsigned> kCoordinates = {0u,          1u,          2u,          7u,          15u,
                                            16u,         17u,         0x7FFFFFFFu, 0x80000000u, 0x80000001u,
                                            0xFFFFFFFEu, 0xFFFFFFFFu};

constexpr int kSide = 16;
constexpr DWORD kSentinel = 0x00A05030u;

// A small surface of the given format, filled with the sentinel colour and
// clipped to (3, 4)-(11, 13): the primitives may only touch that window.
struct ClippedSurface {
  HDC dc;
  CRect clip = CRect(3, 4, 11, 13);
  explicit ClippedSurface(KaSurface::FORMAT format) : dc(CreateMemoryDC(kSide, kSide, format)) {
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) SetPixelV(dc, x, y, kSentinel);
    }
    outside = GetPixel(dc, 0, 0);  // the sentinel as this format stores it
    SetClipRect(dc, &clip);
  }
  ~ClippedSurface() { DeleteDC(dc); }
  // Whether every pixel outside the clipping rectangle still holds the
  // sentinel (read with the clip lifted).
  bool OutsideUntouched() {
    SetClipRect(dc, nullptr);
    bool same = true;
    for (int y = 0; y < kSide && same; ++y) {
      for (int x = 0; x < kSide && same; ++x) {
        if (!clip.PtInRect(CPoint(x, y))) same = GetPixel(dc, x, y) == outside;
      }
    }
    SetClipRect(dc, &clip);
    return same;
  }
  DWORD outside = 0;
};

const KaSurface::FORMAT kFormats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                      KaSurface::RGB_24,    KaSurface::RGB_32,  KaSurface::RGB_32_NO_MASKS};

TEST(HostileTools, LinesAndOutlines) {
  for (KaSurface::FORMAT format : kFormats) {
    ClippedSurface s(format);
    ASSERT_NE(s.dc, nullptr);
    for (unsigned x1 : kCoordinates) {
      for (unsigned y1 : kCoordinates) {
        for (unsigned x2 : {0u, 9u, 0x80000000u, 0xFFFFFFFFu}) {
          for (unsigned y2 : {0u, 12u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            KaPrimitives::DrawLine(s.dc, x1, y1, x2, y2, 0x00FFFFFFu);
            KaPrimitives::DrawInvertedLine(s.dc, x2, y2, x1, y1);
            KaPrimitives::DrawRectangle(s.dc, x1, y1, x2, y2, 0x000000FFu);
            KaPrimitives::DrawInvertedRectangle(s.dc, x2, y1, x1, y2);
          }
        }
      }
    }
    EXPECT_TRUE(s.OutsideUntouched()) << "format " << format;
  }
  // A null device context draws nothing and does not fail.
  KaPrimitives::DrawLine(nullptr, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
  KaPrimitives::DrawInvertedRectangle(nullptr, 0, 0, 5, 5);
}

// Drawing the same inverted outline twice restores the surface, wherever it
// lies in the coordinate range.
TEST(HostileTools, InvertedOutlineTwiceRestores) {
  ClippedSurface s(KaSurface::RGB_32);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) SetPixelV(s.dc, x, y, DWORD(x * 16 + y * 4096 + 7));
  }
  std::vector<DWORD> before;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) before.push_back(GetPixel(s.dc, x, y));
  }
  for (unsigned left : kCoordinates) {
    for (unsigned top : kCoordinates) {
      KaPrimitives::DrawInvertedRectangle(s.dc, left, top, 10, 0xFFFFFFFFu - top);
      KaPrimitives::DrawInvertedRectangle(s.dc, left, top, 10, 0xFFFFFFFFu - top);
    }
  }
  int i = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x, ++i) ASSERT_EQ(GetPixel(s.dc, x, y), before[i]) << x << ", " << y;
  }
}

TEST(HostileTools, QuarterTurnCopy) {
  for (KaSurface::FORMAT format : {KaSurface::PALETTE_8, KaSurface::RGB_24, KaSurface::RGB_32}) {
    ClippedSurface s(format);
    for (const CRect& source : hostile::Rects()) {
      for (unsigned x : kCoordinates) {
        for (unsigned y : {0u, 5u, 0x80000000u, 0xFFFFFFFFu}) RotateAndCopy90(s.dc, source, x, y);
      }
    }
    EXPECT_TRUE(s.OutsideUntouched()) << "format " << format;
  }
  RotateAndCopy90(nullptr, CRect(0, 0, 3, 3), 0, 0);
}

TEST(HostileTools, PixelFormats) {
  int red = -1, green = -1, blue = -1;
  EXPECT_EQ(GetRGBBitsPerPixel(nullptr, &red, &green, &blue), 0);
  EXPECT_EQ(red, -1);
  BITMAPINFOHEADER header{};
  EXPECT_EQ(GetOptimalDIBFormat(nullptr, &header), 0);
  for (KaSurface::FORMAT format : kFormats) {
    HDC dc = CreateMemoryDC(1, 1, format);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetOptimalDIBFormat(dc, nullptr), 0);
    red = green = blue = -1;
    if (GetRGBBitsPerPixel(dc, &red, &green, &blue)) {
      EXPECT_GE(red, 0);
      EXPECT_LE(red + green + blue, GetDeviceCaps(dc, BITSPIXEL));
    }
    DeleteDC(dc);
  }
}

}  // namespace
