// kafx.h after libX11's headers with the global names on (the default): the
// names come through a using-directive, not one declaration each, so a name
// both declare (BYTE, BOOL) clashes only where code names it unqualified,
// and everything else is used as before.

#include <gtest/gtest.h>

#include <type_traits>

#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xutil.h>

#include "kafx/kafx.h"

namespace {

static_assert(std::is_same_v<::BOOL, CARD8>, "the global BOOL is still Xmd.h's");
static_assert(std::is_same_v<kafx::BOOL, int>, "kafx::BOOL is the library's");

TEST(X11DefaultNames, UnqualifiedNamesBesideX11) {
  KaSurface surface;
  ASSERT_TRUE(surface.Allocate(4, 4, KaSurface::RGB_565));
  ASSERT_TRUE(KaFillRect(surface, CRect(1, 1, 3, 3), KaColorFromRGB(0xFF, 0, 0)));
  HDC dc = CreateSurfaceDC(&surface);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetPixel(dc, 1, 1), COLORREF(0x000000FF));
  EXPECT_EQ(GetPixel(dc, 0, 0), COLORREF(0));
  EXPECT_EQ(surface.GetValue(2, 2), DWORD(0xF800));
  const kafx::BOOL deleted = DeleteDC(dc);
  EXPECT_EQ(deleted, True);
}

}  // namespace
