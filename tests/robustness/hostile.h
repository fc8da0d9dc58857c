#pragma once

// Hostile parameters shared by the robustness sweeps, and the probes that
// ask an effect its per-pixel questions around and far outside its area.
// Everything here runs under ASan and UBSan in CI: a sweep passes when
// nothing crashes, nothing is undefined and the asserted properties hold.

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "kafx/platform/types.h"

namespace hostile {

constexpr int kMin = INT_MIN;
constexpr int kMax = INT_MAX;

// Whole-degree angles: around zero and the quarter turns, and at both ends
// of the int range (where a sum of two angles overflows).
inline const std::vector<int>& Angles() {
  static const std::vector<int> v = {kMin, kMin + 1, -721, -360, -270, -90, -1, 0,
                                     1,    45,       89,   90,   180,  359, 360, 7201, kMax - 1, kMax};
  return v;
}

// Ints for radii, intensities, gravities and the like.
inline const std::vector<int>& Ints() {
  static const std::vector<int> v = {kMin, kMin + 1, -100000, -101, -1, 0, 1, 2, 3, 100, 101, 65535, kMax - 1, kMax};
  return v;
}

inline const std::vector<DWORD>& Durations() {
  static const std::vector<DWORD> v = {0, 1, 2, 16, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  return v;
}

inline const std::vector<float>& Floats() {
  static const std::vector<float> v = {
      -std::numeric_limits<float>::infinity(), -3.4e38f, -1e9f, -1.0f, -0.0f, 0.0f,
      std::numeric_limits<float>::denorm_min(), 1e-30f, 0.5f, 1.0f, 2.0f, 1e9f, 3.4e38f,
      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  return v;
}

// Rectangles: empty, inverted, one pixel wide or high, a few thousand long,
// at and across the ends of the coordinate range, and larger than any buffer
// may be (over 2^28 cells, which must be refused without allocating). None
// lies between a few thousand cells and the cap: the sweep stays small.
inline const std::vector<CRect>& Rects() {
  static const std::vector<CRect> v = {
      CRect(0, 0, 0, 0),
      CRect(3, 4, 3, 9),
      CRect(0, 0, 1, 1),
      CRect(-1, -1, 0, 0),
      CRect(0, 0, 1, 17),
      CRect(0, 0, 17, 1),
      CRect(2, 3, 9, 8),
      CRect(-5, -7, 6, 4),
      CRect(0, 0, 16, 16),
      CRect(0, 0, 33, 33),
      CRect(10, 10, 5, 5),        // right < left, bottom < top
      CRect(10, 0, -10, 5),       // right < left only
      CRect(0, 10, 5, -10),       // bottom < top only
      CRect(0, 0, 3000, 2),       // long and thin
      CRect(0, 0, 2, 3000),
      CRect(0, 0, 4001, 1),
      CRect(kMax - 3, kMax - 3, kMax, kMax),
      CRect(kMin, kMin, kMin + 3, kMin + 3),
      CRect(kMax - 1, 0, kMax, 5),
      CRect(kMin, 0, kMin + 5, 1),
      CRect(kMax, kMax, kMin, kMin),      // inverted across the whole range
      CRect(kMin, 0, kMax, 1),            // 2^32 - 1 wide: over the cap
      CRect(kMin, kMin, kMax, kMax),      // the whole plane
      CRect(0, 0, 1 << 16, 1 << 13),      // 2^29 cells: over the cap
      CRect(0, 0, 20000, 20000),          // 4 * 10^8 cells: over the cap
  };
  return v;
}

// More cells than any buffer may have: an effect over it must refuse the
// buffer (and answer false) instead of allocating.
inline bool OverCap(const CRect& r) {
  const std::int64_t w = r.Width64(), h = r.Height64();
  return w > 0 && h > 0 && (w > (std::int64_t(1) << 28) || w * h > (std::int64_t(1) << 28));
}

inline std::string Describe(const CRect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// A rectangle the size of a "few cells" sweep: every pixel may be asked.
inline bool Small(const CRect& r) {
  const std::int64_t w = r.Width64(), h = r.Height64();
  return w > 0 && h > 0 && w <= 1200 && h <= 1200 && w * h <= 1200;
}

inline int Clamp(std::int64_t v) { return v < kMin ? kMin : v > kMax ? kMax : static_cast<int>(v); }

// Coordinates to probe along one axis of [begin, end): both ends, just
// outside, the middle and the ends of the int range.
inline std::vector<int> ProbeCoordinates(int begin, int end) {
  const std::int64_t b = begin, e = end;
  return {Clamp(b - 1), Clamp(b), Clamp(b + 1), Clamp((b + e) / 2), Clamp(e - 2), Clamp(e - 1), Clamp(e), kMin, 0, kMax};
}

// Moves for MoveBy: small, and ones that carry a rectangle to or past the end
// of the coordinate range.
inline const std::vector<CPoint>& Moves() {
  static const std::vector<CPoint> v = {CPoint(0, 0), CPoint(1, -1), CPoint(-40, 25), CPoint(kMax, 0),
                                        CPoint(0, kMin), CPoint(kMin, kMax), CPoint(kMax, kMax)};
  return v;
}

}  // namespace hostile
