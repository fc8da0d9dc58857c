// Geometric transforms: each picture is the source painted through one
// effect (or list), with grey where the effect finds no source.

#include <memory>
#include <vector>

#include "canvas.h"
#include "painting.h"
#include "steps.h"

namespace {

CRect Whole(const KaSurface& s) { return CRect(0, 0, s.Width(), s.Height()); }

// The largest square of side at most three quarters of the shorter side,
// centred: the bubble's disc is as wide as its area, so it wants a square.
CRect CentredSquare(const KaSurface& s, int percent) {
  const int shorter = s.Width() < s.Height() ? s.Width() : s.Height();
  const int side = shorter * percent / 100;
  const int left = (s.Width() - side) / 2;
  const int top = (s.Height() - side) / 2;
  return CRect(left, top, left + side, top + side);
}

const char* AxisName(KaRightAngleBend::ROTATION_AXIS axis) {
  switch (axis) {
    case KaRightAngleBend::TOP_LEFT: return "top-left";
    case KaRightAngleBend::BOTTOM_LEFT: return "bottom-left";
    case KaRightAngleBend::TOP_RIGHT: return "top-right";
    case KaRightAngleBend::BOTTOM_RIGHT: return "bottom-right";
  }
  return "?";
}

int PerRow(const KaSurface& s) { return s.Width() >= 240 ? 4 : 6; }

}  // namespace

