// The surface operations row by row. A job is planned once (the rectangles
// clipped, every target column's source column or bilinear weights stepped
// out exactly), then each target row is fetched (the source row itself, a
// gather for nearest stretching, a blend for bilinear) and composed onto the
// target by a row kernel chosen once per call from a table of rows
// {composite, source layout, target layout}, the general kernels last.
// Fields and roundings are those of surface_plain.cpp, whose tests hold
// every kernel here against it.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kafx/base/detail/kernels.h"
#include "kafx/base/detail/surface_rows.h"
#include "kafx/tools/detail/surface_job.h"
#include "kafx/tools/detail/surface_rules.h"

namespace kafx::detail {

DWORD KeyMask(KaSurface::FORMAT format) {
  switch (format) {
    case KaSurface::PALETTE_8:
      return 0xFF;
    case KaSurface::RGB_565:
      return 0xFFFF;
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS:
      return 0x7FFF;
    default:
      return 0x00FFFFFF;
  }
}

namespace {

using Wide = __int128;

// Layouts, the template argument of the kernels.
enum Layout { P8, W565, W555, B24, W32 };

Layout LayoutFor(KaSurface::FORMAT f) {
  switch (LayoutOf(f)) {
    case KaSurface::PALETTE_8:
      return P8;
    case KaSurface::RGB_565:
      return W565;
    case KaSurface::RGB_555:
      return W555;
    case KaSurface::RGB_24:
      return B24;
    default:
      return W32;
  }
}

constexpr int BytesOf(int layout) { return layout == P8 ? 1 : layout == B24 ? 3 : layout == W32 ? 4 : 2; }

template <int L>
inline DWORD Load(const BYTE* p) {
  DWORD v = 0;
  std::memcpy(&v, p, BytesOf(L));
  return v;
}

template <int L>
inline void Store(BYTE* p, DWORD v) {
  std::memcpy(p, &v, BytesOf(L));
}

// What the row kernels of one call share.
struct Rows {
  const DWORD* sourcePalette;
  const KaSurface* target;
  bool samePalette;  // PALETTE_8 to PALETTE_8 with equal palettes
  DWORD key;         // KEY: the key as a source value, masked
  DWORD keyMask;
  unsigned alpha;
  DWORD opaque;  // ORed into every blended source pixel: 0xFF000000 reads it opaque
  // Palette targets: the nearest entry of the last colours asked, a small
  // direct-mapped memo (a photo's colours repeat along a row).
  mutable DWORD memoColor[256];
  mutable BYTE memoIndex[256];
};

inline DWORD Widen5(DWORD v) { return v << 3 | v >> 2; }
inline DWORD Widen6(DWORD v) { return v << 2 | v >> 4; }

// A pixel value as 0xAARRGGBB, alpha 0xFF where the layout has none.
template <int L>
inline DWORD ToArgb(DWORD v, const DWORD* palette) {
  if constexpr (L == P8) {
    const DWORD c = palette[v & 0xFF];
    return 0xFF000000 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  } else if constexpr (L == W565) {
    return 0xFF000000 | Widen5(v >> 11 & 31) << 16 | Widen6(v >> 5 & 63) << 8 | Widen5(v & 31);
  } else if constexpr (L == W555) {
    return 0xFF000000 | Widen5(v >> 10 & 31) << 16 | Widen5(v >> 5 & 31) << 8 | Widen5(v & 31);
  } else if constexpr (L == B24) {
    return 0xFF000000 | v;
  } else {
    return v;
  }
}

template <int L>
inline DWORD FromArgb(DWORD argb, const Rows& c) {
  const DWORD r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  if constexpr (L == P8) {
    const DWORD color = r | g << 8 | b << 16;
    const unsigned slot = (r * 7 + g * 31 + b * 131) & 255;
    if (c.memoColor[slot] == color + 1) return c.memoIndex[slot];
    const DWORD index = c.target->FromColor(color);
    c.memoColor[slot] = color + 1;
    c.memoIndex[slot] = BYTE(index);
    return index;
  } else if constexpr (L == W565) {
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  } else if constexpr (L == W555) {
    return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  } else if constexpr (L == B24) {
    return argb & 0x00FFFFFF;
  } else {
    return argb;
  }
}

template <int S, int T>
inline DWORD Convert(DWORD v, const Rows& c) {
  if constexpr (S == T) {
    if (S != P8 || c.samePalette) return v;
  }
  return FromArgb<T>(ToArgb<S>(v, c.sourcePalette), c);
}

// The straight or premultiplied blend of surface_plain.cpp, on 0xAARRGGBB.
template <bool kPremultiplied>
inline DWORD BlendArgb(DWORD src, DWORD dst, unsigned alpha) {
  const unsigned a = Div255((src >> 24) * alpha);
  DWORD out = Div255(255 * a + (dst >> 24) * (255 - a)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned sc = src >> shift & 0xFF, dc = dst >> shift & 0xFF;
    const unsigned sum = kPremultiplied ? std::min(sc * alpha + dc * (255 - a), 255u * 255u) : sc * a + dc * (255 - a);
    out |= Div255(sum) << shift;
  }
  return out;
}

using RowKernel = void (*)(const BYTE* src, BYTE* dst, int n, const Rows& c);

template <int S, int T>
void CopyRow(const BYTE* src, BYTE* dst, int n, const Rows& c) {
  for (int i = 0; i < n; ++i) Store<T>(dst + i * BytesOf(T), Convert<S, T>(Load<S>(src + i * BytesOf(S)), c));
}

void CopyBytes(const BYTE* src, BYTE* dst, int n, const Rows& c);

template <int S, int T>
void KeyRow(const BYTE* src, BYTE* dst, int n, const Rows& c) {
  for (int i = 0; i < n; ++i) {
    const DWORD v = Load<S>(src + i * BytesOf(S));
    if ((v & c.keyMask) != c.key) Store<T>(dst + i * BytesOf(T), Convert<S, T>(v, c));
  }
}

template <int S, int T, bool kPremultiplied>
void BlendRow(const BYTE* src, BYTE* dst, int n, const Rows& c) {
  for (int i = 0; i < n; ++i) {
    BYTE* to = dst + i * BytesOf(T);
    const DWORD under = ToArgb<T>(Load<T>(to), c.target->Palette());
    Store<T>(to, FromArgb<T>(BlendArgb<kPremultiplied>(ToArgb<S>(Load<S>(src + i * BytesOf(S)), c.sourcePalette) | c.opaque,
                                                       under, c.alpha),
                             c));
  }
}

// ---- Row kernels for the common cases ----

void CopyBytes(const BYTE* src, BYTE* dst, int n, const Rows&) { std::memmove(dst, src, std::size_t(n)); }

// The kernel table's rows (base/detail/surface_rows.h), for the common cases.
void Pack565(const BYTE* src, BYTE* dst, int n, const Rows&) { ActiveKernels().surface_pack565(src, dst, n); }
void Key32(const BYTE* src, BYTE* dst, int n, const Rows& c) {
  ActiveKernels().surface_key32(src, dst, n, c.key, c.keyMask);
}
void Blend32(const BYTE* src, BYTE* dst, int n, const Rows& c) { ActiveKernels().surface_blend32(src, dst, n, c.alpha); }

// ---- The table ----

struct KernelRow {
  Composite composite;
  int source, target;  // layouts; -1: any
  RowKernel kernel;
};

template <int S, int T>
RowKernel Pick(Composite composite) {
  switch (composite) {
    case Composite::COPY:
      return CopyRow<S, T>;
    case Composite::KEY:
      return KeyRow<S, T>;
    case Composite::BLEND:
      return BlendRow<S, T, false>;
    default:
      return BlendRow<S, T, true>;
  }
}

template <int S>
RowKernel PickTarget(Composite composite, int target) {
  switch (target) {
    case P8:
      return Pick<S, P8>(composite);
    case W565:
      return Pick<S, W565>(composite);
    case W555:
      return Pick<S, W555>(composite);
    case B24:
      return Pick<S, B24>(composite);
    default:
      return Pick<S, W32>(composite);
  }
}

RowKernel General(Composite composite, int source, int target) {
  switch (source) {
    case P8:
      return PickTarget<P8>(composite, target);
    case W565:
      return PickTarget<W565>(composite, target);
    case W555:
      return PickTarget<W555>(composite, target);
    case B24:
      return PickTarget<B24>(composite, target);
    default:
      return PickTarget<W32>(composite, target);
  }
}

const KernelRow kFastRows[] = {
    {Composite::COPY, W32, W565, Pack565},
    {Composite::KEY, W32, W32, Key32},
    {Composite::BLEND, W32, W32, Blend32},
};

RowKernel ChooseKernel(Composite composite, Layout source, Layout target, bool samePalette, bool opaqueSource) {
  if (composite == Composite::COPY && source == target && (source != P8 || samePalette)) return CopyBytes;
  if (opaqueSource && composite != Composite::COPY && composite != Composite::KEY) {
    return General(composite, source, target);
  }
  for (const KernelRow& row : kFastRows) {
    if (row.composite == composite && row.source == source && row.target == target) return row.kernel;
  }
  return General(composite, source, target);
}

// ---- Planning ----

CRect Cut(const CRect& a, const CRect& b) {
  CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  if (r.IsRectEmpty()) r = CRect();
  return r;
}

// floor(num / den) for den > 0, stepped: the value for t, then for t + 1.
struct Stepper {
  std::int64_t q, r, stepQ, stepR, den;
  // floor((base + step t) / den) at t = first.
  Stepper(Wide base, Wide step, Wide first, Wide denominator) {
    Wide num = base + step * first;
    Wide quotient = num / denominator;
    Wide rest = num % denominator;
    if (rest < 0) rest += denominator, --quotient;
    q = std::int64_t(quotient);
    r = std::int64_t(rest);
    stepQ = std::int64_t(step / denominator);
    stepR = std::int64_t(step % denominator);
    den = std::int64_t(denominator);
  }
  void Next() {
    q += stepQ;
    r += stepR;
    if (r >= den) r -= den, ++q;
  }
};

// One axis of a plan: for target positions first .. first + count - 1, the
// nearest source index and (bilinear) the two neighbours, clamped to what
// may be read, with the weight of the second.
struct Axis {
  int first = 0, count = 0;  // the painted target positions
  int* nearest = nullptr;
  int* lower = nullptr;
  int* upper = nullptr;
  BYTE* weight = nullptr;
};

// Fills axis for target positions [paintLo, paintHi) of a rectangle
// [toLo, toLo + dw) sampling [fromLo, fromLo + sw), readable [readLo,
// readHi) (within the source); trims the positions whose nearest source
// index falls outside the readable span. Storage for 4 arrays of
// (paintHi - paintLo) ints is at `store`.
void PlanAxis(Axis& axis, int* store, int paintLo, int paintHi, int toLo, std::int64_t dw, int fromLo,
              std::int64_t sw, int readLo, int readHi, bool bilinear) {
  const int n = paintHi - paintLo;
  axis.nearest = store;
  axis.lower = store + n;
  axis.upper = store + 2 * n;
  axis.weight = reinterpret_cast<BYTE*>(store + 3 * n);
  const Wide t0 = Wide(paintLo) - toLo;
  Stepper near(sw, 2 * Wide(sw), t0, 2 * Wide(dw));
  Stepper fine(128 * Wide(sw), 256 * Wide(sw), t0, dw);
  int lo = n, hi = 0;
  for (int k = 0; k < n; ++k, near.Next(), fine.Next()) {
    const std::int64_t index = fromLo + near.q;
    if (index < readLo || index >= readHi) continue;
    lo = std::min(lo, k);
    hi = k + 1;
    axis.nearest[k] = int(index);
    if (!bilinear) continue;
    const std::int64_t f = fine.q - 128;
    std::int64_t low = f >= 0 ? f / 256 : -((-f + 255) / 256);
    std::int64_t a = f - 256 * low;
    low += fromLo;
    // A neighbour outside what may be read does not count: the other one
    // takes the whole weight (the renormalised blend, exactly).
    if (low < readLo) low = readLo, a = 0;
    std::int64_t high = low + 1;
    if (a == 0 || high >= readHi) high = low, a = 0;
    axis.lower[k] = int(low);
    axis.upper[k] = int(high);
    axis.weight[k] = BYTE(a);
  }
  if (hi <= lo) {
    axis.first = paintLo, axis.count = 0;
    return;
  }
  axis.first = paintLo + lo;
  axis.count = hi - lo;
  axis.nearest += lo;
  axis.lower += lo;
  axis.upper += lo;
  axis.weight += lo;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Scratch = std::unique_ptr<BYTE, FreeDeleter>;

BYTE* Allocate(Scratch& scratch, std::size_t bytes) {
  scratch.reset(static_cast<BYTE*>(std::malloc(bytes ? bytes : 1)));
  return scratch.get();
}

// ---- Fetching a row of samples ----

template <int kBytes>
void Gather(const BYTE* row, const int* columns, int n, BYTE* out) {
  for (int i = 0; i < n; ++i) std::memcpy(out + i * kBytes, row + std::ptrdiff_t(columns[i]) * kBytes, kBytes);
}

void GatherRow(int bytes, const BYTE* row, const int* columns, int n, BYTE* out) {
  switch (bytes) {
    case 1:
      return Gather<1>(row, columns, n, out);
    case 2:
      return Gather<2>(row, columns, n, out);
    case 3:
      return Gather<3>(row, columns, n, out);
    default:
      return Gather<4>(row, columns, n, out);
  }
}

// The bilinear blend of one pixel: each field in its own width.
template <int L>
inline DWORD BlendFields(DWORD c00, DWORD c10, DWORD c01, DWORD c11, unsigned ax, unsigned ay) {
  const unsigned w00 = (256 - ax) * (256 - ay), w10 = ax * (256 - ay), w01 = (256 - ax) * ay, w11 = ax * ay;
  auto field = [&](int shift, DWORD mask) {
    const std::uint64_t sum = std::uint64_t(w00) * (c00 >> shift & mask) + std::uint64_t(w10) * (c10 >> shift & mask) +
                              std::uint64_t(w01) * (c01 >> shift & mask) + std::uint64_t(w11) * (c11 >> shift & mask);
    return DWORD((sum + 32768) >> 16) << shift;
  };
  if constexpr (L == W565) {
    return field(11, 31) | field(5, 63) | field(0, 31);
  } else if constexpr (L == W555) {
    return field(15, 1) | field(10, 31) | field(5, 31) | field(0, 31);
  } else if constexpr (L == B24) {
    return field(16, 255) | field(8, 255) | field(0, 255);
  } else {
    return field(24, 255) | field(16, 255) | field(8, 255) | field(0, 255);
  }
}

template <int L>
void BilinearRow(const BYTE* row0, const BYTE* row1, unsigned ay, const Axis& x, BYTE* out) {
  constexpr int b = BytesOf(L);
  for (int i = 0; i < x.count; ++i) {
    const std::ptrdiff_t lo = std::ptrdiff_t(x.lower[i]) * b, hi = std::ptrdiff_t(x.upper[i]) * b;
    Store<L>(out + i * b, BlendFields<L>(Load<L>(row0 + lo), Load<L>(row0 + hi), Load<L>(row1 + lo), Load<L>(row1 + hi),
                                         x.weight[i], ay));
  }
}

void BilinearRowAny(Layout layout, const BYTE* row0, const BYTE* row1, unsigned ay, const Axis& x, BYTE* out) {
  switch (layout) {
    case W565:
      return BilinearRow<W565>(row0, row1, ay, x, out);
    case W555:
      return BilinearRow<W555>(row0, row1, ay, x, out);
    case B24:
      return BilinearRow<B24>(row0, row1, ay, x, out);
    default:
      return BilinearRow<W32>(row0, row1, ay, x, out);
  }
}

}  // namespace

bool RunSurfaceJob(const SurfaceJob& job) {
  if (!ValidJob(job)) return false;
  KaSurface& t = *job.target;
  const CRect paint = Cut(Cut(job.to, job.clip), CRect(0, 0, t.Width(), t.Height()));
  if (paint.IsRectEmpty() || job.from.IsRectEmpty()) return true;
  const CRect readable = Cut(job.from, CRect(0, 0, job.source->Width(), job.source->Height()));
  if (readable.IsRectEmpty()) return true;

  const Layout sl = LayoutFor(job.source->Format()), tl = LayoutFor(t.Format());
  const bool samePalette = sl == P8 && tl == P8 &&
                           std::memcmp(job.source->Palette(), t.Palette(), 256 * sizeof(DWORD)) == 0;
  const bool bilinear = job.sampling == Sampling::BILINEAR && sl != P8;
  const bool oneToOne = job.from.Width64() == job.to.Width64() && job.from.Height64() == job.to.Height64();

  // Reading every source pixel before writing any: rows copied in the
  // order memmove would take when both share a pitch, otherwise from a copy
  // of what may be read.
  KaSurface copy;
  const KaSurface* source = job.source;
  CRect from = job.from, read = readable;
  if (SharesMemory(*job.source, t)) {
    const bool rowwise = oneToOne && job.composite == Composite::COPY && sl == tl && (sl != P8 || samePalette) &&
                         job.source->Pitch() == t.Pitch();
    if (!rowwise) {
      if (!copy.Allocate(readable.Width(), readable.Height(), job.source->Format())) return false;
      const std::size_t row = std::size_t(readable.Width()) * copy.BytesPerPixel();
      for (int y = 0; y < readable.Height(); ++y) {
        std::memcpy(copy.Row(y), job.source->Row(readable.top + y) + std::ptrdiff_t(readable.left) * copy.BytesPerPixel(),
                    row);
      }
      copy.SetPalette(job.source->Palette(), 256);
      source = &copy;
      from.OffsetRect(-readable.left, -readable.top);
      read = CRect(0, 0, readable.Width(), readable.Height());
    }
  }
  const KaSurface& s = *source;

  Rows rows;
  rows.sourcePalette = s.Palette();
  rows.target = &t;
  rows.samePalette = samePalette;
  rows.keyMask = KeyMask(s.Format());
  rows.key = s.FromColor(job.key) & rows.keyMask;
  rows.alpha = unsigned(job.alpha);
  if (tl == P8) std::memset(rows.memoColor, 0, sizeof rows.memoColor);
  rows.opaque = job.opaqueSource ? 0xFF000000 : 0;
  const RowKernel kernel = ChooseKernel(job.composite, sl, tl, samePalette, job.opaqueSource);
  const bool plainCopy = kernel == CopyBytes;

  const int sb = s.BytesPerPixel(), tb = t.BytesPerPixel();

  if (oneToOne) {
    // Target (x, y) reads source (x + dx, y + dy): no plan needed.
    const std::int64_t dx = std::int64_t(from.left) - job.to.left, dy = std::int64_t(from.top) - job.to.top;
    const std::int64_t left = std::max<std::int64_t>(paint.left, read.left - dx);
    const std::int64_t right = std::min<std::int64_t>(paint.right, read.right - dx);
    const std::int64_t top = std::max<std::int64_t>(paint.top, read.top - dy);
    const std::int64_t bottom = std::min<std::int64_t>(paint.bottom, read.bottom - dy);
    if (left >= right || top >= bottom) return true;
    int n = int(right - left), rowsToPaint = int(bottom - top);
    // Whole rows back to back on both sides are one long row.
    if (std::int64_t(n) * sb == s.Pitch() && std::int64_t(n) * tb == t.Pitch() &&
        std::int64_t(n) * rowsToPaint <= 0x7FFFFFFF) {
      n *= rowsToPaint;
      rowsToPaint = 1;
    }
    auto sourceRow = [&](int k) { return s.Row(int(top + dy) + k) + std::ptrdiff_t(left + dx) * sb; };
    auto targetRow = [&](int k) { return t.Row(int(top) + k) + std::ptrdiff_t(left) * tb; };
    // Rows in memmove's order: from the last when the target lies later.
    const bool upwards = source == job.source && SharesMemory(s, t) && targetRow(0) > sourceRow(0);
    for (int i = 0; i < rowsToPaint; ++i) {
      const int k = upwards ? rowsToPaint - 1 - i : i;
      if (plainCopy) {
        std::memmove(targetRow(k), sourceRow(k), std::size_t(n) * sb);
      } else {
        kernel(sourceRow(k), targetRow(k), n, rows);
      }
    }
    return true;
  }

  // The plan: painted columns and rows with their samples.
  const int pw = paint.Width(), ph = paint.Height();
  Scratch planStore;
  int* store = reinterpret_cast<int*>(Allocate(planStore, (std::size_t(pw) + std::size_t(ph)) * 4 * sizeof(int)));
  if (!store) return false;
  Axis xs, ys;
  PlanAxis(xs, store, paint.left, paint.right, job.to.left, job.to.Width64(), from.left, from.Width64(), read.left,
           read.right, bilinear);
  PlanAxis(ys, store + 4 * std::size_t(pw), paint.top, paint.bottom, job.to.top, job.to.Height64(), from.top,
           from.Height64(), read.top, read.bottom, bilinear);
  if (xs.count == 0 || ys.count == 0) return true;

  const int n = xs.count;
  auto targetRow = [&](int k) { return t.Row(ys.first + k) + std::ptrdiff_t(xs.first) * tb; };

  Scratch samples;
  BYTE* fetched = Allocate(samples, std::size_t(n) * 4 + 64);
  if (!fetched) return false;

  if (!bilinear) {
    for (int k = 0; k < ys.count; ++k) {
      // A row sampling the same source row as the one above is that row again.
      if (plainCopy && k > 0 && ys.nearest[k] == ys.nearest[k - 1]) {
        std::memcpy(targetRow(k), targetRow(k - 1), std::size_t(n) * tb);
        continue;
      }
      const BYTE* row = s.Row(ys.nearest[k]);
      if (plainCopy) {
        GatherRow(sb, row, xs.nearest, n, targetRow(k));
      } else {
        GatherRow(sb, row, xs.nearest, n, fetched);
        kernel(fetched, targetRow(k), n, rows);
      }
    }
    return true;
  }

  if (sl == W32) {
    // Two across rows, for the source rows the current target row reads.
    Scratch acrossStore;
    std::int16_t* across =
        reinterpret_cast<std::int16_t*>(Allocate(acrossStore, std::size_t(n) * 2 * 4 * sizeof(std::int16_t) + 64));
    if (!across) return false;
    std::int16_t* slot[2] = {across, across + std::size_t(n) * 4};
    const auto down = ActiveKernels().surface_down32;
    int held[2] = {-1, -1};
    // The across row of source row y, made unless a slot holds it, in the
    // slot that does not hold `keep`.
    auto acrossOf = [&](int y, int keep) -> const std::int16_t* {
      for (int h = 0; h < 2; ++h) {
        if (held[h] == y) return slot[h];
      }
      const int h = held[0] == keep ? 1 : 0;
      StretchAcross32(s.Row(y), xs.lower, xs.upper, xs.weight, n, slot[h]);
      held[h] = y;
      return slot[h];
    };
    for (int k = 0; k < ys.count; ++k) {
      const std::int16_t* top = acrossOf(ys.lower[k], ys.upper[k]);
      const std::int16_t* bottom = acrossOf(ys.upper[k], ys.lower[k]);
      BYTE* out = plainCopy ? targetRow(k) : fetched;
      down(top, bottom, ys.weight[k], n, out);
      if (!plainCopy) kernel(fetched, targetRow(k), n, rows);
    }
    return true;
  }
  for (int k = 0; k < ys.count; ++k) {
    BYTE* out = plainCopy ? targetRow(k) : fetched;
    BilinearRowAny(sl, s.Row(ys.lower[k]), s.Row(ys.upper[k]), ys.weight[k], xs, out);
    if (!plainCopy) kernel(fetched, targetRow(k), n, rows);
  }
  return true;
}

bool FillSurface(KaSurface& target, const CRect& rect, const CRect& clip, DWORD value) {
  if (target.IsEmpty() || rect.right < rect.left || rect.bottom < rect.top) return false;
  const CRect paint = Cut(Cut(rect, clip), CRect(0, 0, target.Width(), target.Height()));
  if (paint.IsRectEmpty()) return true;
  int n = paint.Width(), bottom = paint.bottom;
  // Whole rows back to back are one long row.
  if (std::int64_t(n) * target.BytesPerPixel() == target.Pitch() && std::int64_t(n) * paint.Height() <= 0x7FFFFFFF) {
    n *= paint.Height();
    bottom = paint.top + 1;
  }
  const auto fill32 = ActiveKernels().surface_fill32;
  for (int y = paint.top; y < bottom; ++y) {
    BYTE* row = target.Row(y) + std::ptrdiff_t(paint.left) * target.BytesPerPixel();
    switch (target.BytesPerPixel()) {
      case 1:
        std::memset(row, int(value & 0xFF), std::size_t(n));
        break;
      case 2: {
        const std::uint16_t word = std::uint16_t(value);
        for (int i = 0; i < n; ++i) std::memcpy(row + 2 * i, &word, 2);
        break;
      }
      case 3:
        for (int i = 0; i < n; ++i) std::memcpy(row + 3 * i, &value, 3);
        break;
      default:
        fill32(row, n, value);
        break;
    }
  }
  return true;
}

}  // namespace kafx::detail
