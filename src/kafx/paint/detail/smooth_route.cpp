#include "kafx/paint/detail/smooth_route.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kafx/framework/op_list.h"
#include "kafx/base/rounding.h"
#include "kafx/paint/detail/bracket.h"

namespace kafx {
namespace detail {
namespace {

// The fields of a pixel word: up to four, each (word >> shift) & mask.
struct Fields {
  int count = 0;
  int shift[4] = {};
  std::uint32_t mask[4] = {};
};

Fields FieldsOf(KaSurface::FORMAT format, int bytes) {
  Fields f;
  if (bytes != 2) {
    f.count = bytes;
    for (int k = 0; k < bytes; ++k) f.shift[k] = 8 * k, f.mask[k] = 0xFF;
    return f;
  }
  const KaPixelLayout& layout = KaSurface::Layout(format);
  std::uint32_t rest = 0xFFFF;
  for (std::uint32_t m : {layout.redMask, layout.greenMask, layout.blueMask}) {
    m &= 0xFFFF;
    if (!m) continue;
    f.shift[f.count] = __builtin_ctz(m);
    f.mask[f.count] = m >> f.shift[f.count];
    ++f.count;
    rest &= ~m;
  }
  // Bits outside the masks (the top bit of 5-5-5) as one more field, so
  // that nothing of the word is lost; a word with no masks is one field.
  if (rest) {
    f.shift[f.count] = __builtin_ctz(rest);
    f.mask[f.count] = rest >> f.shift[f.count];
    ++f.count;
  }
  return f;
}

template <int kBytes>
inline std::uint32_t Load(const BYTE* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, kBytes);  // little-endian: byte k is bits 8k..8k+7
  return v;
}

template <int kBytes>
inline void Store(BYTE* p, std::uint32_t v) {
  std::memcpy(p, &v, kBytes);
}

// What one paint reads from: the surface, and the fields of its pixels.
struct Source {
  const BYTE* bits;
  std::ptrdiff_t pitch;
  int width;
  int height;
  Fields fields;
};

// Where neighbours may be read: an answer's Box on the source surface.
struct Limits {
  std::int64_t left, top, right, bottom;
  Limits(const Source& s, const KaRect& box)
      : left(std::max<std::int64_t>(box.left, 0)),
        top(std::max<std::int64_t>(box.top, 0)),
        right(std::min<std::int64_t>(box.right, s.width)),
        bottom(std::min<std::int64_t>(box.bottom, s.height)) {}
};

// The neighbours of (fx, fy) that count, their words and weights; their
// number (0: none counts).
template <int kBytes>
inline int Gather(const Source& s, std::int64_t fx, std::int64_t fy, const Limits& limits, std::uint32_t (&word)[5],
                  std::uint32_t (&weight)[5]) {
  const std::int64_t x0 = fx >> 8, y0 = fy >> 8;  // floor
  const std::uint32_t ax = std::uint32_t(fx & 255), ay = std::uint32_t(fy & 255);
  const std::int64_t left = limits.left, top = limits.top, right = limits.right, bottom = limits.bottom;
  const std::uint32_t wx[2] = {256 - ax, ax}, wy[2] = {256 - ay, ay};
  int n = 0;
  for (int dy = 0; dy < 2; ++dy) {
    const std::int64_t y = y0 + dy;
    if (y < top || y >= bottom || wy[dy] == 0) continue;
    for (int dx = 0; dx < 2; ++dx) {
      const std::int64_t x = x0 + dx;
      if (x < left || x >= right || wx[dx] == 0) continue;
      word[n] = Load<kBytes>(s.bits + std::ptrdiff_t(y) * s.pitch + std::ptrdiff_t(x) * kBytes);
      weight[n] = wx[dx] * wy[dy];
      ++n;
    }
  }
  return n;
}

// The integer blend of the fast path.
template <int kBytes>
inline std::uint32_t BlendInteger(const Fields& f, const std::uint32_t (&word)[5], const std::uint32_t (&weight)[5],
                                  int n) {
  std::uint32_t total = 0;
  for (int k = 0; k < n; ++k) total += weight[k];
  std::uint32_t out = 0;
  for (int c = 0; c < f.count; ++c) {
    std::uint64_t sum = 0;
    for (int k = 0; k < n; ++k) sum += std::uint64_t(weight[k]) * ((word[k] >> f.shift[c]) & f.mask[c]);
    const std::uint32_t value = total == 65536 ? std::uint32_t((sum + 32768) >> 16)
                                               : std::uint32_t((2 * sum + total) / (2 * std::uint64_t(total)));
    out |= value << f.shift[c];
  }
  return out;
}

// The reference's blend, in double precision.
template <int kBytes>
inline std::uint32_t BlendDouble(const Fields& f, const std::uint32_t (&word)[5], const std::uint32_t (&weight)[5],
                                 int n) {
  double total = 0.0;
  for (int k = 0; k < n; ++k) total += weight[k] / 65536.0;
  std::uint32_t out = 0;
  for (int c = 0; c < f.count; ++c) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += (weight[k] / 65536.0) * double((word[k] >> f.shift[c]) & f.mask[c]);
    out |= std::uint32_t(std::floor(sum / total + 0.5)) << f.shift[c];
  }
  return out;
}

// The four neighbours of a point whose neighbours all lie inside, blended
// by the integer rule with every weight counted (their sum is 65536): the
// bytes of a 24- or 32-bit word two at a time, each in its own 32-bit lane
// of a 64-bit word (a lane's sum stays below 2^24, so nothing carries).
inline std::uint32_t BlendBytes(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                                std::uint32_t ax, std::uint32_t ay) {
#if defined(__SSE2__)
  // The same sum in two steps, exact in integers: across each row in 16-bit
  // lanes ((256 - ax) c0 + ax c1 <= 65280), then down in 32-bit ones.
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c00)), _mm_cvtsi32_si128(int(c10))), zero);
  const __m128i bottom =
      _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c01)), _mm_cvtsi32_si128(int(c11))), zero);
  const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - ax)), _mm_set1_epi16(short(ax)));
  __m128i t = _mm_mullo_epi16(top, wx), b = _mm_mullo_epi16(bottom, wx);
  t = _mm_add_epi16(t, _mm_srli_si128(t, 8));
  b = _mm_add_epi16(b, _mm_srli_si128(b, 8));
  const __m128i wTop = _mm_set1_epi16(short(256 - ay)), wBottom = _mm_set1_epi16(short(ay));
  const __m128i pt = _mm_unpacklo_epi16(_mm_mullo_epi16(t, wTop), _mm_mulhi_epu16(t, wTop));
  const __m128i pb = _mm_unpacklo_epi16(_mm_mullo_epi16(b, wBottom), _mm_mulhi_epu16(b, wBottom));
  const __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(pt, pb), _mm_set1_epi32(32768)), 16);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
  return std::uint32_t(_mm_cvtsi128_si32(bytes));
