// Colour tools and drawing primitives.

#include <cstring>

#include "canvas.h"
#include "steps.h"

namespace {

// Sets both the swatches' spacing and the width of the surface they are drawn on, so the two stay
// in step.
constexpr int kSwatch = 20;

// One row of swatches at y, each kSwatch wide, with a thin dark edge. False
// when a fill failed (an empty picture).
bool SwatchRow(KaSurface& picture, int y, const LIST<DWORD>& colors) {
  int x = 8;
  for (DWORD color : colors) {
    if (!KaFillRect(picture, CRect(x, y, x + kSwatch, y + 24), 0x00202020) ||
        !KaFillRect(picture, CRect(x + 1, y + 1, x + kSwatch - 1, y + 23), color)) {
      return false;
    }
    x += kSwatch;
  }
  return true;
}

bool SameSurface(const KaSurface& a, const KaSurface& b) {
  // Equal size and format come first: without them the rows could not be compared byte for byte.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format()) return false;
  // Counts only the bytes that hold pixels. Comparing row by row with this length leaves out any
  // padding at the end of a row, which may differ between equal pictures.
  const std::size_t bytes = std::size_t(a.Width()) * a.BytesPerPixel();
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
  }
  return true;
}

// Nested inverted outlines, three pixels thick, every 16 pixels from the
// edge inwards, and both diagonals as bands of three inverted lines.
void DrawInvertedPattern(HDC dc, const KaSurface& s) {
  // The sizes are unsigned, so the subtractions below must not go under zero. The loop condition
  // ensures that for the outlines by adding to inset instead of subtracting from w: the first one
  // needs sides of at least 21, where the innermost outline runs from 8 to 12.
  const unsigned w = unsigned(s.Width());
  const unsigned h = unsigned(s.Height());
  // code: inverted
  for (unsigned inset = 6; 2 * inset + 8 < w && 2 * inset + 8 < h; inset += 16) {
    for (unsigned k = 0; k < 3; ++k) {
      KaPrimitives::DrawInvertedRectangle(dc, inset + k, inset + k, w - 1 - inset - k, h - 1 - inset - k);
    }
  }
  // k starts at 1 because h - k and w - k are coordinates: with 0 they would be one past the last
  // row and column. The sides must be at least 3, or these differences would wrap.
  for (unsigned k = 1; k <= 3; ++k) {
    KaPrimitives::DrawInvertedLine(dc, k, 0, w - 1, h - k);
    KaPrimitives::DrawInvertedLine(dc, 0, h - k, w - k, 0);
  }
  // end code
}

}  // namespace

