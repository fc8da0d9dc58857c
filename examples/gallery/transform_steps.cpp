// Geometric transforms: each picture is the source painted through one
// effect (or list), with grey where the effect finds no source.

#include <memory>
#include <vector>

#include "canvas.h"
#include "painting.h"
#include "steps.h"

namespace {

// Fills the gallery with the geometric transform pictures, section by section. Each section is
// opened first, then given its movie, its stills or both. A still is a lambda that builds its
// effect as a local object, paints the card through it with TransformFrame into out, and returns
// false on failure. The helpers above the entry point supply what these lambdas share: the area
// covering the whole surface, a centred square for lenses, and corner names used in titles and
// ids.
CRect Whole(const KaSurface& s) { return CRect(0, 0, s.Width(), s.Height()); }

// The largest square of side at most three quarters of the shorter side,
// centred: the bubble's disc is as wide as its area, so it wants a square.
CRect CentredSquare(const KaSurface& s, int percent) {
  // Working from the shorter side keeps the square inside the surface for percentages from 0 to
  // 100. With 320 x 240 and 75 percent, side is 180, left 70 and top 30, giving CRect(70, 30, 250,
  // 210). Integer division drops fractions, so an odd remainder leaves the extra pixel on the
  // right or bottom.
  const int shorter = s.Width() < s.Height() ? s.Width() : s.Height();
  const int side = shorter * percent / 100;
  const int left = (s.Width() - side) / 2;
  const int top = (s.Height() - side) / 2;
  return CRect(left, top, left + side, top + side);
}

// The text goes into the bend titles and also into their ids, so changing a name here renames
// those ids too.
const char* AxisName(KaRightAngleBend::ROTATION_AXIS axis) {
  switch (axis) {
    case KaRightAngleBend::TOP_LEFT: return "top-left";
    case KaRightAngleBend::BOTTOM_LEFT: return "bottom-left";
    case KaRightAngleBend::TOP_RIGHT: return "top-right";
    case KaRightAngleBend::BOTTOM_RIGHT: return "bottom-right";
  }
  // Reached only by a value outside the four corners, which the loop below does not produce.
  return "?";
}

}  // namespace

