// Lighting: light bulbs painted in place on the source, alone, in lists and
// dimmed.

#include <cstdlib>

#include "canvas.h"
#include "painting.h"
#include "steps.h"

namespace {

constexpr DWORD kWhite = 0x00FFFFFF;
// The lowest byte is red and the third is blue, so 0x000000FF is pure red and 0x00FF0000 pure
// blue.
constexpr DWORD kRed = 0x000000FF;
constexpr DWORD kBlue = 0x00FF0000;
constexpr DWORD kWarm = 0x0040A0FF;  // orange: red 255, green 160, blue 64

// Integer halves: a 320 x 240 card gives (160, 120), and an odd side rounds down.
CPoint Centre(const KaSurface& s) { return CPoint(s.Width() / 2, s.Height() / 2); }
// Bulb radii are taken from this side so that a bulb in the middle fits both ways: on a 320 x 240
// card 3/8 of 240 is 90, which leaves 30 pixels above and below.
int Shorter(const KaSurface& s) { return s.Width() < s.Height() ? s.Width() : s.Height(); }

// Each channel's difference between a and b, times 8, on black: where the
// order of two lights matters.
bool Difference(const KaSurface& a, const KaSurface& b, KaSurface& out) {
  // The size comes from a alone, so b must be at least as large. A failed allocation returns false
  // without a message, as there is no error parameter here.
  if (!out.Allocate(a.Width(), a.Height(), KaSurface::RGB_32)) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const DWORD p = a.GetColor(x, y);
      const DWORD q = b.GetColor(x, y);
      DWORD d = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // The bytes are made int before subtracting, because a DWORD difference would wrap round
        // when q is the larger. Channels of 100 and 110 give 80.
        int c = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) * 8;
        // A difference of 32 or more reaches 256 after the scaling. Without the cap at 255 it
        // would spill into the next channel's bits.
        d |= DWORD(c > 255 ? 255 : c) << shift;
      }
      out.SetColor(x, y, d);
    }
  }
  return true;
}

// Red and blue bulbs overlapping in the middle, in the order asked.
bool OverlapFrame(const KaSurface& source, bool redFirst, KaSurface& out, std::string& error) {
  const CPoint c = Centre(source);
  // On a 320 x 240 card the radius is 90 and the centres lie 45 pixels left and right of the
  // middle, so the discs share a lens 90 pixels wide along the middle row.
  const int radius = Shorter(source) * 3 / 8;
  // code: overlap
  KaLightBulb red(CPoint(c.x - radius / 2, c.y), radius, 90, kRed);
  KaLightBulb blue(CPoint(c.x + radius / 2, c.y), radius, 90, kBlue);
  // The list is given the addresses of local bulbs. They are declared before it, so the list is
  // destroyed first.
  KaLightingEffectList list;
  // Position, radius and intensity are the same in both calls; the pointers change nothing but the
  // order of the two Add calls.
  KaLightBulb* first = redFirst ? &red : &blue;
  KaLightBulb* second = redFirst ? &blue : &red;
  list.Add(first);
  list.Add(second);
  return LightingFrame(source, list, out, error);
  // end code
}

}  // namespace

// Registers the pictures as lambdas that hold references into pictures, so the caller must keep
// pictures alive until the gallery has made its last call to them.
void AddLightingSteps(Gallery& gallery, const Pictures& pictures) {
  const KaSurface& source = pictures.card;
  gallery.Section("Light bulbs (KaLightBulb)",
                  "Circular lights fading as 1 - (d / r)^2 to nothing at the rim. A pixel brightens in "
                  "proportion to its own colour, so black stays black and the grid's white cannot get "
                  "whiter.");
  AddLanternMovie(gallery, pictures);
  // The radius in the title is worked out here and again inside the lambda; change the two
  // together or the title will be wrong.
  gallery.Add("bulb white r=" + Num(Shorter(source) * 3 / 8), "bulb-white",
              "One white bulb at full intensity in the middle.",
              [&source](KaSurface& out, std::string& error) {
                // code: bulb
                KaLightBulb bulb(Centre(source), Shorter(source) * 3 / 8, 100, kWhite);
                return LightingFrame(source, bulb, out, error);
                // end code
              },
              "bulb");
  // For a 320 x 240 card the centre is (106, 80) and the radius 60.
  gallery.Add("bulb orange 60%", "bulb-orange", "An orange bulb at 60 percent intensity, off the middle.",
              [&source](KaSurface& out, std::string& error) {
                // code: bulb-orange
                KaLightBulb bulb(CPoint(source.Width() / 3, source.Height() / 3), Shorter(source) / 4, 60, kWarm);
                return LightingFrame(source, bulb, out, error);
                // end code
              },
              "bulb-orange");
  gallery.Add("bulb copies", "bulb-copies",
              "One bulb and three copies at other places sharing its light buffer, painted as a disjoint "
              "KaLightingEffectList.",
              [&source](KaSurface& out, std::string& error) {
                // code: bulb-copies
                const int radius = Shorter(source) / 5;
                KaLightBulb first(CPoint(source.Width() / 4, source.Height() / 4), radius, 100, kWhite);
                // The first bulb was placed by its centre, but here the radius is taken off both
                // coordinates, which gives the top left corner of the bulb's square. With a 320 x
                // 240 card the radius is 48 and the point (192, 12), for a centre at (240, 60).
                KaLightBulb second(CPoint(source.Width() * 3 / 4 - radius, source.Height() / 4 - radius), first);
                KaLightBulb third(CPoint(source.Width() / 4 - radius, source.Height() * 3 / 4 - radius), first);
                KaLightBulb fourth(CPoint(source.Width() * 3 / 4 - radius, source.Height() * 3 / 4 - radius), first);
                KaLightingEffectList list;
                // The lights stay apart: on a 320 x 240 card the centres are 160 pixels apart
                // across and 120 down, against a diameter of 96, so the order in the list does not
                // matter.
                for (KaLightBulb* bulb : {&first, &second, &third, &fourth}) list.Add(bulb);
                return LightingFrame(source, list, out, error);
                // end code
              },
              "bulb-copies");

  gallery.Section("Overlapping lights (KaLightingEffectList)",
                  "A red and a blue bulb overlapping. Where both shine the colour passes through each in list "
                  "order, the second working on what the first left, so the order changes the result.");
  // The last argument matches the "code: overlap" marker inside OverlapFrame, which both orders
  // share; rename one and the other must follow.
  gallery.Add("lights red then blue", "lights-red-blue", "List order: red, then blue.",
              [&source](KaSurface& out, std::string& error) { return OverlapFrame(source, true, out, error); },
              "overlap");
  gallery.Add("lights blue then red", "lights-blue-red", "List order: blue, then red.",
              [&source](KaSurface& out, std::string& error) { return OverlapFrame(source, false, out, error); },
              "overlap");
  gallery.Add("lights order difference", "lights-difference",
              "The difference of the two pictures above, channel by channel, times 8: only where the lights "
              "overlap.",
              [&source](KaSurface& out, std::string& error) {
                // Both orders are painted afresh, so this picture does not depend on the two steps
                // before it having succeeded.
                KaSurface a;
                KaSurface b;
                // code: difference
                if (!OverlapFrame(source, true, a, error) || !OverlapFrame(source, false, b, error)) return false;
                return Difference(a, b, out);
                // end code
              },
              "difference");

  gallery.Section("The dimmer (DimmerOn, DimmerLevel)",
                  "Every lighting effect can be dimmed while it is painted: with DimmerOn set, DimmerLevel "
                  "percent of its light is kept (above 100 the light is strengthened).");
  AddDimmerMovie(gallery, pictures);
}
