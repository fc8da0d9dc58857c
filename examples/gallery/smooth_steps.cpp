// Nearest and smooth: each transform painted on a piece of the landscape
// both ways, side by side and enlarged twice, nearest on the left.

#include <functional>
#include <memory>
#include <string>

#include "canvas.h"
#include "steps.h"

namespace {

using Make = std::function<std::unique_ptr<KaTransform>(const CRect&)>;

// The landscape's middle, at most 240 x 180 pixels.
bool Crop(const KaSurface& from, KaSurface& to) {
  const int width = from.Width() < 240 ? from.Width() : 240;
  const int height = from.Height() < 180 ? from.Height() : 180;
  // An empty picture fails here, before any allocation. Taking over the source's format lets the
  // loop below copy raw values without a colour conversion.
  if (width <= 0 || height <= 0 || !to.Allocate(width, height, from.Format())) return false;
  // For the 640 x 480 landscape the piece starts at (200, 150).
  const int left = (from.Width() - width) / 2, top = (from.Height() - height) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) to.SetValue(x, y, from.GetValue(left + x, top + y));
  }
  return true;
}

// piece painted through make's effect nearest and smooth, each enlarged
// twice, with a gap of 8 pixels between them.
bool Pair(const KaSurface& landscape, const Make& make, bool soft, KaSurface& out, std::string& error) {
  KaSurface piece, halves[2];
  if (!Crop(landscape, piece)) {
    error = "no picture to paint on";
    return false;
  }
  const int w = piece.Width(), h = piece.Height();
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<KaTransform> effect = make(CRect(0, 0, w, h));
    KaTransformPainter painter;
    if (k == 1) {
      painter.Sampling = KaTransformPainter::SMOOTH;
      if (soft) painter.Edges = KaTransformPainter::SOFT;
    }
    if (!KaConvertSurface(piece, piece.Format(), halves[k]) || !painter.Paint(*effect, piece, halves[k])) {
      error = "the transform painter failed";
      return false;
    }
  }
  if (!out.Allocate(4 * w + 8, 2 * h, KaSurface::RGB_32) ||
      !KaFillRect(out, CRect(0, 0, out.Width(), out.Height()), kBackground)) {
    error = "out of memory";
    return false;
  }
  for (int k = 0; k < 2; ++k) {
    const int left = k * (2 * w + 8);
    for (int y = 0; y < 2 * h; ++y) {
      for (int x = 0; x < 2 * w; ++x) out.SetColor(left + x, y, halves[k].GetColor(x / 2, y / 2));
    }
  }
  return true;
}

}  // namespace

void AddSmoothSteps(Gallery& gallery, const Pictures& pictures) {
  gallery.Section("Nearest and smooth (KaTransformPainter::SMOOTH)",
                  "Each transform on the landscape's middle, enlarged twice: on the left as defined, every "
                  "pixel taken from the nearest source pixel; on the right painted smooth, the four source "
                  "pixels around the effect's point before rounding blended bilinearly (the rotation also with "
                  "soft edges). The water's shifts are whole pixels: both halves are the same.");
  struct Entry {
    const char* label;
    const char* file;
    bool soft;
    Make make;
  };
  const Entry entries[] = {
      {"rotation 17.5 deg", "smooth-rotation", true,
       [](const CRect& r) {
         // The rotation is set up in steps: made at angle 0, its axis centred, then turned to the
         // angle shown.
         auto rotation = std::make_unique<KaRotation>(r, 0);
         rotation->CenterAxis();
         rotation->SetAngle(17.5);
         return std::unique_ptr<KaTransform>(std::move(rotation));
       }},
      {"z-rotation 55 deg", "smooth-zrotation", true,
       [](const CRect& r) { return std::unique_ptr<KaTransform>(std::make_unique<KaZRotation>(r, 55)); }},
      {"bubble m=0.4", "smooth-bubble", false,
       [](const CRect& r) {
         // The bubble gets the largest centred square: in a 240 x 180 piece the side is 180, left
         // 30 and top 0.
         const int side = r.Width() < r.Height() ? r.Width() : r.Height();
         const int left = (r.Width() - side) / 2, top = (r.Height() - side) / 2;
         return std::unique_ptr<KaTransform>(
             std::make_unique<KaBubble>(CRect(left, top, left + side, top + side), 0.4f));
       }},
      {"bend X top-left", "smooth-bend", false,
       [](const CRect& r) {
         return std::unique_ptr<KaTransform>(std::make_unique<KaRightAngleBendX>(r, KaRightAngleBend::TOP_LEFT));
       }},
      {"water", "smooth-water", false,
       [](const CRect& r) { return std::unique_ptr<KaTransform>(std::make_unique<KaWater>(r, 0)); }},
      {"droplet, frame 4", "smooth-droplet", false,
       [](const CRect& r) {
         auto droplet = std::make_unique<KaDroplet>(r);
         // The phase is advanced by hand, so the frame shown doesn't depend on when the step runs.
         for (int i = 0; i < 4; ++i) droplet->IncrementPhase();
         return std::unique_ptr<KaTransform>(std::move(droplet));
       }},
  };
  for (const Entry& e : entries) {
    // The table is local and gone by the time the steps run, so each step captures its own copy of
    // the entry. pictures is captured by reference and has to live until then.
    const Entry entry = e;
    gallery.Add(std::string(entry.label) + ", nearest | smooth", entry.file,
                std::string("Left: nearest. Right: smooth") + (entry.soft ? ", soft edges." : "."),
                [&pictures, entry](KaSurface& out, std::string& error) {
                  // code: smooth-pair
                  return Pair(pictures.landscape, entry.make, entry.soft, out, error);
                  // end code
                },
                "smooth-pair");
  }
}
