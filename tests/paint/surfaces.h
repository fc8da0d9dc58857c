#pragma once

// Surfaces for the painter tests: patterns in which every pixel differs from
// its neighbours (so a pixel taken from the wrong place shows), and a
// comparison that names the first pixel that differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kafx/platform/surface.h"

namespace paint_test {

inline DWORD Hash(int x, int y, DWORD seed) {
  DWORD h = DWORD(x) * 0x9E3779B1u ^ DWORD(y) * 0x85EBCA77u ^ seed;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Fills every pixel with a pseudo-random value of the surface's format
// (16-bit values of 5-5-5 keep their top bit clear, 32-bit values their x byte).
inline void Fill(KaSurface& surface, DWORD seed) {
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      surface.SetValue(x, y, surface.FromColor(Hash(x, y, seed)));
    }
  }
}

inline bool Make(KaSurface& surface, int width, int height, KaSurface::FORMAT format, DWORD seed) {
  if (!surface.Allocate(width, height, format)) return false;
  Fill(surface, seed);
  return true;
}

inline void CopyPixels(const KaSurface& from, KaSurface& to) {
  for (int y = 0; y < from.Height(); ++y) {
    for (int x = 0; x < from.Width(); ++x) to.SetValue(x, y, from.GetValue(x, y));
  }
}

inline testing::AssertionResult SameImage(const KaSurface& a, const KaSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format()) {
    return testing::AssertionFailure() << "surfaces of different shapes";
  }
  std::int64_t differing = 0;
  int fx = -1, fy = -1;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetValue(x, y) == b.GetValue(x, y)) continue;
      if (differing++ == 0) {
        fx = x;
        fy = y;
      }
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " pixels differ, first at (" << fx << ", " << fy
                                     << "): " << std::hex << a.GetValue(fx, fy) << " vs " << b.GetValue(fx, fy);
}

}  // namespace paint_test
