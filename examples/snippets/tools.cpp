// Colour tools, drawing primitives and the display's pixel format.
#include <cstdio>

#include "kafx/kafx.h"

int main() {
  // A quarter of the way from black to white, truncated toward the start.
  const bool quarter = KaColorTools::InterpolateColor(0x00000000, 0x00FFFFFF, 4, 1) == 0x003F3F3F;
  // Eight colours from red toward blue (blue itself is not in the list).
  const LIST<DWORD> gradient = KaColorTools::GetColorInterpolationsInclusive(0x000000FF, 0x00FF0000, 8);
  const bool inverse = GetInvertedColor(0x00102030) == 0x00EFDFCF;

  KaDeviceContext dc;
  if (!dc.CreateMemoryDC(32, 32, KaSurface::RGB_565)) return 1;
  KaPrimitives::DrawLine(dc, 0, 0, 31, 10, 0x0000FF00);
  const bool drawn = GetPixel(dc, 31, 10) == 0x0000FF00;

  // An inverted outline drawn twice leaves every pixel as it was.
  KaPrimitives::DrawInvertedRectangle(dc, 2, 2, 29, 29);
  const bool shown = GetPixel(dc, 2, 20) == 0x00FFFFFF;
  KaPrimitives::DrawInvertedRectangle(dc, 2, 2, 29, 29);
  const bool gone = GetPixel(dc, 2, 20) == 0x00000000;

  // The rectangle (0, 0)-(4, 2) copied a quarter turn clockwise to (10, 10).
  SetPixelV(dc, 0, 0, 0x000000FF);
  RotateAndCopy90(dc, CRect(0, 0, 4, 2), 10, 10);
  const bool turned = GetPixel(dc, 13, 10) == 0x000000FF;  // source row 0 is column 10 + 4 - 1

  int red = 0, green = 0, blue = 0;
  GetRGBBitsPerPixel(dc, &red, &green, &blue);
  std::printf("%d colours; channels %d-%d-%d\n", gradient.GetCount(), red, green, blue);
  return quarter && inverse && drawn && shown && gone && turned && red == 5 && green == 6 && blue == 5 ? 0 : 1;
}
