// Surfaces, device contexts and the tick source.
#include <cstdio>

#include "kafx/kafx.h"

DWORD g_now = 5000;  // a clock the program drives itself

int main() {
  // 64 x 48 pixels of 16-bit 5-6-5, owned by the surface and zero-filled.
  KaSurface screen;
  if (!screen.Allocate(64, 48, KaSurface::RGB_565)) return 1;

  // A device context draws on the surface; colours are 0x00BBGGRR.
  KaDeviceContext dc;
  if (!dc.CreateSurfaceDC(&screen)) return 1;
  SetPixelV(dc, 3, 4, 0x000000FF);                      // red
  const bool red = screen.GetValue(3, 4) == 0xF800;     // stored as 5-6-5
  const bool back = GetPixel(dc, 3, 4) == 0x000000FF;   // read as a colour

  // Writes outside the clipping rectangle are ignored and answer FALSE.
  const CRect left(0, 0, 32, 48);
  SetClipRect(dc, &left);
  const bool clipped = !SetPixelV(dc, 40, 4, 0x00FFFFFF);

  // Memory the application owns (an SDL surface's pixels, say) is wrapped,
  // not copied. RGB_32 pixels are 0x00RRGGBB words.
  static DWORD pixels[16 * 16];
  KaSurface wrapped;
  wrapped.Wrap(pixels, 16, 16, 16 * sizeof(DWORD), KaSurface::RGB_32);
  wrapped.SetColor(1, 1, 0x00336699);
  const bool inPlace = pixels[16 + 1] == 0x00996633;

  // Every clock read of kafx goes through one replaceable source.
  KaSetTickSource([] { return g_now; });
  const bool fake = GetTickCount() == 5000;
  KaSetTickSource(nullptr);  // the system clock again

  std::printf("%d x %d, %d bits a pixel\n", dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES),
              dc.GetDeviceCaps(BITSPIXEL));
  return red && back && clipped && inPlace && fake ? 0 : 1;
}
