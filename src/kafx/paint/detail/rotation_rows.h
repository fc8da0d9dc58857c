#pragma once

// The source points of a KaRotation along a row of destination pixels,
// exactly as its Map answers them, without a virtual call per pixel and, where
// the arithmetic allows, without multiplications.
//
// Map evaluates, in double precision,
//   sx = ((dx * cos - dy * sin) + left) + AxisX
//   sy = ((top + dy * cos) + dx * sin) + AxisY
// and rounds each to float, then to the nearest int. When every product and
// partial sum of that formula is exact in double (no rounding before the
// float), sx and sy are exact values, and moving one pixel right adds exactly
// cos to sx and sin to sy: a row is then two additions a pixel. Whether this
// holds is decided once for a piece from the lowest set bit and the largest
// magnitude any term can have. Where it does not (angles whose sine or cosine
// is tiny, such as 90 degrees, or an axis set to an odd float), each pixel
// evaluates Map's formula itself, still inline. Block32 paints whole blocks
// of 32-bit pixels, stepped in tiles where the sums are exact.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/framework/paint_offer.h"

namespace kafx::detail {

// The exponent of the lowest set bit of a finite, non-zero float: f is an odd
// multiple of 2 to that power (255.5 gives -1, 0.75 gives -2, 96 gives 5).
// Not the lowest bit the float's precision allows (frexp's exponent less 24,
// -16 for 255.5): that bound holds too, but it fails the exactness test for
// centred axes on even sizes near every quarter turn.
inline int FloatLowBit(float f) {
  int e = 0;
  const float m = std::frexp(f, &e);
  // |m| lies in [0.5, 1) with at most 24 significant bits: an integer below
  // 2^24 once scaled by it, exactly.
  const auto digits = static_cast<std::uint32_t>(std::fabs(m) * 16777216.0f);
  return digits ? e - 24 + __builtin_ctz(digits) : 0;
}

// Magnitudes for which RoundSmall is kafx::round.
inline bool Small(double v) { return std::fabs(v) < 1073741824.0; }

// kafx::round of a float below 2^30 in magnitude, inline and without
// branches: v + 0.5 (or - 0.5) is exact in double for every such float, or
// (below 2^-25) rounds to a value of the same truncation, so truncating it
// rounds halves away from zero.
inline int RoundSmall(float f) {
  const double v = f;
  return int(v + std::copysign(0.5, v));
}

// Copies rows rows of n bytes from from to to, the rows fromPitch and
// toPitch bytes apart; the two blocks must not overlap. Rows back to back on
// both sides are copied as one.
void CopyBlock(std::uint8_t* to, std::ptrdiff_t toPitch, const std::uint8_t* from, std::ptrdiff_t fromPitch,
               std::size_t n, int rows);

class RotationRows {
 public:
  static constexpr int kBatch = 256;

  // For destination pixels of piece, which lies inside r's Area; r holds
  // the numbers a rotation offers a painter (its ROW_FORMULA).
  RotationRows(const KaRowFormula& r, const CRect& piece)
      : left_(r.Area.left), top_(r.Area.top), right_(r.Area.right), bottom_(r.Area.bottom),
        axisX_(r.AxisX), axisY_(r.AxisY), cos_(r.CosAngle), sin_(r.SinAngle) {
    stepping_ = Exact(piece);
    // NaN compares false: such a rotation is not steep, and finds no source.
    steep_ = std::fabs(sin_) > std::fabs(cos_);
    // k steps of exact sums are k times the step, itself exact (a float by
    // an integer below 2^29).
    for (int k = 0; k < kBatch; ++k) {
      cosSteps_[k] = k * double(cos_);
      sinSteps_[k] = k * double(sin_);
    }
  }

  bool Stepping() const { return stepping_; }
  // Nearer a quarter turn than a half one: a row of targets reads the
  // source down a column.
  bool Steep() const { return steep_; }