#endif
#if !defined(__SSE2__)
  const std::uint64_t w00 = (256 - ax) * (256 - ay), w10 = ax * (256 - ay), w01 = (256 - ax) * ay, w11 = ax * ay;
  auto even = [](std::uint32_t c) { return std::uint64_t(c & 0xFF) | std::uint64_t(c & 0xFF0000) << 16; };
  auto odd = [](std::uint32_t c) { return std::uint64_t((c >> 8) & 0xFF) | std::uint64_t(c >> 24) << 32; };
  constexpr std::uint64_t kHalf = 0x0000800000008000ull;
  const std::uint64_t a = even(c00) * w00 + even(c10) * w10 + even(c01) * w01 + even(c11) * w11 + kHalf;
  const std::uint64_t b = odd(c00) * w00 + odd(c10) * w10 + odd(c01) * w01 + odd(c11) * w11 + kHalf;
  return std::uint32_t((a >> 16) & 0xFF) | std::uint32_t((b >> 16) & 0xFF) << 8 |
         std::uint32_t((a >> 48) & 0xFF) << 16 | std::uint32_t((b >> 48) & 0xFF) << 24;
#endif
}

// The general case: gathering the neighbours that count.
template <int kBytes, bool kFast>
[[gnu::noinline]] void PaintGathered(const Source& s, std::int64_t fx, std::int64_t fy, const Limits& limits,
                                     CPoint nearest, bool soft, BYTE* to) {
  std::uint32_t word[5], weight[5];
  int n = Gather<kBytes>(s, fx, fy, limits, word, weight);
  if (soft) {
    if (n == 0) return;
    std::uint32_t total = 0;
    for (int k = 0; k < n; ++k) total += weight[k];
    if (total != 65536) {
      word[n] = Load<kBytes>(to);
      weight[n] = 65536 - total;
      ++n;
    }
  } else if (n == 0) {
    std::memcpy(to, s.bits + std::ptrdiff_t(nearest.y) * s.pitch + std::ptrdiff_t(nearest.x) * kBytes, kBytes);
    return;
  }
  Store<kBytes>(to, kFast ? BlendInteger<kBytes>(s.fields, word, weight, n) : BlendDouble<kBytes>(s.fields, word, weight, n));
}

