#include "kafx/tools/surface_ops.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "kafx/tools/detail/surface_job.h"

namespace kafx {

namespace {

using kafx::detail::Composite;
using kafx::detail::SurfaceJob;

// The rectangle of from's size with its top-left corner at (x, y); sides
// that pass the int range wrap, and such a rectangle clips to nothing.
CRect At(const CRect& from, int x, int y) { return CRect(CPoint(x, y), from.Size()); }

CRect Everywhere() { return CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }

bool OneToOne(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y, Composite composite,
              DWORD key, int alpha) {
  // A rectangle of negative size, or one whose corner at (x, y) would pass
  // the int range, paints nothing: the first is refused, the second clipped
  // away.
  if (from.right < from.left || from.bottom < from.top) return false;
  SurfaceJob job;
  job.source = &source;
  job.from = from;
  job.target = &target;
  job.to = At(from, x, y);
  if (std::int64_t(x) + from.Width64() > INT_MAX || std::int64_t(y) + from.Height64() > INT_MAX) {
    // Only the part that fits the int range can reach the target.
    job.to = CRect(x, y, int(std::min<std::int64_t>(std::int64_t(x) + from.Width64(), INT_MAX)),
                   int(std::min<std::int64_t>(std::int64_t(y) + from.Height64(), INT_MAX)));
    job.from = CRect(from.left, from.top, int(from.left + job.to.Width64()), int(from.top + job.to.Height64()));
  }
  job.clip = Everywhere();
  job.composite = composite;
  job.key = key;
  job.alpha = alpha;
  return kafx::detail::RunSurfaceJob(job);
}

}  // namespace

bool KaBlit(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y) {
  return OneToOne(source, from, target, x, y, Composite::COPY, 0, 255);
}

bool KaBlitKeyed(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y, DWORD key) {
  return OneToOne(source, from, target, x, y, Composite::KEY, key, 255);
}

bool KaBlendBlit(const KaSurface& source, const CRect& from, KaSurface& target, int x, int y, int alpha,
                 KaAlphaForm form) {
  if (form != KA_STRAIGHT_ALPHA && form != KA_PREMULTIPLIED_ALPHA) return false;
  return OneToOne(source, from, target, x, y,
                  form == KA_STRAIGHT_ALPHA ? Composite::BLEND : Composite::BLEND_PREMULTIPLIED, 0, alpha);
}

bool KaStretchBlit(const KaSurface& source, const CRect& from, KaSurface& target, const CRect& to,
                   KaSampling sampling) {
  if (sampling != KA_NEAREST && sampling != KA_BILINEAR) return false;
  SurfaceJob job;
  job.source = &source;
  job.from = from;
  job.target = &target;
  job.to = to;
  job.clip = Everywhere();
  job.sampling = sampling == KA_BILINEAR ? kafx::detail::Sampling::BILINEAR : kafx::detail::Sampling::NEAREST;
  return kafx::detail::RunSurfaceJob(job);
}

bool KaConvertSurface(const KaSurface& source, KaSurface::FORMAT format, KaSurface& result, const DWORD* palette) {
  if (source.IsEmpty()) return false;
  if (format == KaSurface::PALETTE_8 && !palette) {
    if (source.Format() != KaSurface::PALETTE_8) return false;
    palette = source.Palette();
  }
  KaSurface converted;
  if (!converted.Allocate(source.Width(), source.Height(), format)) return false;
  if (format == KaSurface::PALETTE_8) converted.SetPalette(palette, 256);
  SurfaceJob job;
  job.source = &source;
  job.from = CRect(0, 0, source.Width(), source.Height());
  job.target = &converted;
  job.to = job.from;
  job.clip = job.from;
  if (!kafx::detail::RunSurfaceJob(job)) return false;
  result = std::move(converted);
  return true;
}

bool KaFillRect(KaSurface& target, const CRect& rect, DWORD color) {
  return kafx::detail::FillSurface(target, rect, Everywhere(), target.FromColor(color));
}

bool KaFillRectValue(KaSurface& target, const CRect& rect, DWORD value) {
  return kafx::detail::FillSurface(target, rect, Everywhere(), value);
}

}  // namespace kafx