  // Where the sine and cosine lie within a tiny error of 0 and +-1 (quarter
  // turns, whose float cosine is -4.37e-8 rather than 0, and whole turns),
  // Map's rounded source is often an integer mapping:
  //   sx = (x - left) * cos' - (y - top) * sin' + kx
  //   sy = (y - top) * cos' + (x - left) * sin' + ky
  // with cos' and sin' the nearest integers. It holds over piece when the
  // constant parts lie farther from a half than every error can reach: the
  // tiny terms, the double roundings and the one to float. Answers false
  // (the mapping unproven, so unused) otherwise.
  struct Grid {
    int cos, sin;
    std::int64_t kx, ky;
  };
  bool IntegerGrid(const CRect& piece, Grid& grid) const {
    const float values[] = {axisX_, axisY_, cos_, sin_};
    for (float v : values) {
      if (!std::isfinite(v)) return false;
    }
    if (piece.left >= piece.right || piece.top >= piece.bottom) return false;
    const double c = cos_, s = sin_;
    const double cr = std::nearbyint(c), sr = std::nearbyint(s);
    if (std::fabs(cr) + std::fabs(sr) != 1.0) return false;
    const double ax = axisX_, ay = axisY_;
    const double maxDx = std::max(std::fabs(double(std::int64_t(piece.left) - left_) - ax),
                                  std::fabs(double(std::int64_t(piece.right) - left_) - ax));
    const double maxDy = std::max(std::fabs(double(std::int64_t(piece.top) - top_) - ay),
                                  std::fabs(double(std::int64_t(piece.bottom) - top_) - ay));
    // Every intermediate of the formula stays below m in magnitude.
    const double m = 2.0 * (maxDx + maxDy) + std::fabs(double(left_)) + std::fabs(double(top_)) + std::fabs(ax) +
                     std::fabs(ay) + 1.0;
    if (!(m < 1073741824.0)) return false;
    // The constant parts are sums of integers and floats: exact when every
    // term is a multiple of 2^low and the sum stays below 2^(53 + low).
    int low = 0;
    if (axisX_ != 0) low = std::min(low, FloatLowBit(axisX_));
    if (axisY_ != 0) low = std::min(low, FloatLowBit(axisY_));
    if (!(m + 2.0 * (std::fabs(ax) + std::fabs(ay)) < std::ldexp(1.0, 53 + low))) return false;
    const double px = ((double(left_) + ax) - ax * cr) + ay * sr;
    const double py = ((double(top_) + ay) - ay * cr) - ax * sr;
    // Seven double roundings (each below 2^-53 m), the float one (below
    // 2^-24 m) and the terms the integer coefficients leave out.
    const double tinyX = maxDx * std::fabs(c - cr) + maxDy * std::fabs(s - sr);
    const double tinyY = maxDy * std::fabs(c - cr) + maxDx * std::fabs(s - sr);
    const double slack = m * (std::ldexp(1.0, -24) + std::ldexp(1.0, -49));
    const double errorX = (tinyX + slack) * (1.0 + 1e-6) + 1e-300;
    const double errorY = (tinyY + slack) * (1.0 + 1e-6) + 1e-300;
    const double fx = px - std::floor(px), fy = py - std::floor(py);
    if (!(std::fabs(fx - 0.5) > errorX && std::fabs(fy - 0.5) > errorY && errorX < 0.25 && errorY < 0.25)) {
      return false;
    }
    grid.cos = int(cr);
    grid.sin = int(sr);
    grid.kx = std::int64_t(std::floor(px)) + (fx > 0.5 ? 1 : 0);
    grid.ky = std::int64_t(std::floor(py)) + (fy > 0.5 ? 1 : 0);
    return true;
  }

  // The pixels x0 .. x1 - 1 of row y whose grid source lies inside Area and
  // bounds: first..end (empty when end <= first), the source of first at
  // (sx, sy), and one pixel right moves the source by (grid.cos, grid.sin).
  bool GridRow(const Grid& grid, int y, int x0, int x1, const CRect& bounds, int& first, int& end,
               std::int64_t& sx, std::int64_t& sy) const {
    const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
    const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
    const std::int64_t highX = std::min<std::int64_t>(right_, bounds.right);
    const std::int64_t highY = std::min<std::int64_t>(bottom_, bounds.bottom);
    std::int64_t from = std::max<std::int64_t>(x0, left_), to = std::min<std::int64_t>(x1, right_);
    if (y < top_ || y >= bottom_) return false;
    const std::int64_t ay = std::int64_t(y) - top_;
    // At x: source = a * (x - left) + b, for sx and sy in turn.
    const std::int64_t as[] = {grid.cos, grid.sin};
    const std::int64_t bs[] = {grid.kx - ay * grid.sin, grid.ky + ay * grid.cos};
    const std::int64_t lows[] = {lowX, lowY}, highs[] = {highX, highY};
    for (int i = 0; i < 2; ++i) {
      const std::int64_t a = as[i], b = bs[i] - a * left_;  // source = a * x + b
      if (a == 0) {
        if (b < lows[i] || b >= highs[i]) return false;
      } else if (a == 1) {
        from = std::max(from, lows[i] - b);
        to = std::min(to, highs[i] - b);
      } else {
        from = std::max(from, b - highs[i] + 1);
        to = std::min(to, b - lows[i] + 1);
      }
    }
    if (to <= from) return false;
    first = int(from);
    end = int(to);
    sx = grid.cos * (from - left_) + bs[0];
    sy = grid.sin * (from - left_) + bs[1];
    return true;
  }

