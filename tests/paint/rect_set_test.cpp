#include "kafx/paint/rect_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts how often each pixel of a 40 x 40 window is held by the set.
std::vector<int> Coverage(const KaRectSet& set) {
  std::vector<int> counts(40 * 40, 0);
  for (const CRect& r : set) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (x >= 0 && y >= 0 && x < 40 && y < 40) ++counts[std::size_t(y) * 40 + std::size_t(x)];
      }
    }
  }
  return counts;
}

// Whatever rectangles are added, every pixel of their union is held exactly
// once and nothing else is held.
TEST(RectSet, HoldsTheUnionOnce) {
  const std::vector<std::vector<CRect>> cases = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}},
      {{0, 0, 30, 30}, {10, 10, 20, 20}},                 // inside
      {{10, 10, 20, 20}, {0, 0, 30, 30}},                 // around
      {{0, 0, 10, 40}, {0, 10, 40, 20}, {5, 0, 15, 40}},  // a cross and a bar
      {{3, 3, 4, 4}, {3, 3, 4, 4}, {0, 0, 0, 9}, {5, 5, 2, 8}},  // repeats and empty ones
      {{-5, -5, 12, 7}, {8, 2, 39, 39}, {0, 30, 40, 40}, {20, 0, 25, 40}, {1, 1, 38, 38}},
  };
  for (const std::vector<CRect>& rects : cases) {
    KaRectSet set;
    for (const CRect& r : rects) ASSERT_TRUE(set.Add(r));
    const std::vector<int> counts = Coverage(set);
    std::int64_t expectedPixels = 0;
    for (int y = -5; y < 40; ++y) {
      for (int x = -5; x < 40; ++x) {
        bool inside = false;
        for (const CRect& r : rects) inside = inside || r.PtInRect(CPoint(x, y));
        expectedPixels += inside;
        EXPECT_EQ(set.Contains(CPoint(x, y)), inside) << x << "," << y;
        if (x < 0 || y < 0) continue;
        ASSERT_EQ(counts[std::size_t(y) * 40 + std::size_t(x)], inside ? 1 : 0) << x << "," << y;
      }
    }
    EXPECT_EQ(set.PixelCount(), expectedPixels);
    for (const CRect& r : set) EXPECT_FALSE(r.IsRectEmpty());
  }
}

TEST(RectSet, ClipsBoundsAndSwaps) {
  KaRectSet set;
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.Bounds(), CRect());
  ASSERT_TRUE(set.Add(CRect(-10, -10, 10, 10), CRect(0, 0, 5, 50)));
  ASSERT_TRUE(set.Add(CRect(20, 20, 30, 30), CRect(0, 0, 5, 50)));  // clipped away
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set[0], CRect(0, 0, 5, 10));
  ASSERT_TRUE(set.Add(CRect(3, 12, 8, 14)));
  EXPECT_EQ(set.Bounds(), CRect(0, 0, 8, 14));

  KaRectSet other;
  other.Add(CRect(100, 100, 101, 101));
  set.Swap(other);
  EXPECT_EQ(set.PixelCount(), 1);
  EXPECT_EQ(other.PixelCount(), 50 + 10);
  set.Clear();
  EXPECT_TRUE(set.IsEmpty());
}

// Coordinates at the ends of the integer range neither overflow nor vanish;
// a count beyond int64 saturates.
TEST(RectSet, ExtremeCoordinates) {
  KaRectSet set;
  const CRect huge(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  ASSERT_TRUE(set.Add(huge));
  ASSERT_TRUE(set.Add(CRect(0, 0, 10, 10)));
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.PixelCount(), INT64_MAX);
  KaRectSet parts;
  ASSERT_TRUE(parts.Add(CRect(0, 0, 10, 10)));
  ASSERT_TRUE(parts.Add(huge));
  EXPECT_EQ(parts.Count(), 5);  // the small one, then four bands around it
  EXPECT_TRUE(parts.Contains(CPoint(INT32_MIN, INT32_MAX - 1)));
  EXPECT_FALSE(parts.Contains(CPoint(INT32_MAX, 0)));
  KaRectSet wide;
  ASSERT_TRUE(wide.Add(CRect(INT32_MIN, 0, INT32_MAX, 2)));
  EXPECT_EQ(wide.PixelCount(), std::int64_t(UINT32_MAX) * 2);
}

}  // namespace
