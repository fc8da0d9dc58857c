#include "kafx/paint/detail/member_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kafx/lighting/lighting_list.h"

namespace kafx::detail {
namespace {

// A member that is only an Area.
struct Spot : KaLightingEffect {
  explicit Spot(const CRect& area) : PIXEL_OP<int>(area) {}
  bool Map(int, int, DWORD&) const override { return false; }
};

// Every point of the list's Area (every step-th one) finds, in its bucket
// and in list order, exactly the members whose Area holds it.
testing::AssertionResult FindsEveryHolder(const std::vector<CRect>& areas, int step) {
  std::vector<std::unique_ptr<Spot>> spots;
  KaLightingEffectList list;
  for (const CRect& a : areas) {
    spots.push_back(std::make_unique<Spot>(a));
    list.Add(spots.back().get());
  }
  list.UpdateRegions();
  static MemberGrid grid;  // reused from list to list, as a walk's is
  grid.Make(list);
  const KaRect& area = list.Area;
  for (int y = area.top; y < area.bottom; y += step) {
    for (int x = area.left; x < area.right; x += step) {
      const CPoint p(x, y);
      std::vector<std::uint32_t> want, found;
      for (std::uint32_t i = 0; i < list.Count; ++i) {
        if (spots[i]->Area.PtInRect(p)) want.push_back(i);
      }
      const std::size_t cell = grid.CellOf(p);
      for (std::uint32_t k = grid.start[cell]; k < grid.start[cell + 1]; ++k) {
        if (spots[grid.items[k]]->Area.PtInRect(p)) found.push_back(grid.items[k]);
      }
      if (found != want) {
        return testing::AssertionFailure() << "at (" << x << ", " << y << "): " << found.size() << " members found, "
                                           << want.size() << " hold it";
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(MemberGrid, EveryPointFindsItsMembers) {
  std::uint32_t state = 11;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(range));
  };
  // A few small members far apart, many
  // crowded ones, negative coordinates and an empty Area.
  std::vector<CRect> sparse, crowded;
  for (int i = 0; i < 6; ++i) {
    const int x = next(1200) - 300, y = next(700) - 200;
    sparse.emplace_back(x, y, x + 20 + next(20), y + 20 + next(20));
  }
  sparse.emplace_back(40, 40, 40, 90);
  for (int i = 0; i < 300; ++i) {
    const int x = next(600), y = next(400);
    crowded.emplace_back(x, y, x + 4 + next(40), y + 4 + next(40));
  }
  EXPECT_TRUE(FindsEveryHolder(sparse, 3)) << "sparse";
  EXPECT_TRUE(FindsEveryHolder(crowded, 2)) << "crowded";
  EXPECT_TRUE(FindsEveryHolder({CRect(0, 0, 5, 5)}, 1)) << "one member";
}

}  // namespace
}  // namespace kafx::detail
