#include "kafx/tools/device_blits.h"

#include <climits>
#include <cstdint>

#include "kafx/tools/detail/surface_job.h"

namespace kafx {

namespace {

using kafx::detail::Composite;
using kafx::detail::Sampling;
using kafx::detail::SurfaceJob;

// The rectangle at (x, y) of w x h; false for a negative size or one that
// passes the int range.
bool Rect(int x, int y, int w, int h, CRect& rect) {
  if (w < 0 || h < 0 || std::int64_t(x) + w > INT_MAX || std::int64_t(y) + h > INT_MAX) return false;
  rect = CRect(x, y, x + w, y + h);
  return true;
}

// The job from source rectangle to target rectangle within the target's
// clipping rectangle; false for a null device context or a bad rectangle.
bool Prepare(SurfaceJob& job, HDC target, int xDest, int yDest, int wDest, int hDest, HDC source, int xSrc, int ySrc,
             int wSrc, int hSrc) {
  if (!target || !source || !GetDCSurface(target) || !GetDCSurface(source)) return false;
  if (!Rect(xDest, yDest, wDest, hDest, job.to) || !Rect(xSrc, ySrc, wSrc, hSrc, job.from)) return false;
  job.target = GetDCSurface(target);
  job.source = GetDCSurface(source);
  GetClipRect(target, &job.clip);
  job.sampling = GetStretchBltMode(target) == HALFTONE ? Sampling::BILINEAR : Sampling::NEAREST;
  return true;
}

}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  if (rop == BLACKNESS || rop == WHITENESS) {
    CRect rect, clip;
    KaSurface* target = GetDCSurface(hdc);
    if (!target || !Rect(x, y, cx, cy, rect)) return false;
    GetClipRect(hdc, &clip);
    return kafx::detail::FillSurface(*target, rect, clip, target->FromColor(rop == BLACKNESS ? 0 : 0x00FFFFFF));
  }
  return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
  if (rop != SRCCOPY) {
    if (rop != BLACKNESS && rop != WHITENESS) return false;
    return BitBlt(hdcDest, xDest, yDest, wDest, hDest, nullptr, 0, 0, rop);
  }
  SurfaceJob job;
  return Prepare(job, hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc) &&
         kafx::detail::RunSurfaceJob(job);
}

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                    int wSrc, int hSrc, UINT crTransparent) {
  SurfaceJob job;
  if (!Prepare(job, hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc)) return false;
  job.composite = Composite::KEY;
  job.key = crTransparent;
  job.sampling = Sampling::NEAREST;
  return kafx::detail::RunSurfaceJob(job);
}

BOOL AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, BLENDFUNCTION ftn) {
  if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0) return false;
  SurfaceJob job;
  if (!Prepare(job, hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc)) return false;
  job.composite = Composite::BLEND_PREMULTIPLIED;
  job.opaqueSource = (ftn.AlphaFormat & AC_SRC_ALPHA) == 0;
  job.alpha = ftn.SourceConstantAlpha;
  job.sampling = Sampling::NEAREST;
  return kafx::detail::RunSurfaceJob(job);
}

}  // namespace kafx
