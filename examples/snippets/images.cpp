// Image files: sizes, BMP rectangles, decoded PNG and JPEG pixels, device
// bitmaps. Usage: images FILE.bmp FILE.png
#include <cstdio>
#include <cstdlib>

#include "kafx/kafx.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* bmp = argv[1];
  const char* png = argv[2];

  // The reader is chosen by the extension: .bmp, .jpg, .jpe or .png.
  unsigned width = 0, height = 0;
  if (!GetImageDimensions(bmp, &width, &height)) return 1;

  // A rectangle of a BMP file, rows top-down, as the file's bytes (blue,
  // green, red at 24 bits). A malloc buffer: free it.
  unsigned size = 0;
  DWORD bits = 0;
  unsigned char* data = ExtractColorData(bmp, CRect(0, 0, 4, 2), size, bits);
  const bool extracted = data && size == 4 * 2 * 3 && bits == 24;
  std::free(data);

  // PNG and JPEG pixels decode on first use; the object is shared by count.
  REF_PTR<KaRGBImagePointer> image(new KaRGBImagePointer(png));
  const bool decoded = image->IsValid() && image->GetPixels() != nullptr;
  const DWORD corner = image->GetPixel(0, 0);  // 0x00BBGGRR

  // A device bitmap in a 5-6-5 display's format, packed from the BMP file.
  KaDeviceContext display;
  if (!display.CreateMemoryDC(1, 1, KaSurface::RGB_565)) return 1;
  KaCompatibleBitmap bitmap(&display);
  const bool packed = bitmap.LoadFromFile(bmp, CRect(0, 0, int(width), int(height)));
  const KaSurface* pixels = bitmap.GetSurface();  // 16-bit words, read through ToColor

  std::printf("%u x %u BMP; PNG corner 0x%06X; bitmap %d x %d\n", width, height, unsigned(corner),
              pixels ? pixels->Width() : 0, pixels ? pixels->Height() : 0);
  return extracted && decoded && packed && pixels && pixels->Format() == KaSurface::RGB_565 ? 0 : 1;
}
