// The surface operations pixel by pixel, straight from the rule in
// surface_job.h, through KaSurface's GetValue, SetValue, ToColor and
// FromColor. Slow and plain on purpose: the fast rows are held against it.

#include <algorithm>
#include <cstring>

#include "kafx/tools/detail/surface_job.h"
#include "kafx/tools/detail/surface_rules.h"

namespace kafx::detail {
namespace {

using Wide = __int128;

// floor(a / b) for b > 0.
Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// One field of a pixel value: its lowest bit and its width.
struct Field {
  int shift, bits;
};

int FieldsOf(KaSurface::FORMAT format, Field* fields) {
  switch (format) {
    case KaSurface::RGB_565:
      fields[0] = {11, 5}, fields[1] = {5, 6}, fields[2] = {0, 5};
      return 3;
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS:
      fields[0] = {15, 1}, fields[1] = {10, 5}, fields[2] = {5, 5}, fields[3] = {0, 5};
      return 4;
    case KaSurface::RGB_24:
      fields[0] = {16, 8}, fields[1] = {8, 8}, fields[2] = {0, 8};
      return 3;
    default:  // 32-bit: four bytes
      fields[0] = {24, 8}, fields[1] = {16, 8}, fields[2] = {8, 8}, fields[3] = {0, 8};
      return 4;
  }
}

// The sample of target pixel (x, y) for a job whose sizes are not zero.
// False where there is none (the nearest pixel lies outside the source).
bool Sample(const SurfaceJob& job, int x, int y, DWORD& value) {
  const KaSurface& s = *job.source;
  const Wide sw = job.from.Width64(), sh = job.from.Height64();
  const Wide dw = job.to.Width64(), dh = job.to.Height64();
  const Wide tx = Wide(x) - job.to.left, ty = Wide(y) - job.to.top;
  const Wide nx = job.from.left + FloorDiv((2 * tx + 1) * sw, 2 * dw);
  const Wide ny = job.from.top + FloorDiv((2 * ty + 1) * sh, 2 * dh);
  if (nx < 0 || ny < 0 || nx >= s.Width() || ny >= s.Height()) return false;
  if (job.sampling == Sampling::NEAREST || s.Format() == KaSurface::PALETTE_8) {
    value = s.GetValue(int(nx), int(ny));
    return true;
  }
  const Wide fx = FloorDiv(128 * (2 * tx + 1) * sw, dw) - 128;
  const Wide fy = FloorDiv(128 * (2 * ty + 1) * sh, dh) - 128;
  const Wide x0 = FloorDiv(fx, 256), y0 = FloorDiv(fy, 256);
  const Wide ax = fx - 256 * x0, ay = fy - 256 * y0;
  // What may be read: from within the source.
  const Wide left = std::max<Wide>(job.from.left, 0), top = std::max<Wide>(job.from.top, 0);
  const Wide right = std::min<Wide>(job.from.right, s.Width()), bottom = std::min<Wide>(job.from.bottom, s.Height());
  Field fields[4];
  const int count = FieldsOf(s.Format(), fields);
  std::int64_t sums[4] = {0, 0, 0, 0};
  std::int64_t total = 0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const Wide px = job.from.left + x0 + i, py = job.from.top + y0 + j;
      const std::int64_t w = std::int64_t(i ? ax : 256 - ax) * std::int64_t(j ? ay : 256 - ay);
      if (w == 0 || px < left || px >= right || py < top || py >= bottom) continue;
      const DWORD v = s.GetValue(int(px), int(py));
      for (int f = 0; f < count; ++f) sums[f] += w * ((v >> fields[f].shift) & ((1u << fields[f].bits) - 1));
      total += w;
    }
  }
  value = 0;
  for (int f = 0; f < count; ++f) value |= DWORD((2 * sums[f] + total) / (2 * total)) << fields[f].shift;
  return true;
}

bool Has32(KaSurface::FORMAT f) { return f == KaSurface::RGB_32 || f == KaSurface::RGB_32_NO_MASKS; }