  // The pixels of piece whose grid source lies inside Area and bounds form
  // one block: in a quarter turn (cos 0) a row's source column depends on the
  // row alone and a pixel's source row on its column alone; in a whole or
  // half turn (sin 0) the other way round. Answers false when the block is
  // empty; else the block and the source of its top-left pixel. One pixel
  // right moves the source by (grid.cos, grid.sin), one down by
  // (-grid.sin, grid.cos).
  bool GridBlock(const Grid& grid, const CRect& piece, const CRect& bounds, CRect& block, std::int64_t& sx,
                 std::int64_t& sy) const {
    if (grid.cos != 0 && grid.sin != 0) return false;
    const bool quarter = grid.cos == 0;
    // Row y's source column (quarter turn) or source row: a * y + b, which
    // must lie in low .. high - 1.
    const std::int64_t a = quarter ? -grid.sin : grid.cos;
    const std::int64_t b = quarter ? grid.kx + top_ * grid.sin : grid.ky - top_ * grid.cos;
    const std::int64_t low = quarter ? std::max<std::int64_t>(left_, bounds.left) : std::max<std::int64_t>(top_, bounds.top);
    const std::int64_t high =
        quarter ? std::min<std::int64_t>(right_, bounds.right) : std::min<std::int64_t>(bottom_, bounds.bottom);
    std::int64_t from = std::max<std::int64_t>(piece.top, top_), to = std::min<std::int64_t>(piece.bottom, bottom_);
    if (a == 1) {
      from = std::max(from, low - b);
      to = std::min(to, high - b);
    } else {
      from = std::max(from, b - high + 1);
      to = std::min(to, b - low + 1);
    }
    if (to <= from) return false;
    // Every row of from .. to - 1 then has the same run of columns.
    int first = 0, end = 0;
    if (!GridRow(grid, int(from), piece.left, piece.right, bounds, first, end, sx, sy)) return false;
    block = CRect(first, int(from), end, int(to));
    return true;
  }

  // Calls emit(x, sx, sy) for every pixel x of x0 .. x1 - 1 on row y whose
  // source Map would answer, with Map's source point, when that point also
  // lies in bounds (the source surface, say). Pixels without a source are
  // skipped.
  template <class Emit>
  void Row(int y, int x0, int x1, const CRect& bounds, Emit&& emit) const {
    // Map's own test (inside Area) and bounds, as one unsigned range each.
    const std::int64_t lowX = std::max<std::int64_t>(left_, bounds.left);
    const std::int64_t lowY = std::max<std::int64_t>(top_, bounds.top);
    const std::int64_t highX = std::min<std::int64_t>(right_, bounds.right);
    const std::int64_t highY = std::min<std::int64_t>(bottom_, bounds.bottom);
    if (highX <= lowX || highY <= lowY) return;
    const unsigned firstX = unsigned(lowX), firstY = unsigned(lowY);
    const unsigned width = unsigned(highX - lowX), height = unsigned(highY - lowY);
    const double dy = double(std::int64_t(y) - top_) - double(axisY_);
    const double cosine = cos_, sine = sin_;
    for (int begin = x0; begin < x1; begin += kBatch) {
      const int n = std::min(kBatch, x1 - begin);
      int px[kBatch], py[kBatch];
      if (stepping_) {
        // Exact sums: the value k pixels on is the first one plus k times
        // the step, however it is reached, so the batch can be evaluated
        // lane by lane.
        const double dx = double(std::int64_t(begin) - left_) - double(axisX_);
        const double sx = ((dx * cosine - dy * sine) + left_) + axisX_;
        const double sy = ((top_ + dy * cosine) + dx * sine) + axisY_;
        if (Small(sx) && Small(sy) && Small(sx + (n - 1) * cosine) && Small(sy + (n - 1) * sine)) {
          for (int k = 0; k < n; ++k) {
            px[k] = RoundSmall(static_cast<float>(sx + cosSteps_[k]));
            py[k] = RoundSmall(static_cast<float>(sy + sinSteps_[k]));
          }
        } else {
          for (int k = 0; k < n; ++k) {
            px[k] = kafx::round(static_cast<float>(sx + k * cosine));
            py[k] = kafx::round(static_cast<float>(sy + k * sine));
          }
        }
      } else {
        for (int k = 0; k < n; ++k) {
          const double dx = double(std::int64_t(begin + k) - left_) - double(axisX_);
          px[k] = kafx::round(static_cast<float>(((dx * cosine - dy * sine) + left_) + axisX_));
          py[k] = kafx::round(static_cast<float>(((top_ + dy * cosine) + dx * sine) + axisY_));
        }
      }
      for (int k = 0; k < n; ++k) {
        if (unsigned(px[k]) - firstX < width && unsigned(py[k]) - firstY < height) emit(begin + k, px[k], py[k]);
      }
    }
  }

