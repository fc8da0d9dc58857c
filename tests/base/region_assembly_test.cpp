// The bucketed region assembly against the plain one it replaces: Area minus
// each rectangle in turn through KaRegion::operator-, and every rectangle
// tested against all earlier ones. Same rectangles in the same order, same
// overlap answer, over random scenes of many kinds.

#include "kafx/base/region_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes the rectangles in list order, so comparing two strings checks both the coordinates and
// the order.
std::string Str(const LIST<KaRect>& rects) {
  std::ostringstream out;
  for (const KaRect& r : rects) out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  return out.str();
}

// The plain assembly: quadratic, and the definition.
void Plain(const KaRect& area, const std::vector<KaRect>& rects, KaRegion& uncovered, bool& overlapped) {
  // Subtracting an empty rectangle gives the area back as a one-item list, or an empty list when
  // the area itself is empty, so no empty rectangle gets into the region.
  uncovered = KaRegion(area.Subtract(KaRect()));
  KaRegion covered;
  overlapped = false;
  for (const KaRect& r : rects) {
    uncovered = uncovered - r;
    // Tested before `r` is added; the other way round, every non-empty rectangle would overlap
    // itself. The area plays no part, so rectangles overlapping outside it count too.
    if (covered.Intersects(r)) overlapped = true;
    covered.AddTail(r);
  }
}

struct Scene {
  const char* name;
  // Rectangles for a seed; the area is their bounding box (or given).
  std::vector<KaRect> (*make)(std::mt19937& rng);
};

// Both ends are included. The standard leaves the distribution's algorithm open, so a seed may
// give other scenes with another library; the test holds anyway, as both assemblies get the same
// vector.
int Uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// The sides are at least 1, so a box is never empty. Only the corner is limited by `hi`: with 0,
// 600 and 40 the right edge can reach 640.
KaRect Box(std::mt19937& rng, int lo, int hi, int maxSide) {
  const int x = Uniform(rng, lo, hi), y = Uniform(rng, lo, hi);
  return KaRect(x, y, x + Uniform(rng, 1, maxSide), y + Uniform(rng, 1, maxSide));
}

const Scene kScenes[] = {
    {"overlapping small",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       for (int i = Uniform(rng, 1, 300); i > 0; --i) rects.push_back(Box(rng, 0, 600, 40));
       return rects;
     }},
    {"disjoint grid",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       for (int i = 0; i < 20; ++i) {
         for (int j = 0; j < 15; ++j) {
           // Leaves out about one cell in four, so the area keeps whole holes as well as gaps.
           if (Uniform(rng, 0, 3) == 0) continue;
           // Each rectangle stays in its own 32 by 32 cell, so neighbours touch at most. Cell i =
           // 1, j = 2 gives left 32 to 36, top 64, right 64 and bottom 84 to 96.
           rects.push_back(KaRect(i * 32 + Uniform(rng, 0, 4), j * 32, i * 32 + 32, j * 32 + Uniform(rng, 20, 32)));
         }
       }
       std::shuffle(rects.begin(), rects.end(), rng);
       return rects;
     }},
    {"disjoint but for one late overlap",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       for (int i = 0; i < 16; ++i) {
         for (int j = 0; j < 12; ++j)
           rects.push_back(KaRect(i * 20, j * 20, i * 20 + 20, j * 20 + Uniform(rng, 5, 20)));
       }
       std::shuffle(rects.begin(), rects.end(), rng);
       // At least 1, so there is always an earlier rectangle to overlap.
       const int late = Uniform(rng, 1, int(rects.size()) - 1);
       // The strip built from this one certainly overlaps it, as each rectangle is 20 wide and at
       // least 5 high. For one at (0,0) the strip is (3,1,29,2), which also runs into the next
       // column. The strip is built before insert moves the elements, so the reference is still
       // good when read.
       const KaRect& earlier = rects[std::size_t(Uniform(rng, 0, late - 1))];
       rects.insert(rects.begin() + late,
                    KaRect(earlier.left + 3, earlier.top + 1, earlier.right + 9, earlier.top + 2));
       return rects;
     }},
    {"nested",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       KaRect r(0, 0, 1000, 800);
       for (int i = Uniform(rng, 1, 60); i > 0; --i) {
         // Each nested rectangle lies within the one before, or equals it when all four random
         // steps are 0.
         rects.push_back(r);
         if (r.Width() > 4 && r.Height() > 4) {
           r = KaRect(r.left + Uniform(rng, 0, 2), r.top + Uniform(rng, 0, 2), r.right - Uniform(rng, 0, 2),
                      r.bottom - Uniform(rng, 0, 2));
         }
         if (Uniform(rng, 0, 4) == 0) rects.push_back(Box(rng, 0, 1000, 300));
       }
       // Outermost first, one rectangle covers all the later nested ones; reversed, each adds at
       // most a thin frame around what is already covered.
       if (Uniform(rng, 0, 1)) std::reverse(rects.begin(), rects.end());
       return rects;
     }},
    {"large and long",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       for (int i = Uniform(rng, 1, 200); i > 0; --i) {
         const int kind = Uniform(rng, 0, 3);
         // Kinds 0 and 1 are bars 1 to 5 thick and at least 850 long. The 0 given as the far edge
         // is a placeholder: the next line sets it from the random near edge.
         if (kind == 0) rects.push_back(KaRect(Uniform(rng, 0, 50), Uniform(rng, 0, 900), Uniform(rng, 900, 1000), 0));
         if (kind == 0) rects.back().bottom = rects.back().top + Uniform(rng, 1, 5);
         if (kind == 1) rects.push_back(KaRect(Uniform(rng, 0, 900), 0, 0, Uniform(rng, 900, 1000)));
         if (kind == 1) rects.back().right = rects.back().left + Uniform(rng, 1, 5);
         if (kind == 2) rects.push_back(Box(rng, 0, 100, 900));
         if (kind == 3) rects.push_back(Box(rng, 0, 1000, 8));
       }
       return rects;
     }},
    {"empty and inverted among others",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       for (int i = Uniform(rng, 1, 100); i > 0; --i) {
         KaRect r = Box(rng, -50, 200, 30);
         const int kind = Uniform(rng, 0, 3);
         // Kind 0 has no width and kind 1 has its top below its bottom. Both must cut nothing from
         // the area and overlap nothing; about half the rectangles stay ordinary.
         if (kind == 0) r.right = r.left;
         if (kind == 1) std::swap(r.top, r.bottom);
         rects.push_back(r);
       }
       return rects;
     }},
    {"huge coordinates",
     [](std::mt19937& rng) {
       std::vector<KaRect> rects;
       const int lows[] = {INT_MIN, INT_MIN + 5, -10000, 0, 10000, INT_MAX - 100};
       for (int i = Uniform(rng, 1, 80); i > 0; --i) {
         // The start cannot overflow: the largest is INT_MAX - 100 + 50. The far edge can, so it
         // is added in 64 bits and capped at INT_MAX.
         const int x = lows[Uniform(rng, 0, 5)] + Uniform(rng, 0, 50),
                   y = lows[Uniform(rng, 0, 5)] + Uniform(rng, 0, 50);
         const int w = Uniform(rng, 0, 2) == 0 ? INT_MAX : Uniform(rng, 1, 60);
         const int h = Uniform(rng, 0, 2) == 0 ? INT_MAX : Uniform(rng, 1, 60);
         rects.push_back(KaRect(x, y, int(std::min<std::int64_t>(INT_MAX, std::int64_t(x) + w)),
                                int(std::min<std::int64_t>(INT_MAX, std::int64_t(y) + h))));
       }
       return rects;
     }},
};