// soft: the weight of the neighbours that do not count goes to the target
// pixel (coverage), which stays as it is when none counts; otherwise they
// are renormalised and, when none counts, the nearest pixel is copied. The
// fast path blends a point whose four neighbours all lie inside at once.
template <int kBytes, bool kFast>
[[gnu::always_inline]] inline void PaintFine(const Source& s, std::int64_t fx, std::int64_t fy,
                                             const Limits& limits, CPoint nearest, bool soft, BYTE* to) {
  if (kFast) {
    const std::int64_t x0 = fx >> 8, y0 = fy >> 8;
    if (x0 >= limits.left && x0 + 1 < limits.right && y0 >= limits.top && y0 + 1 < limits.bottom) {
      const BYTE* p = s.bits + std::ptrdiff_t(y0) * s.pitch + std::ptrdiff_t(x0) * kBytes;
      const std::uint32_t c00 = Load<kBytes>(p), c10 = Load<kBytes>(p + kBytes);
      const std::uint32_t c01 = Load<kBytes>(p + s.pitch), c11 = Load<kBytes>(p + s.pitch + kBytes);
      const std::uint32_t ax = std::uint32_t(fx & 255), ay = std::uint32_t(fy & 255);
      if (kBytes != 2) {
        Store<kBytes>(to, BlendBytes(c00, c10, c01, c11, ax, ay));
      } else {
        const std::uint32_t word[5] = {c00, c10, c01, c11, 0};
        const std::uint32_t weight[5] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay, 0};
        Store<kBytes>(to, BlendInteger<kBytes>(s.fields, word, weight, 4));
      }
      return;
    }
  }
  PaintGathered<kBytes, kFast>(s, fx, fy, limits, nearest, soft, to);
}

// std::round (halves away from zero) of a float, or of a float times 256,
// without the library call and without branches: v + 0.5 (v - 0.5 below
// 0) is exact in double for such values (at most 24 significant bits;
// those far below 1/2 round to 0 either way), so truncating it rounds as
// std::round does. Finite values only; beyond 2^53 they are clamped, far
// outside any surface either way.
inline std::int64_t Round(double v) {
  const double c = std::min(std::max(v, -9.0e15), 9.0e15);
  return std::int64_t(c + std::copysign(0.5, c));
}

#if defined(__SSE2__)
// Round for two values whose results fit 32 bits: clamped to +-2^30,
// truncated after adding 0.5 with the value's sign. The two int32 results
// land in the low two lanes.
inline __m128i RoundPair(__m128d v) {
  const __m128d limit = _mm_set1_pd(1073741824.0);
  const __m128d c = _mm_min_pd(_mm_max_pd(v, _mm_sub_pd(_mm_setzero_pd(), limit)), limit);
  const __m128d half = _mm_or_pd(_mm_and_pd(c, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5));
  return _mm_cvttpd_epi32(_mm_add_pd(c, half));
}
#endif

template <int kBytes>
class Route {
 public:
  Route(const SmoothView& view, KaPaintStats& stats, bool soft)
      : soft_(soft),
        view_(view),
        stats_(stats),
        source_{view.source, view.sourcePitch, view.sourceWidth, view.sourceHeight, FieldsOf(view.format, kBytes)} {}