  // Row for 32-bit pixels: copies source[sy * pitch + sx] (pitch in pixels)
  // to row[x] for every pixel Row would emit. On x86-64 processors with
  // AVX2, eight pixels are evaluated and copied at a time: Map's double and
  // float operations lane by lane, or, where the sums are exact, values
  // stepped in fixed point wherever that is proven to round the same way.
  void Row32(int y, int x0, int x1, const CRect& bounds, const std::uint32_t* source, std::ptrdiff_t pitch,
             std::uint32_t* row) const {
    Row32At(y, x0, x1, bounds, CPoint(0, 0), source, pitch, row + x0);
  }
  // The same from a source whose pixel (0, 0) lies at origin in the
  // coordinates of bounds and of Map's points (a sprite placed there; bounds
  // must lie within it), into out, which is pixel x0: copies
  // source[(sy - origin.y) * pitch + sx - origin.x] to out[x - x0].
  void Row32At(int y, int x0, int x1, const CRect& bounds, CPoint origin, const std::uint32_t* source,
               std::ptrdiff_t pitch, std::uint32_t* out) const;

  // Row32 over every row of block, which lies inside the piece: target is
  // the target surface's pixel (0, 0), its rows targetPitch pixels apart.
  // Each pixel gets what Row32 gives it, whatever the order: with AVX2 and
  // exact sums the block is painted in tiles (see Tiles32Avx2); otherwise
  // row by row, steep turns in strips of kStrip columns.
  void Block32(const CRect& block, const CRect& bounds, const std::uint32_t* source, std::ptrdiff_t pitch,
               std::uint32_t* target, std::ptrdiff_t targetPitch) const {
    if (block.left >= block.right || block.top >= block.bottom) return;
    Block32At(block, bounds, CPoint(0, 0), source, pitch,
              target + std::ptrdiff_t(block.top) * targetPitch + block.left, targetPitch);
  }
  // The same as Row32At reads and writes: out is the block's top-left pixel.
  void Block32At(const CRect& block, const CRect& bounds, CPoint origin, const std::uint32_t* source,
                 std::ptrdiff_t pitch, std::uint32_t* out, std::ptrdiff_t outPitch) const;

  // Steep turns without tiles: rows of strips this many columns wide, so
  // that the source lines one strip reads down its columns are still cached
  // for the next rows.
  static constexpr int kStrip = 64;
  // Tiles (see Tiles32Avx2). Measured at 512 x 512: 8 or 32 columns and 32
  // rows were slower near quarter turns, 128 rows no faster.
  static constexpr int kTileWidth = 16;
  static constexpr int kTileHeight = 64;

 private:
  bool Gatherable(const CRect& bounds, CPoint origin, std::ptrdiff_t pitch) const;
#if defined(__x86_64__) && defined(__GNUC__)
  // kPlaced: origin is not (0, 0) (the form for (0, 0) spends nothing on it).
  template <bool kPlaced>
  __attribute__((target("avx2"))) int Row32Avx2(int y, int x0, int x1, const CRect& bounds, CPoint origin,
                                                 const std::uint32_t* source, int pitch, std::uint32_t* out) const;
  template <bool kPlaced>
  __attribute__((target("avx2"))) int Tiles32Avx2(const CRect& block, const CRect& bounds, CPoint origin,
                                                   const std::uint32_t* source, int pitch, std::uint32_t* out,
                                                   std::ptrdiff_t outPitch) const;
#endif
#if defined(__wasm_simd128__)
  // The stepped rows four pixels at a time (rotation_rows_simd128.cpp).
  int Row32Simd128(int y, int x0, int x1, const CRect& bounds, CPoint origin, const std::uint32_t* source,
                   int pitch, std::uint32_t* out) const;
#endif