void AddToolSteps(Gallery& gallery, const KaSurface& source) {
  gallery.Section("Colour tools (KaColorTools)",
                  "Colours part of the way from one colour to another, each channel truncated toward the "
                  "start colour.");
  gallery.Add("colour interpolation swatches", "colour-swatches",
              "Rows, top to bottom: GetColorInterpolationsInclusive black to white (16), red to blue (12), "
              "yellow to teal (8); GetColorInterpolationsExclusive green to magenta (10: its 8 inner "
              "colours); InterpolateColor from orange to blue in 12 steps, index 0 to 12 (the last swatch "
              "is the target itself); and each colour of the second row inverted by GetInvertedColor.",
              [](KaSurface& out, std::string& error) {
                if (!out.Allocate(8 + 16 * kSwatch + 8, 6 * 32 + 8, KaSurface::RGB_32) ||
                    !KaFillRect(out, CRect(0, 0, out.Width(), out.Height()), 0x00F4F0EC)) {
                  error = "out of memory";
                  return false;
                }
                // code: swatches
                bool drawn = SwatchRow(out, 8, KaColorTools::GetColorInterpolationsInclusive(0x00000000, 0x00FFFFFF, 16));
                const LIST<DWORD> redToBlue = KaColorTools::GetColorInterpolationsInclusive(0x000000FF, 0x00FF0000, 12);
                drawn &= SwatchRow(out, 40, redToBlue);
                drawn &= SwatchRow(out, 72, KaColorTools::GetColorInterpolationsInclusive(0x0000FFFF, 0x00808000, 8));
                drawn &= SwatchRow(out, 104, KaColorTools::GetColorInterpolationsExclusive(0x0000C000, 0x00FF00FF, 10));
                LIST<DWORD> stepped;
                for (unsigned i = 0; i <= 12; ++i) stepped.AddTail(KaColorTools::InterpolateColor(0x0000A0FF, 0x00C00000, 12, i));
                drawn &= SwatchRow(out, 136, stepped);
                LIST<DWORD> inverted;
                for (DWORD color : redToBlue) inverted.AddTail(GetInvertedColor(color));
                drawn &= SwatchRow(out, 168, inverted);
                // end code
                if (!drawn) error = "a swatch could not be filled";
                return drawn;
              },
              "swatches");

  gallery.Section("Drawing primitives (KaPrimitives, RotateAndCopy90)",
                  "Lines and outlines drawn pixel by pixel through a device context: inverted outlines vanish "
                  "when drawn again; a rectangle copied a quarter turn clockwise.");
  gallery.Add("inverted outlines", "inverted-outlines",
              "DrawInvertedRectangle every 16 pixels inwards (three nested outlines each) and both diagonals "
              "with DrawInvertedLine: every pixel crossed shows its inverse colour.",
              [&source](KaSurface& out, std::string& error) {
                KaDeviceContext dc;
                if (!KaConvertSurface(source, source.Format(), out) || !dc.CreateSurfaceDC(&out)) {
                  error = "out of memory";
                  return false;
                }
                DrawInvertedPattern(dc, out);
                return true;
              },
              "inverted");
  gallery.Add("inverted outlines drawn twice", "inverted-twice",
              "The same outlines and lines drawn a second time: every pixel is inverted twice, which gives the "
              "original back.",
              [&source](KaSurface& out, std::string& error) {
                KaDeviceContext dc;
                if (!KaConvertSurface(source, source.Format(), out) || !dc.CreateSurfaceDC(&out)) {
                  error = "out of memory";
                  return false;
                }
                DrawInvertedPattern(dc, out);
                DrawInvertedPattern(dc, out);
                if (!SameSurface(out, source)) {
                  error = "drawing the inverted outlines twice did not restore the image";
                  return false;
                }
                return true;
              },
              "inverted");
  gallery.Add("quarter-turn copy", "quarter-turn",
              "RotateAndCopy90: the rectangle outlined in yellow copied a quarter turn clockwise to the "
              "place outlined in cyan (DrawRectangle).",
              [&source](KaSurface& out, std::string& error) {
                KaDeviceContext dc;
                if (!KaConvertSurface(source, source.Format(), out) || !dc.CreateSurfaceDC(&out)) {
                  error = "out of memory";
                  return false;
                }
                // code: quarter-turn
                const int w = source.Width() * 3 / 8;
                const int h = source.Height() / 3;
                const CRect from(source.Width() / 16, source.Height() / 12, source.Width() / 16 + w,
                                 source.Height() / 12 + h);
                // The turned block is h wide and w high; put it at the right.
                const int left = source.Width() - source.Width() / 16 - h;
                const int top = (source.Height() - w) / 2 > 0 ? (source.Height() - w) / 2 : 0;
                RotateAndCopy90(dc, from, unsigned(left - (w - h)), unsigned(top));
                // end code
                for (int k = 1; k <= 2; ++k) {
                  KaPrimitives::DrawRectangle(dc, from.left - k, from.top - k, from.right - 1 + k, from.bottom - 1 + k,
                                              0x0000FFFF);
                  KaPrimitives::DrawRectangle(dc, left - k, top - k, left + h - 1 + k, top + w - 1 + k, 0x00FFFF00);
                }
                return true;
              },
              "quarter-turn");
}
