// Device bitmaps: the source written as a 24-bit BMP file, loaded by
// KaCompatibleBitmap into bitmaps of three display formats, and shown
// decoded back through each bitmap's own pixel format.

#include "bmp_writer.h"
#include "canvas.h"
#include "steps.h"

namespace {

// One target pixel format: its name goes into the step's label and caption, its file into the
// PNG's name.
struct Display {
  KaSurface::FORMAT format;
  const char* name;
  const char* file;
};

// The order matters to the detail picture: it walks this table by index with a count of 3, so
// entry k lands in column k + 1, and its caption names the formats in this same order.
constexpr Display kDisplays[] = {
    {KaSurface::RGB_565, "5-6-5", "bitmap-565"},
    {KaSurface::RGB_555, "5-5-5", "bitmap-555"},
    {KaSurface::RGB_32, "32-bit", "bitmap-32"},
};

// Loads the whole BMP file into a bitmap compatible with a display of the
// given format and copies its pixels, decoded, into out (RGB_32).
bool LoadPacked(const std::string& bmpPath, const KaSurface& source, KaSurface::FORMAT format, KaSurface& out,
                std::string& error) {
  // code: bitmap
  KaDeviceContext display;
  if (!display.CreateMemoryDC(1, 1, format)) {
    error = "cannot make the display's device context";
    return false;
  }
  KaCompatibleBitmap bitmap(&display);
  if (!bitmap.LoadFromFile(bmpPath.c_str(), CRect(0, 0, source.Width(), source.Height()))) {
    error = "KaCompatibleBitmap::LoadFromFile failed on " + bmpPath;
    return false;
  }
  const KaSurface* pixels = bitmap.GetSurface();
  // end code
  if (!pixels || !KaConvertSurface(*pixels, KaSurface::RGB_32, out)) {
    error = "out of memory";
    return false;
  }
  return true;
}

// What the display tells of itself: its bits per pixel and channel widths.
std::string DescribeDisplay(KaSurface::FORMAT format) {
  KaDeviceContext display;
  int red = 0, green = 0, blue = 0;
  // An empty answer simply leaves the sentence out of the caption; the leading space below joins
  // it to the text before it.
  if (!display.CreateMemoryDC(1, 1, format) || !GetRGBBitsPerPixel(display, &red, &green, &blue)) return "";
  return " GetDeviceCaps(BITSPIXEL) answers " + std::to_string(display.GetDeviceCaps(BITSPIXEL)) +
         ", GetRGBBitsPerPixel " + std::to_string(red) + ", " + std::to_string(green) + ", " +
         std::to_string(blue) + ".";
}

constexpr int kSide = 40;  // of the detail, in source pixels
constexpr int kZoom = 4;
// One enlarged panel plus the 4-pixel gap after it: 40 * 4 + 4 = 164.
constexpr int kCell = kSide * kZoom + 4;

// Panel (column, row) of the detail picture: the square at (left, top) of
// from, enlarged; with reference, each channel's error against it times 16.
void Enlarge(const KaSurface& from, const KaSurface* reference, KaSurface& sheet, int column, int row, int left,
             int top) {
  for (int y = 0; y < kSide * kZoom; ++y) {
    for (int x = 0; x < kSide * kZoom; ++x) {
      // The integer division repeats each source pixel kZoom times both ways: x from 0 to 3 reads
      // left, x from 4 to 7 reads left + 1. The caller makes sure the whole square lies inside
      // from.
      const DWORD c = from.GetColor(left + x / kZoom, top + y / kZoom);
      DWORD shown = c;
      if (reference) {
        const DWORD r = reference->GetColor(left + x / kZoom, top + y / kZoom);
        shown = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const int a = int((c >> shift) & 0xFF);
          const int b = int((r >> shift) & 0xFF);
          // Scaled so that small losses show: a channel of 205 decoded as 200 gives 5 * 16 = 80. A
          // difference of 16 or more would pass 255 and is clamped, so it cannot spill into the
          // next channel.
          const int e = (a > b ? a - b : b - a) * 16;
          shown |= DWORD(e > 255 ? 255 : e) << shift;
        }
      }
      sheet.SetColor(4 + column * kCell + x, 4 + row * kCell + y, shown);
    }
  }
}

}  // namespace

void AddBitmapSteps(Gallery& gallery, const KaSurface& source, const std::string& bmpPath) {
  gallery.Section("Device bitmaps (KaCompatibleBitmap)",
                  "The source written as a 24-bit BMP file and loaded by KaCompatibleBitmap::LoadFromFile into "
                  "bitmaps compatible with 5-6-5, 5-5-5 and 32-bit displays: each channel truncated to the "
                  "display's width. Shown decoded back from the bitmap's own pixels.");
  for (const Display& display : kDisplays) {
    gallery.Add(std::string("bitmap ") + display.name, display.file,
                std::string("A bitmap for a ") + display.name + " display, decoded back." +
                    DescribeDisplay(display.format),
                [&source, bmpPath, display](KaSurface& out, std::string& error) {
                  if (!kafx_examples::WriteBmp24(bmpPath, source, error)) return false;
                  return LoadPacked(bmpPath, source, display.format, out, error);
                },
              "bitmap");
  }
  gallery.Add("bitmap detail x4", "bitmap-detail",
              "A 40-pixel square of the source enlarged 4 times; left to right: as read, then from the 5-6-5, "
              "5-5-5 and 32-bit bitmaps. Below each, its error against the source, times 16: the truncated "
              "low bits of 5- and 6-bit channels; none at 32 bits.",
              [&source, bmpPath](KaSurface& out, std::string& error) {
                if (!kafx_examples::WriteBmp24(bmpPath, source, error)) return false;
                const int left = source.Width() > 80 ? source.Width() - 64 : 0;
                const int top = source.Height() > 80 ? 20 : 0;
                if (left + 40 > source.Width() || top + 40 > source.Height()) {
                  error = "the source is too small for a detail";
                  return false;
                }
                if (!out.Allocate(4 + 4 * kCell, 4 + 2 * kCell, KaSurface::RGB_32) ||
                    !KaFillRect(out, CRect(0, 0, out.Width(), out.Height()), 0x00201818)) {
                  error = "out of memory";
                  return false;
                }
                Enlarge(source, nullptr, out, 0, 0, left, top);
                Enlarge(source, &source, out, 0, 1, left, top);
                for (int k = 0; k < 3; ++k) {
                  KaSurface decoded;
                  if (!LoadPacked(bmpPath, source, kDisplays[k].format, decoded, error)) return false;
                  Enlarge(decoded, nullptr, out, k + 1, 0, left, top);
                  Enlarge(decoded, &source, out, k + 1, 1, left, top);
                }
                return true;
              },
              "bitmap");
}