  // The reference, or the fallback of the fast path: MapFine pixel by pixel.
  template <bool kFast>
  void Mapped(const KaTransform& t, const CRect& piece) {
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* to = Target(piece.left, y);
      for (int x = piece.left; x < piece.right; ++x, to += kBytes) {
        CPoint s;
        KaFinePoint f;
        if (soft_) {
          if (t.Map(x, y, s) ? !t.MapFine(x, y, f) : !t.MapEdge(x, y, f)) continue;
        } else if (!t.Map(x, y, s) || !OnSource(s) || !t.MapFine(x, y, f)) {
          continue;
        }
        PaintFine<kBytes, kFast>(source_, f.x, f.y, Limits(source_, f.Box), s, soft_, to);
      }
    }
    stats_.Mapped += piece.Width64() * piece.Height64();
  }

  // The fast path for one effect (not a list) over a piece of its Covered.
  void Leaf(const KaTransform& t, const KaTransformOffer& offer, const CRect& piece) {
    if (offer.Kind == KaTransformOffer::CELLS && offer.Cells) return Cells(offer, piece);
    if (offer.Kind == KaTransformOffer::ROW_FORMULA) return Rotation(offer.Rows, piece);
    if (offer.Kind == KaTransformOffer::CELLS) {
      stats_.Sourceless += piece.Width64() * piece.Height64();
      return;
    }
    Mapped<true>(t, piece);
  }

 private:
  BYTE* Target(int x, int y) const {
    return view_.target + std::ptrdiff_t(y) * view_.targetPitch + std::ptrdiff_t(x) * kBytes;
  }
  bool OnSource(const CPoint& s) const {
    return unsigned(s.x) < unsigned(view_.sourceWidth) && unsigned(s.y) < unsigned(view_.sourceHeight);
  }

  // A buffered effect's cells (coverage and the nearest pixel) and fine
  // cells (the point blended), read directly, in strips of columns row by
  // row so that the column-major cells are read a few lines at a time.
  void Cells(const KaTransformOffer& offer, const CRect& piece) {
    const PIXEL_OP_BUFFER<CPoint>& cells = *offer.Cells;
    const PIXEL_OP_BUFFER<CPoint>* fine = offer.Fine;
    const std::int64_t ox = offer.Origin.x, oy = offer.Origin.y;
    const KaRect box(int(ox), int(oy), int(std::min<std::int64_t>(ox + cells.cx, INT32_MAX)),
                     int(std::min<std::int64_t>(oy + cells.cy, INT32_MAX)));
    const Limits limits(source_, box);
    const unsigned cx = unsigned(cells.cx), cy = unsigned(cells.cy);
    // Eight columns a strip: at 1920 x 1080 the cells of 32 columns ran 1.2
    // times slower, their 64 streams of lines outrunning the prefetcher.
    constexpr int kStrip = 8;
    for (std::int64_t x0 = piece.left; x0 < piece.right; x0 += kStrip) {
      const int n = int(std::min<std::int64_t>(kStrip, piece.right - x0));
      const CPoint* column[kStrip];
      const CPoint* fineColumn[kStrip];
      for (int k = 0; k < n; ++k) {
        const std::int64_t i = x0 + k - ox;
        const bool inside = i >= 0 && i < cells.cx;
        column[k] = inside ? cells.Columns[i] : nullptr;
        fineColumn[k] = inside && fine ? fine->Columns[i] : nullptr;
      }
      for (int y = piece.top; y < piece.bottom; ++y) {
        const std::int64_t j = y - oy;
        if (j < 0 || j >= cells.cy) continue;
        BYTE* to = Target(int(x0), y);
        for (int k = 0; k < n; ++k, to += kBytes) {
          if (!column[k]) continue;
          const CPoint e = column[k][j];
          const bool valid = unsigned(e.x) < cx && unsigned(e.y) < cy;
          const std::int64_t sx = ox + e.x, sy = oy + e.y;
          if (soft_) {
            // An edge: the fine cell of a cell that is no source.
            if (!valid) {
              if (!fineColumn[k]) continue;
              const CPoint f = fineColumn[k][j];
              PaintFine<kBytes, true>(source_, ox * 256 + f.x, oy * 256 + f.y, limits, CPoint(), true, to);
              continue;
            }
          } else if (!valid || sx < 0 || sy < 0 || sx >= view_.sourceWidth || sy >= view_.sourceHeight) {
            continue;
          }
          std::int64_t fx = sx * 256, fy = sy * 256;
          if (fineColumn[k]) {
            const CPoint f = fineColumn[k][j];
            fx = ox * 256 + f.x;
            fy = oy * 256 + f.y;
          }
          PaintFine<kBytes, true>(source_, fx, fy, limits, CPoint(int(sx), int(sy)), soft_, to);
        }
      }
    }
    stats_.Spanned += piece.Width64() * piece.Height64();
  }

  // A rotation's Map and MapFine arithmetic, inline, in runs of pixels:
  // first the sums and their roundings for the whole run (no branches, so
  // the compiler may vectorise it), then the blends. The row's own terms
  // are the same products Map forms, so the sums are Map's to the bit.
  void Rotation(const KaRowFormula& r, const CRect& piece) {
    const double cosine = r.CosAngle, sine = r.SinAngle;
    const KaRect& a = r.Area;
    const Limits limits(source_, a);
    stats_.Rows += piece.Width64() * piece.Height64();
    if (!std::isfinite(cosine) || !std::isfinite(sine) || !std::isfinite(r.AxisX) || !std::isfinite(r.AxisY) ||
        r.ShiftX != 0.0 || r.ShiftY != 0.0) {
      return RotationByPixel(r, piece, limits);
    }
    const std::int64_t x0 = std::max<std::int64_t>(piece.left, a.left);
    const std::int64_t x1 = std::min<std::int64_t>(piece.right, a.right);
    const std::int64_t y0 = std::max<std::int64_t>(piece.top, a.top);
    const std::int64_t y1 = std::min<std::int64_t>(piece.bottom, a.bottom);
    constexpr int kRun = 64;
    std::int64_t fx[kRun], fy[kRun], rx[kRun], ry[kRun];
    const double axisX = r.AxisX, axisY = r.AxisY, left = a.left, top = a.top;
    constexpr std::int64_t kNarrow = std::int64_t(1) << 21;
    const bool narrow = a.left > -kNarrow && a.top > -kNarrow && a.right < kNarrow && a.bottom < kNarrow;
    (void)narrow;
    for (std::int64_t y = y0; y < y1; ++y) {
      const double dy = double(y - a.top) - axisY;
      const double dySine = dy * sine;
      const double topPlus = top + dy * cosine;
      for (std::int64_t run = x0; run < x1; run += kRun) {
        const int n = int(std::min<std::int64_t>(kRun, x1 - run));
        int k = 0;
#if defined(__SSE2__)
        // Two pixels at a time, the same operations in the same order; the
        // roundings truncate to 32 bits, so only for an Area whose points
        // times 256 stay far inside that range (values clamped to +-2^30
        // stay outside the Area, as their 64-bit selves would).
        if (narrow) {
          for (; k + 2 <= n; k += 2) {
            const double base = double(run - a.left) + double(k);
            const __m128d dx = _mm_sub_pd(_mm_set_pd(base + 1.0, base), _mm_set1_pd(axisX));
            const __m128d sx = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(
                _mm_add_pd(_mm_sub_pd(_mm_mul_pd(dx, _mm_set1_pd(cosine)), _mm_set1_pd(dySine)), _mm_set1_pd(left)),
                _mm_set1_pd(axisX))));
            const __m128d sy = _mm_cvtps_pd(_mm_cvtpd_ps(
                _mm_add_pd(_mm_add_pd(_mm_set1_pd(topPlus), _mm_mul_pd(dx, _mm_set1_pd(sine))), _mm_set1_pd(axisY))));
            const __m128i fxs = RoundPair(_mm_mul_pd(sx, _mm_set1_pd(256.0)));
            const __m128i fys = RoundPair(_mm_mul_pd(sy, _mm_set1_pd(256.0)));
            const __m128i rxs = RoundPair(sx), rys = RoundPair(sy);
            alignas(16) int v[4][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v[0]), fxs);
            _mm_store_si128(reinterpret_cast<__m128i*>(v[1]), fys);
            _mm_store_si128(reinterpret_cast<__m128i*>(v[2]), rxs);
            _mm_store_si128(reinterpret_cast<__m128i*>(v[3]), rys);
            for (int q = 0; q < 2; ++q) {
              fx[k + q] = v[0][q], fy[k + q] = v[1][q], rx[k + q] = v[2][q], ry[k + q] = v[3][q];
            }
          }
        }