void AddTransformSteps(Gallery& gallery, const KaSurface& source) {
  gallery.Section("Rotation (KaRotation)",
                  "The whole image turned about its middle (CenterAxis). Positive angles turn the content "
                  "counter-clockwise on screen; grey pixels have no source inside the area.");
  for (int angle : {30, 45, 90, 180, -60}) {
    gallery.Add("rotation " + Num(angle) + " deg", "rotation-" + (angle < 0 ? "minus" + Num(-angle) : Num(angle)),
                "KaRotation over the whole image, Rotate(" + Num(angle) + ") from 0 degrees.",
                [&source, angle](KaSurface& out, std::string& error) {
                  KaRotation rotation(Whole(source), 0);
                  rotation.CenterAxis();
                  rotation.Rotate(angle);
                  return TransformFrame(source, rotation, out, error);
                });
  }

  gallery.Section("Z-rotation (KaZRotation)",
                  "The image as a card turning about its vertical middle line, seen face on, through a full "
                  "turn in steps of 30 degrees (left to right, then down). At 90 and 270 degrees the card is "
                  "edge-on and nothing shows; between them its back shows, mirrored.");
  gallery.Add("z-rotation 0..330 deg", "z-rotation-sheet",
              "KaZRotation::ReCalculate(0, 30, 60, ..., 330): one buffer refilled for every frame.",
              [&source](KaSurface& out, std::string& error) {
                KaZRotation card(Whole(source), 0);
                ContactSheet sheet(source.Width(), source.Height(), 12, PerRow(source));
                KaSurface frame;
                for (int k = 0; k < 12; ++k) {
                  card.ReCalculate(30 * k);
                  if (!TransformFrame(source, card, frame, error)) return false;
                  sheet.Place(k, frame);
                }
                return CopySurface(sheet.Sheet(), out);
              });

  gallery.Section("Bubble (KaBubble)",
                  "A round lens on a centred square. The lens factor m = 1 changes nothing; the further m is "
                  "from 1, on either side, the more the middle is enlarged. Far from 1 the middle shows the "
                  "opposite side of the lens.");
  for (float m : {0.25f, 0.5f, 1.0f, 1.5f, 2.5f, 3.5f}) {
    gallery.Add("bubble m=" + Num(m), "bubble-m" + Num(m),
                "KaBubble with lens factor " + Num(m) + (m == 1.0f ? ": the identity." : "."),
                [&source, m](KaSurface& out, std::string& error) {
                  KaBubble bubble(CentredSquare(source, 75), m);
                  return TransformFrame(source, bubble, out, error);
                });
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
                    if (variant == 0) {
                      KaRightAngleBendX bend(Whole(source), axis);
                      return TransformFrame(source, bend, out, error);
                    }
                    KaRightAngleBendY bend(Whole(source), axis);
                    return TransformFrame(source, bend, out, error);
                  });
    }
  }

  gallery.Section("Water (KaWater)",
                  "Rows shifted left by 0 to 3 pixels along a triangle wave of period 32 rows. ShiftPhase "
                  "advances the wave one row when its interval has passed; the frames show phases 0, 4, 8, "
                  "..., 28, each 4 intervals after the previous.");
  gallery.Add("water phases 0..28", "water-sheet",
              "KaWater with a 40 ms interval, driven by the gallery's clock: 4 ShiftPhase calls 40 ms apart "
              "between frames.",
              [&source](KaSurface& out, std::string& error) {
                SetGalleryClock(10000);
                KaWater water(Whole(source), 40);
                ContactSheet sheet(source.Width(), source.Height(), 8, PerRow(source));
                KaSurface frame;
                for (int k = 0; k < 8; ++k) {
                  if (!TransformFrame(source, water, frame, error)) return false;
                  sheet.Place(k, frame);
                  for (int step = 0; step < 4; ++step) {
                    AdvanceGalleryClock(40);
                    water.ShiftPhase();
                  }
                }
                return CopySurface(sheet.Sheet(), out);
              });

  gallery.Section("Droplet (KaDroplet)",
                  "The rings spreading from a drop falling into the middle of the area: the 13 frames, left "
                  "to right and down, each one IncrementPhase after the previous. The last frame is calm.");
  gallery.Add("droplet frames 0..12", "droplet-sheet", "KaDroplet over a centred square, frames 0 to 12.",
              [&source](KaSurface& out, std::string& error) {
                KaDroplet droplet(CentredSquare(source, 90));
                ContactSheet sheet(source.Width(), source.Height(), KaDroplet::kFrameCount, PerRow(source) + 1);
                KaSurface frame;
                for (int k = 0; k < KaDroplet::kFrameCount; ++k) {
                  if (!TransformFrame(source, droplet, frame, error)) return false;
                  sheet.Place(k, frame);
                  droplet.IncrementPhase();
                }
                return CopySurface(sheet.Sheet(), out);
              });

  gallery.Section("Transform lists (KaTransformList)",
                  "Several transforms painted as one. Members that do not overlap are painted from their "
                  "buffers column by column; where they overlap, each pixel passes through every member "
                  "containing it, in list order.");
  gallery.Add("list of two bubbles", "list-disjoint",
              "Two bubbles side by side (m = 0.4 and m = 2): a disjoint list.",
              [&source](KaSurface& out, std::string& error) {
                const int side = source.Height() / 2 < source.Width() / 2 ? source.Height() / 2 : source.Width() / 2;
                const int top = (source.Height() - side) / 2;
                const int gap = (source.Width() - 2 * side) / 3;
                KaBubble left(CRect(gap, top, gap + side, top + side), 0.4f);
                KaBubble right(CRect(2 * gap + side, top, 2 * gap + 2 * side, top + side), 2.0f);
                KaTransformList list;
                list.Add(&left);
                list.Add(&right);
                return TransformFrame(source, list, out, error);
              });
  gallery.Add("list rotation + bubble", "list-overlapping",
              "A rotation by 20 degrees over the whole image, then a bubble (m = 0.4) in the middle, "
              "composed: the bubble's source point is turned by the rotation.",
              [&source](KaSurface& out, std::string& error) {
                KaRotation rotation(Whole(source), 20);
                rotation.CenterAxis();
                KaBubble bubble(CentredSquare(source, 60), 0.4f);
                KaTransformList list;
                list.Add(&rotation);
                list.Add(&bubble);
                return TransformFrame(source, list, out, error);
              });
  gallery.Add("bubble on 5-6-5", "bubble-565",
              "The bubble (m = 0.5) painted on a 16-bit 5-6-5 copy of the image, shown decoded back.",
              [&source](KaSurface& out, std::string& error) {
                KaSurface wide;
                KaSurface narrow;
                if (!narrow.Allocate(source.Width(), source.Height(), KaSurface::RGB_565)) {
                  error = "out of memory";
                  return false;
                }
                Blit(source, narrow, 0, 0);
                KaBubble bubble(CentredSquare(source, 75), 0.5f);
                KaSurface frame;
                if (!TransformFrame(narrow, bubble, frame, error)) return false;
                if (!wide.Allocate(source.Width(), source.Height(), KaSurface::RGB_32)) return false;
                Blit(frame, wide, 0, 0);
                return CopySurface(wide, out);
              });
}
