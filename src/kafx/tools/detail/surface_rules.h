#pragma once

// The checks and classifications both paths of the surface operations share.

#include <cstdint>

#include "kafx/platform/surface.h"
#include "kafx/tools/detail/surface_job.h"

namespace kafx::detail {

// Formats whose pixels are the same bytes: a copy between them moves the
// bytes as they are (a 5-5-5 word's spare bit and a 32-bit pixel's alpha
// byte included).
inline int LayoutOf(KaSurface::FORMAT f) {
  switch (f) {
    case KaSurface::RGB_16_NO_MASKS:
      return KaSurface::RGB_555;
    case KaSurface::RGB_32_NO_MASKS:
      return KaSurface::RGB_32;
    default:
      return f;
  }
}
inline bool SameLayout(KaSurface::FORMAT a, KaSurface::FORMAT b) { return LayoutOf(a) == LayoutOf(b); }

inline bool ValidJob(const SurfaceJob& job) {
  if (!job.source || !job.target || job.source->IsEmpty() || job.target->IsEmpty()) return false;
  if (job.from.right < job.from.left || job.from.bottom < job.from.top) return false;
  if (job.to.right < job.to.left || job.to.bottom < job.to.top) return false;
  return job.alpha >= 0 && job.alpha <= 255;
}

// The bytes a surface's rows span, first to last.
inline bool SharesMemory(const KaSurface& a, const KaSurface& b) {
  const auto begin = [](const KaSurface& s) { return reinterpret_cast<std::uintptr_t>(s.Bits()); };
  const auto end = [&](const KaSurface& s) {
    return begin(s) + std::uintptr_t(s.Height() - 1) * std::uintptr_t(s.Pitch()) +
           std::uintptr_t(s.Width()) * std::uintptr_t(s.BytesPerPixel());
  };
  return begin(a) < end(b) && begin(b) < end(a);
}

}  // namespace kafx::detail