#endif
        for (; k < n; ++k) {
          // run - left + k is exact in double, as Map's ax is.
          const double dx = (double(run - a.left) + double(k)) - axisX;
          const float sx = static_cast<float>(((dx * cosine - dySine) + left) + axisX);
          const float sy = static_cast<float>((topPlus + dx * sine) + axisY);
          fx[k] = Round(double(sx) * 256.0);
          fy[k] = Round(double(sy) * 256.0);
          rx[k] = Round(double(sx));
          ry[k] = Round(double(sy));
        }
        BYTE* to = Target(int(run), int(y));
        for (int k = 0; k < n; ++k, to += kBytes) {
          if (soft_) {
            PaintFine<kBytes, true>(source_, fx[k], fy[k], limits, CPoint(), true, to);
            continue;
          }
          if (rx[k] < a.left || rx[k] >= a.right || ry[k] < a.top || ry[k] >= a.bottom) continue;
          const CPoint s{int(rx[k]), int(ry[k])};
          if (!OnSource(s)) continue;
          PaintFine<kBytes, true>(source_, fx[k], fy[k], limits, s, false, to);
        }
      }
    }
  }

  // The same with the library's roundings pixel by pixel, for a formula
  // holding an infinity or a NaN, or a placement.
  void RotationByPixel(const KaRowFormula& r, const CRect& piece, const Limits& limits) {
    const double cosine = r.CosAngle, sine = r.SinAngle;
    const KaRect& a = r.Area;
    for (int y = piece.top; y < piece.bottom; ++y) {
      BYTE* to = Target(piece.left, y);
      const std::int64_t ay = std::int64_t(y) - a.top;
      for (int x = piece.left; x < piece.right; ++x, to += kBytes) {
        const std::int64_t ax = std::int64_t(x) - a.left;
        if (ax < 0 || ay < 0 || ax >= a.Width64() || ay >= a.Height64()) continue;
        // The point blended is the placement's; which pixels are painted
        // follows Map's own point (the same one without a placement).
        const double px = (double(ax) - r.ShiftX) - double(r.AxisX);
        const double py = (double(ay) - r.ShiftY) - double(r.AxisY);
        const float fsx = static_cast<float>(((px * cosine - py * sine) + a.left) + r.AxisX);
        const float fsy = static_cast<float>(((a.top + py * cosine) + px * sine) + r.AxisY);
        const std::int64_t fx = KaFineOf(fsx), fy = KaFineOf(fsy);
        if (soft_) {
          PaintFine<kBytes, true>(source_, fx, fy, limits, CPoint(), true, to);
          continue;
        }
        const double dx = double(ax) - double(r.AxisX);
        const double dy = double(ay) - double(r.AxisY);
        const float sx = static_cast<float>(((dx * cosine - dy * sine) + a.left) + r.AxisX);
        const float sy = static_cast<float>(((a.top + dy * cosine) + dx * sine) + r.AxisY);
        const int rx = kafx::round(sx), ry = kafx::round(sy);
        if (rx < a.left || rx >= a.right || ry < a.top || ry >= a.bottom) continue;
        const CPoint s{rx, ry};
        if (!OnSource(s)) continue;
        PaintFine<kBytes, true>(source_, fx, fy, limits, s, false, to);
      }
    }
  }

  bool soft_;
  const SmoothView& view_;
  KaPaintStats& stats_;
  Source source_;
};

