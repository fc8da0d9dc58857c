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
// evaluates Map's formula itself, still inline.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/transforms/rotation.h"

namespace kafx::detail {

// The exponent of the lowest bit a float can have set: f is a whole multiple
// of 2 to that power. Conservative (the true lowest set bit may be higher).
inline int FloatLowBit(float f) {
  int e = 0;
  std::frexp(f, &e);
  return e - 24;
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

class RotationRows {
 public:
  static constexpr int kBatch = 64;

  // For destination pixels of piece, which lies inside r's Area.
  RotationRows(const KaRotation& r, const CRect& piece)
      : left_(r.Area.left), top_(r.Area.top), right_(r.Area.right), bottom_(r.Area.bottom),
        axisX_(r.AxisX), axisY_(r.AxisY), cos_(r.CosAngle), sin_(r.SinAngle) {
    stepping_ = Exact(piece);
    // k steps of exact sums are k times the step, itself exact (a float by
    // an integer below 2^29).
    for (int k = 0; k < kBatch; ++k) {
      cosSteps_[k] = k * double(cos_);
      sinSteps_[k] = k * double(sin_);
    }
  }

  bool Stepping() const { return stepping_; }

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
  // AVX2, eight pixels are evaluated, gathered and stored at a time (the
  // same double and float operations, lane by lane).
  void Row32(int y, int x0, int x1, const CRect& bounds, const std::uint32_t* source, std::ptrdiff_t pitch,
             std::uint32_t* row) const;

 private:
#if defined(__x86_64__) && defined(__GNUC__)
  __attribute__((target("avx2"))) int Row32Avx2(int y, int x0, int x1, const CRect& bounds,
                                                 const std::uint32_t* source, int pitch, std::uint32_t* row) const;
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
    // Every term is a multiple of 2^low below bound: exact when bound needs
    // at most 53 bits above 2^low. So must dx and dy be.
    const double limit = std::ldexp(1.0, 53 + low);
    return bound < limit && maxDx + 1.0 < std::ldexp(1.0, 53 + lowDx) && maxDy + 1.0 < std::ldexp(1.0, 53 + lowDy);
  }

  std::int64_t left_, top_, right_, bottom_;
  float axisX_, axisY_, cos_, sin_;
  bool stepping_ = false;
  double cosSteps_[kBatch], sinSteps_[kBatch];
};

}  // namespace kafx::detail