void AddTransformSteps(Gallery& gallery, const Pictures& pictures) {
  const KaSurface& source = pictures.card;
  gallery.Section("Rotation (KaRotation)",
                  "A picture turned about a point. Positive angles turn the content counter-clockwise on "
                  "screen. On the test card the whole image is turned about its middle (CenterAxis); grey "
                  "pixels have no source inside the area.");
  AddRotationMovie(gallery, pictures);
  for (int angle : {30, 45, 90, 180, -60}) {
    gallery.Add("rotation " + Num(angle) + " deg", "rotation-" + (angle < 0 ? "minus" + Num(-angle) : Num(angle)),
                "KaRotation over the whole image, Rotate(" + Num(angle) + ") from 0 degrees.",
                [&source, angle](KaSurface& out, std::string& error) {
                  // code: rotation
                  KaRotation rotation(Whole(source), 0);
                  rotation.CenterAxis();
                  rotation.Rotate(angle);
                  return TransformFrame(source, rotation, out, error);
                  // end code
                },
                "rotation");
  }

  gallery.Section("Z-rotation (KaZRotation)",
                  "A card turning about its vertical middle line, seen face on: squeezed by the cosine of the "
                  "angle, and mirrored while its back shows.");
  AddZRotationMovie(gallery, pictures);

  gallery.Section("Sprites (placed paints, COLOR_KEY, ALPHA_OVER, SetSprite)",
                  "A game's sprites live in surfaces of their own. The painter reads such a sprite placed at a "
                  "position on the frame: the effect's point p shows the sprite's pixel p minus that position, "
                  "and off the sprite the frame keeps its own. Composited with a colour key or with the "
                  "sprite's alpha, and turned whole by a rotation aimed at the sprite.");
  AddSpritesMovie(gallery, pictures);

  gallery.Section("Bubble (KaBubble)",
                  "A round lens on a centred square. The lens factor m = 1 changes nothing; the further m is "
                  "from 1, on either side, the more the middle is enlarged. Far from 1 the middle shows the "
                  "opposite side of the lens.");
  AddBubbleMovie(gallery, pictures);
  for (float m : {0.25f, 0.5f, 1.0f, 1.5f, 2.5f, 3.5f}) {
    gallery.Add("bubble m=" + Num(m), "bubble-m" + Num(m),
                "KaBubble with lens factor " + Num(m) + (m == 1.0f ? ": the identity." : "."),
                [&source, m](KaSurface& out, std::string& error) {
                  // code: bubble-still
                  KaBubble bubble(CentredSquare(source, 75), m);
                  return TransformFrame(source, bubble, out, error);
                  // end code
                },
                "bubble-still");
  }

  gallery.Section("Right-angle bends (KaRightAngleBendX, KaRightAngleBendY)",
                  "The image wrapped a quarter turn around one corner. The X variant takes the source column "
                  "from the direction seen from the corner and the row from the distance; the Y variant the "
                  "other way round. Grey: beyond the far side of the area.");
  for (int variant = 0; variant < 2; ++variant) {
    for (auto axis : {KaRightAngleBend::TOP_LEFT, KaRightAngleBend::BOTTOM_LEFT, KaRightAngleBend::TOP_RIGHT,
                      KaRightAngleBend::BOTTOM_RIGHT}) {
      const std::string name = std::string(variant == 0 ? "X" : "Y") + " " + AxisName(axis);
      gallery.Add("bend " + name, std::string("bend-") + (variant == 0 ? "x-" : "y-") + AxisName(axis),
                  std::string(variant == 0 ? "KaRightAngleBendX" : "KaRightAngleBendY") + " around the " +
                      AxisName(axis) + " corner.",
                  [&source, variant, axis](KaSurface& out, std::string& error) {
                    // code: bend
                    if (variant == 0) {
                      KaRightAngleBendX bend(Whole(source), axis);
                      return TransformFrame(source, bend, out, error);
                    }
                    KaRightAngleBendY bend(Whole(source), axis);
                    return TransformFrame(source, bend, out, error);
                    // end code
                  },
                  "bend");
    }
  }

  gallery.Section("Water (KaWater)",
                  "A water surface: rows shifted left by 0 to 3 pixels along a triangle wave of period 32 "
                  "rows that scrolls up one row per interval.");
  AddWaterMovie(gallery, pictures);

  gallery.Section("Droplet (KaDroplet)",
                  "The rings spreading from a drop falling into the middle of the area: 13 frames played "
                  "once, the last one calm.");
  AddDropletMovie(gallery, pictures);

  gallery.Section("Transform lists (KaTransformList)",
                  "Several transforms painted as one. Members that do not overlap are painted from their "
                  "buffers column by column; where they overlap, each pixel passes through every member "
                  "containing it, in list order.");
  gallery.Add("list of two bubbles", "list-disjoint",
              "Two bubbles side by side (m = 0.4 and m = 2): a disjoint list.",
              [&source](KaSurface& out, std::string& error) {
                // code: list-disjoint
                const int side = source.Height() / 2 < source.Width() / 2 ? source.Height() / 2 : source.Width() / 2;
                const int top = (source.Height() - side) / 2;
                const int gap = (source.Width() - 2 * side) / 3;
                KaBubble left(CRect(gap, top, gap + side, top + side), 0.4f);
                KaBubble right(CRect(2 * gap + side, top, 2 * gap + 2 * side, top + side), 2.0f);
                KaTransformList list;
                list.Add(&left);
                list.Add(&right);
                return TransformFrame(source, list, out, error);
                // end code
              },
              "list-disjoint");
  gallery.Add("list rotation + bubble", "list-overlapping",
              "A rotation by 20 degrees over the whole image, then a bubble (m = 0.4) in the middle, "
              "composed: the bubble's source point is turned by the rotation.",
              [&source](KaSurface& out, std::string& error) {
                // code: list-overlapping
                KaRotation rotation(Whole(source), 20);
                rotation.CenterAxis();
                KaBubble bubble(CentredSquare(source, 60), 0.4f);
                KaTransformList list;
                list.Add(&rotation);
                list.Add(&bubble);
                return TransformFrame(source, list, out, error);
                // end code
              },
              "list-overlapping");
  gallery.Add("bubble on 5-6-5", "bubble-565",
              "The bubble (m = 0.5) painted on a 16-bit 5-6-5 copy of the image, shown decoded back.",
              [&source](KaSurface& out, std::string& error) {
                // code: bubble-565
                KaSurface narrow, frame;
                if (!KaConvertSurface(source, KaSurface::RGB_565, narrow)) {
                  error = "out of memory";
                  return false;
                }
                KaBubble bubble(CentredSquare(source, 75), 0.5f);
                if (!TransformFrame(narrow, bubble, frame, error)) return false;
                // end code
                return KaConvertSurface(frame, KaSurface::RGB_32, out);
              },
              "bubble-565");
}