TEST(RegionAssembly, SameRegionsAsThePlainAssembly) {
  KaRegionAssembly assembly;  // one, reused: nothing may leak from one scene to the next
  for (const Scene& scene : kScenes) {
    for (unsigned seed = 0; seed < 60; ++seed) {
      std::mt19937 rng(seed);
      const std::vector<KaRect> rects = scene.make(rng);
      // The list's own area (the bounding box within +-10000), or one that
      // misses part of the rectangles, or none at all.
      std::int64_t l = 10000, t = 10000, r = -10000, b = -10000;
      // The starting values are crossed, so rectangles within the range set all four edges. The
      // results never leave the range of int, so the casts below lose nothing.
      for (const KaRect& x : rects) {
        l = std::min<std::int64_t>(l, x.left), t = std::min<std::int64_t>(t, x.top);
        r = std::max<std::int64_t>(r, x.right), b = std::max<std::int64_t>(b, x.bottom);
      }
      // The last area spans the whole int range; its width, 2^32 - 1, does not fit in an int.
      const KaRect areas[] = {KaRect(int(l), int(t), int(r), int(b)), KaRect(100, 50, 400, 300), KaRect(),
                              KaRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)};
      for (const KaRect& area : areas) {
        KaRegion want, got;
        bool wantOverlap = false;
        Plain(area, rects, want, wantOverlap);
        // Begin, Add, Assemble, then Overlapped, on the one object for 7 scenes x 60 seeds x 4
        // areas = 1680 rounds.
        assembly.Begin();
        for (const KaRect& x : rects) assembly.Add(x);
        got.AddTail(KaRect(1, 2, 3, 4));  // replaced, not appended to
        assembly.Assemble(area, got);
        ASSERT_EQ(Str(got), Str(want)) << scene.name << ", seed " << seed << ", area "
                                       << Str(KaRegion(area.Subtract(KaRect())));
        ASSERT_EQ(assembly.Overlapped(), wantOverlap) << scene.name << ", seed " << seed;
      }
    }
  }
}

// Rectangles added and never assembled (an assembly cut short) are
// forgotten by the next Begin.
TEST(RegionAssembly, BeginForgetsAnUnfinishedAssembly) {
  KaRegionAssembly assembly;
  assembly.Begin();
  assembly.Add(KaRect(0, 0, 10, 10));
  assembly.Begin();
  assembly.Add(KaRect(5, 5, 10, 10));
  KaRegion got;
  assembly.Assemble(KaRect(0, 0, 10, 10), got);
  // The area minus (5,5,10,10): the full-width top strip, then the left part of the lower rows.
  // Had the first rectangle survived, nothing would be left and the overlap would be reported.
  EXPECT_EQ(Str(got), "(0,0,10,5)(0,5,5,10)");
  EXPECT_FALSE(assembly.Overlapped());
}

TEST(RegionAssembly, NoRectangles) {
  KaRegionAssembly assembly;
  KaRegion got;
  // A new object can assemble without Begin; with nothing added, the area comes back whole.
  assembly.Assemble(KaRect(0, 0, 5, 5), got);
  EXPECT_EQ(Str(got), "(0,0,5,5)");
  EXPECT_FALSE(assembly.Overlapped());
  assembly.Add(KaRect(3, 3, 3, 9));  // empty: overlaps nothing, covers nothing
  // The same coordinates twice: still no overlap, because no pixel is shared.
  assembly.Add(KaRect(3, 3, 3, 9));
  // An empty area must also clear `got`, which still holds the (0,0,5,5) from above.
  assembly.Assemble(KaRect(), got);
  EXPECT_TRUE(got.IsEmpty());
  EXPECT_FALSE(assembly.Overlapped());
}

}  // namespace