// Where an effect's sources stay inside rect, so that a disjoint list's
// composition ends with it.
bool StaysIn(const KaTransformOffer& offer, const KaRect& rect) {
  if (offer.Kind == KaTransformOffer::ROW_FORMULA) return rect.left <= offer.Rows.Area.left &&
                                                            rect.top <= offer.Rows.Area.top &&
                                                            offer.Rows.Area.right <= rect.right &&
                                                            offer.Rows.Area.bottom <= rect.bottom;
  if (offer.Kind != KaTransformOffer::CELLS) return false;
  if (!offer.Cells) return true;
  return rect.left <= offer.Origin.x && rect.top <= offer.Origin.y &&
         std::int64_t(offer.Origin.x) + offer.Cells->cx <= rect.right &&
         std::int64_t(offer.Origin.y) + offer.Cells->cy <= rect.bottom;
}

template <int kBytes>
bool PaintBytes(KaTransform& root, bool fast, bool soft, const SmoothView& view, KaPaintStats& stats, KaRectSet& pieces,
                const CRect* clips, int clipCount, const CRect& bounds) {
  Route<kBytes> route(view, stats, soft);
  KaTransformOffer offer;
  root.Offer(offer);
  const bool list = offer.Kind == KaTransformOffer::MEMBERS;
  // A disjoint list whose members are single effects keeping their sources
  // in their own Area: each member through its own offer. Any other list
  // composes through its MapFine, pixel by pixel.
  bool members = fast && list && offer.List && offer.List->Disjoint && offer.KeptCount == offer.List->Count;
  for (std::uint32_t i = 0; members && i < offer.KeptCount; ++i) {
    const KaTransform* m = offer.Kept[i].Interface;
    if (!m) {
      members = false;
      break;
    }
    KaTransformOffer o;
    m->Offer(o);
    members = o.Kind != KaTransformOffer::MEMBERS && StaysIn(o, m->Area) && m->Area == offer.Kept[i].Area;
  }
  pieces.Clear();
  for (const KaRect& covered : root.Covered) {
    const bool done = ForEachNewPiece(pieces, covered, clips, clipCount, bounds, [&](const CRect& piece) {
      if (!fast) {
        route.template Mapped<false>(root, piece);
      } else if (!list) {
        route.Leaf(root, offer, piece);
      } else if (!members) {
        route.template Mapped<true>(root, piece);
      } else {
        std::int64_t painted = 0;
        for (std::uint32_t i = 0; i < offer.KeptCount; ++i) {
          const KaTransform& m = *offer.Kept[i].Interface;
          CRect part;
          if (!part.IntersectRect(piece, m.Area)) continue;
          KaTransformOffer o;
          m.Offer(o);
          route.Leaf(m, o, part);
          painted += part.Width64() * part.Height64();
        }
        // Pixels of the list's region that no member holds: the list's own
        // answer (itself), pixel by pixel.
        if (painted != piece.Width64() * piece.Height64()) {
          for (int y = piece.top; y < piece.bottom; ++y) {
            for (int x = piece.left; x < piece.right; ++x) {
              bool held = false;
              for (std::uint32_t i = 0; i < offer.KeptCount && !held; ++i) {
                held = offer.Kept[i].Interface->Area.PtInRect(CPoint(x, y));
              }
              if (!held) route.template Mapped<true>(root, CRect(x, y, x + 1, y + 1));
            }
          }
        }
      }
      return true;
    });
    if (!done) return false;
  }
  return true;
}

}  // namespace

bool SmoothIsNearest(const KaTransform& root) {
  KaTransformOffer offer;
  root.Offer(offer);
  return offer.Kind == KaTransformOffer::CELLS && !offer.Fine;
}

bool PaintSmooth(KaTransform& root, bool fast, bool soft, const SmoothView& view, KaPaintStats& stats, KaRectSet& pieces,
                 const CRect* clips, int clipCount, const CRect& bounds) {
  switch (KaSurface::BytesPerPixel(view.format)) {
    case 2: return PaintBytes<2>(root, fast, soft, view, stats, pieces, clips, clipCount, bounds);
    case 3: return PaintBytes<3>(root, fast, soft, view, stats, pieces, clips, clipCount, bounds);
    case 4: return PaintBytes<4>(root, fast, soft, view, stats, pieces, clips, clipCount, bounds);
    default: return false;
  }
}

}  // namespace detail
}  // namespace kafx