  bool Exact(const CRect& piece) const {
    const float values[] = {axisX_, axisY_, cos_, sin_};
    for (float v : values) {
      if (!std::isfinite(v)) return false;
    }
    if (piece.left >= piece.right || piece.top >= piece.bottom) return false;
    // dx and dy: integers less the axis.
    const int lowDx = axisX_ != 0 ? std::min(0, FloatLowBit(axisX_)) : 0;
    const int lowDy = axisY_ != 0 ? std::min(0, FloatLowBit(axisY_)) : 0;
    int low = 0;  // left and top are integers
    if (axisX_ != 0) low = std::min(low, FloatLowBit(axisX_));
    if (axisY_ != 0) low = std::min(low, FloatLowBit(axisY_));
    if (cos_ != 0) low = std::min({low, lowDx + FloatLowBit(cos_), lowDy + FloatLowBit(cos_)});
    if (sin_ != 0) low = std::min({low, lowDx + FloatLowBit(sin_), lowDy + FloatLowBit(sin_)});
    const double maxDx = std::max(std::fabs(double(std::int64_t(piece.left) - left_) - axisX_),
                                  std::fabs(double(std::int64_t(piece.right) - left_) - axisX_));
    const double maxDy = std::max(std::fabs(double(std::int64_t(piece.top) - top_) - axisY_),
                                  std::fabs(double(std::int64_t(piece.bottom) - top_) - axisY_));
    const double trig = std::max(std::fabs(double(cos_)), std::fabs(double(sin_)));
    const double bound = ((maxDx + maxDy) * trig + std::max(std::fabs(double(left_)), std::fabs(double(top_))) +
                          std::max(std::fabs(double(axisX_)), std::fabs(double(axisY_))) + 1.0) *
                         (1.0 + 1e-9);
    // Why every operation of Map's formula is then exact. A double holds
    // every k * 2^low with |k| < 2^53 exactly, and an operation whose exact
    // result is representable returns it unrounded. Inputs: x - left and
    // y - top are integers (multiples of 2^0, below 2^33, exact); AxisX is a
    // multiple of 2^FloatLowBit(AxisX), so dx = (x - left) - AxisX is exactly
    // a multiple of 2^lowDx, of magnitude at most maxDx (dx is linear in x,
    // so largest at an end of the piece; right is one past it), which the
    // last test keeps below 2^(53 + lowDx): dx is exact, and so is dy. Then
    // dx * cos is a multiple of 2^(lowDx + FloatLowBit(cos)), no finer than
    // 2^low, of magnitude at most maxDx |cos| < bound; the four products are
    // exact. Each partial sum adds multiples of 2^low (left and top are
    // integers, the axis a multiple of 2^low) and stays within
    //   |dx cos - dy sin| + |left| + |AxisX| <= (maxDx + maxDy) trig + ...,
    // and likewise for sy with top and AxisY: below bound, so exact. The +1
    // and the factor 1 + 1e-9 cover the few roundings in computing bound
    // itself. Stepping adds k cos (k < 2^8, a float: 32 bits, exact) to the
    // value at the batch's first pixel; the exact sum is Map's exact value k
    // pixels on, again a multiple of 2^low below bound, so it is what Map
    // computes there. With the true lowest bits a centred axis (255.5: 2^-1)
    // passes at every angle whose sine and cosine are not within 2^-20 or
    // so of 0; quarter and half turns fail and take the integer grid.
    const double limit = std::ldexp(1.0, 53 + low);
    return bound < limit && maxDx + 1.0 < std::ldexp(1.0, 53 + lowDx) && maxDy + 1.0 < std::ldexp(1.0, 53 + lowDy);
  }

  std::int64_t left_, top_, right_, bottom_;
  float axisX_, axisY_, cos_, sin_;
  bool stepping_ = false;
  bool steep_ = false;
  double cosSteps_[kBatch], sinSteps_[kBatch];
};

}  // namespace kafx::detail
