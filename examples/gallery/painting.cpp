#include "painting.h"

#include "canvas.h"

namespace {

// One painter of each kind for the whole gallery: their scratch storage
// is kept from picture to picture.
KaTransformPainter g_transformPainter;
KaLightingPainter g_lightingPainter;
KaPaintStats g_painted;
KaPaintStats g_lit;

// Adds field by field, so a new counter in KaPaintStats needs a line here and a route in Sentence
// to appear in the notes.
void Count(KaPaintStats& total, const KaPaintStats& last) {
  total.Spanned += last.Spanned;
  total.Tabled += last.Tabled;
  total.Rows += last.Rows;
  total.Copied += last.Copied;
  total.Mapped += last.Mapped;
  total.Sourceless += last.Sourceless;
}

// Each route that painted something, in plain words.
std::string Sentence(const char* painter, const KaPaintStats& s) {
  struct Route {
    std::int64_t pixels;
    const char* how;
  };
  const Route routes[] = {
      {s.Tabled, "from a row table kept from an earlier frame"},
      {s.Spanned, "read from the effect's precomputed columns"},
      {s.Rows, "computed row by row with the rotation's own arithmetic"},
      {s.Copied, "copied as blocks (quarter and half turns)"},
      {s.Mapped, "asked one by one (Map)"},
      {s.Sourceless, "left as they were (the effect had no cells)"},
  };
  std::string text = std::string(painter) + ": " + std::to_string(s.Pixels()) + " pixels";
  // A comma introduces the first route and semicolons part the rest, as in "50 copied as blocks
  // (quarter and half turns); 100 asked one by one (Map)".
  const char* separator = ", ";
  for (const Route& r : routes) {
    if (r.pixels == 0) continue;
    text += separator + std::to_string(r.pixels) + " " + r.how;
    separator = "; ";
  }
  return text + ".";
}

}  // namespace

bool TransformFrame(const KaSurface& source, KaTransform& transform, KaSurface& frame, std::string& error) {
  if (!KaConvertSurface(source, source.Format(), frame)) {
    error = "out of memory";
    return false;
  }
  if (transform.AreaChanged) transform.UpdateRegions();
  for (const KaRect& r : transform.Covered) {
    if (!KaFillRect(frame, r, kBackground)) {
      error = "the background could not be filled";
      return false;
    }
  }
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

bool PaintSprite(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& frame,
                 KaTransformPainter::COMPOSITE composite, std::string& error, DWORD key) {
  g_transformPainter.Composite = composite;
  g_transformPainter.Key = key;
  const bool painted = g_transformPainter.Paint(transform, sprite, at, frame);
  g_transformPainter.Composite = KaTransformPainter::COPY;
  if (!painted) {
    error = std::string("the transform painter failed: ") + g_transformPainter.LastPaint().FailureText();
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
  if (!KaConvertSurface(source, source.Format(), frame)) {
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