// A pixel of s as 0xAARRGGBB, alpha 0xFF where the format has none.
DWORD Argb(const KaSurface& s, DWORD value) {
  const DWORD color = s.ToColor(value);
  const DWORD alpha = Has32(s.Format()) ? value >> 24 : 0xFF;
  return alpha << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// 0xAARRGGBB as a pixel of t; the alpha goes only where t keeps it.
DWORD FromArgb(const KaSurface& t, DWORD argb) {
  const DWORD color = (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
  return t.FromColor(color) | (Has32(t.Format()) ? argb & 0xFF000000 : 0);
}

DWORD Convert(const KaSurface& s, const KaSurface& t, DWORD value) {
  if (SameLayout(s.Format(), t.Format()) &&
      (s.Format() != KaSurface::PALETTE_8 || std::memcmp(s.Palette(), t.Palette(), 256 * sizeof(DWORD)) == 0)) {
    return value;
  }
  return FromArgb(t, Argb(s, value));
}

DWORD Blend(const KaSurface& s, const KaSurface& t, DWORD value, DWORD under, int alpha, bool premultiplied,
            bool opaque) {
  const DWORD src = Argb(s, value) | (opaque ? 0xFF000000 : 0), dst = Argb(t, under);
  const unsigned a = Div255((src >> 24) * unsigned(alpha));
  DWORD out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned sc = src >> shift & 0xFF, dc = dst >> shift & 0xFF;
    const unsigned sum = premultiplied ? std::min(sc * unsigned(alpha) + dc * (255 - a), 255u * 255u)
                                       : sc * a + dc * (255 - a);
    out |= Div255(sum) << shift;
  }
  out |= Div255(255 * a + (dst >> 24) * (255 - a)) << 24;
  return FromArgb(t, out);
}

CRect Cut(const CRect& a, const CRect& b) {
  CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  if (r.IsRectEmpty()) r = CRect();
  return r;
}

}  // namespace

bool RunSurfaceJobPlain(const SurfaceJob& job) {
  if (!ValidJob(job)) return false;
  KaSurface& t = *job.target;
  const CRect paint = Cut(Cut(job.to, job.clip), CRect(0, 0, t.Width(), t.Height()));
  if (paint.IsRectEmpty() || job.from.IsRectEmpty()) return true;

  // Every source pixel read before any is written: a copy of the source
  // when the two share memory.
  KaSurface copy;
  const KaSurface* source = job.source;
  if (SharesMemory(*job.source, t)) {
    copy = job.source->Copy();
    if (copy.IsEmpty()) return false;
    source = &copy;
  }
  SurfaceJob local = job;
  local.source = source;
  const DWORD key = source->FromColor(job.key) & KeyMask(source->Format());
  for (int y = paint.top; y < paint.bottom; ++y) {
    for (int x = paint.left; x < paint.right; ++x) {
      DWORD value;
      if (!Sample(local, x, y, value)) continue;
      switch (job.composite) {
        case Composite::COPY:
          t.SetValue(x, y, Convert(*source, t, value));
          break;
        case Composite::KEY:
          if ((value & KeyMask(source->Format())) != key) t.SetValue(x, y, Convert(*source, t, value));
          break;
        case Composite::BLEND:
        case Composite::BLEND_PREMULTIPLIED:
          t.SetValue(x, y, Blend(*source, t, value, t.GetValue(x, y), job.alpha,
                                 job.composite == Composite::BLEND_PREMULTIPLIED, job.opaqueSource));
          break;
      }
    }
  }
  return true;
}

bool FillSurfacePlain(KaSurface& target, const CRect& rect, const CRect& clip, DWORD value) {
  if (target.IsEmpty() || rect.right < rect.left || rect.bottom < rect.top) return false;
  const CRect paint = Cut(Cut(rect, clip), CRect(0, 0, target.Width(), target.Height()));
  for (int y = paint.top; y < paint.bottom; ++y) {
    for (int x = paint.left; x < paint.right; ++x) target.SetValue(x, y, value);
  }
  return true;
}

}  // namespace kafx::detail
