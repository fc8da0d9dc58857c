// kafx beside libX11: Xlib.h defines None, Bool, Status, True, False,
// Success, Always and many more as macros, and Xmd.h declares global BYTE
// and BOOL of its own. With KAFX_NO_GLOBAL_NAMES the library's names stay in
// namespace kafx, so including kafx.h after them compiles, and both sets of
// names can be used side by side.

// GoogleTest first: it is not written to live beside Xlib's macros.
#include <gtest/gtest.h>

#include <type_traits>

#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xutil.h>

#define KAFX_NO_GLOBAL_NAMES
#include "kafx/kafx.h"

namespace {

// The global names are X11's, the library's are only in kafx::.
static_assert(std::is_same_v<::BOOL, CARD8>, "BOOL is Xmd.h's");
static_assert(std::is_same_v<::BYTE, CARD8>, "BYTE is Xmd.h's");
static_assert(std::is_same_v<kafx::BOOL, int>, "kafx::BOOL is the library's");
static_assert(sizeof(kafx::DWORD) == 4, "kafx::DWORD is 32 bits");

TEST(X11Names, FillAndPixelsThroughADeviceContext) {
  kafx::KaSurface surface;
  ASSERT_TRUE(surface.Allocate(8, 6, kafx::KaSurface::RGB_32));
  ASSERT_TRUE(kafx::KaFillRect(surface, kafx::CRect(2, 1, 5, 4), kafx::KaColorFromRGB(0x33, 0x66, 0x99)));

  kafx::HDC dc = kafx::CreateSurfaceDC(&surface);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(kafx::GetPixel(dc, 2, 1), kafx::COLORREF(0x00996633));
  EXPECT_EQ(kafx::GetPixel(dc, 4, 3), kafx::COLORREF(0x00996633));
  EXPECT_EQ(kafx::GetPixel(dc, 5, 3), kafx::COLORREF(0));
  EXPECT_EQ(kafx::GetPixel(dc, 8, 0), kafx::CLR_INVALID);
  // X11's True and the library's BOOL meet in one expression.
  EXPECT_EQ(kafx::SetPixelV(dc, 0, 0, 0x000000FF), True);
  EXPECT_EQ(kafx::DeleteDC(dc), True);
  EXPECT_EQ(surface.GetColor(0, 0), kafx::KaColorFromRGB(0xFF, 0, 0));
}

TEST(X11Names, HalfTurnPaintedByTheTransformPainter) {
  kafx::KaSurface source, target;
  ASSERT_TRUE(source.Allocate(4, 4, kafx::KaSurface::RGB_32));
  ASSERT_TRUE(target.Allocate(4, 4, kafx::KaSurface::RGB_32));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) source.SetValue(x, y, kafx::DWORD(y * 4 + x + 1));
  }
  kafx::KaRotation turn(kafx::CRect(0, 0, 4, 4), 180);
  turn.CenterAxis();
  kafx::KaTransformPainter painter;
  ASSERT_TRUE(painter.Paint(turn, source, target));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(target.GetValue(x, y), source.GetValue(3 - x, 3 - y)) << x << ", " << y;
    }
  }
}

}  // namespace
