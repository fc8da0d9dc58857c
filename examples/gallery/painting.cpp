#include "painting.h"

#include "canvas.h"

namespace {

// One painter of each kind for the whole gallery: their scratch storage
// is kept from picture to picture.
KaTransformPainter g_transformPainter;
KaLightingPainter g_lightingPainter;
KaPaintStats g_painted;
KaPaintStats g_lit;

void Count(KaPaintStats& total, const KaPaintStats& last) {
  total.Spanned += last.Spanned;
  total.Mapped += last.Mapped;
}

std::string Sentence(const char* painter, const KaPaintStats& s) {
  return std::string(painter) + ": " + std::to_string(s.Pixels()) + " pixels, " + std::to_string(s.Spanned) +
         " read from the effect's precomputed columns (GetColumnSpan), " + std::to_string(s.Mapped) +
         " asked one by one (Map).";
}

}  // namespace

bool TransformFrame(const KaSurface& source, KaTransform& transform, KaSurface& frame, std::string& error) {
  if (!CopySurface(source, frame)) {
    error = "out of memory";
    return false;
  }
  if (transform.AreaChanged) transform.UpdateRegions();
  for (const KaRect& r : transform.Covered) FillRect(frame, r, kBackground);
  if (!g_transformPainter.Paint(transform, source, frame)) {
    error = "the transform painter failed";
    return false;
  }
  Count(g_painted, g_transformPainter.LastPaint());
  return true;
}

bool PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& frame, std::string& error) {
  if (!g_transformPainter.Paint(transform, source, frame)) {
    error = "the transform painter failed";
    return false;
  }
  Count(g_painted, g_transformPainter.LastPaint());
  return true;
}

bool PaintLight(KaLightingEffect& effect, KaSurface& frame, std::string& error) {
  if (!g_lightingPainter.Paint(effect, frame)) {
    error = "the lighting painter failed";
    return false;
  }
  Count(g_lit, g_lightingPainter.LastPaint());
  return true;
}

bool LightingFrame(const KaSurface& source, KaLightingEffect& effect, KaSurface& frame, std::string& error) {
  if (!CopySurface(source, frame)) {
    error = "out of memory";
    return false;
  }
  if (!g_lightingPainter.Paint(effect, frame)) {
    error = "the lighting painter failed";
    return false;
  }
  Count(g_lit, g_lightingPainter.LastPaint());
  return true;
}

std::string TakePaintNote() {
  std::string note;
  if (g_painted.Pixels() > 0) note = Sentence("Transform painter", g_painted);
  if (g_lit.Pixels() > 0) note += (note.empty() ? "" : " ") + Sentence("Lighting painter", g_lit);
  g_painted = KaPaintStats();
  g_lit = KaPaintStats();
  return note;
}
