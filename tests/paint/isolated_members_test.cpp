#include "kafx/paint/detail/isolated_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/detail/walk.h"

namespace kafx::detail {
namespace {

// A member that is only an Area.
struct Spot : KaLightingEffect {
  explicit Spot(const CRect& area) : PIXEL_OP<int>(area) {}
  bool Map(int, int, DWORD&) const override { return false; }
};

using Pairs = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// Every pair of members whose Areas meet, by looking at every pair.
Pairs MeetingPairs(const std::vector<std::unique_ptr<Spot>>& spots) {
  Pairs pairs;
  for (std::uint32_t i = 0; i < spots.size(); ++i) {
    for (std::uint32_t j = i + 1; j < spots.size(); ++j) {
      CRect meet;
      if (meet.IntersectRect(spots[i]->Area, spots[j]->Area)) pairs.emplace(i, j);
    }
  }
  return pairs;
}

// FindIsolated with the scratch given, against the pairs looked at one by
// one: the isolated flags (also of the sweep through an order alone), each
// meeting pair once, and the neighbours a walk's scratch notes from them,
// in list order, the earlier ones first.
testing::AssertionResult AsEveryPair(const std::vector<std::unique_ptr<Spot>>& spots, IsolationScratch& scratch) {
  KaLightingEffectList list;
  for (const auto& spot : spots) list.Add(spot.get());
  std::vector<char> isolated;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> meets;
  FindIsolated(list, scratch, isolated, &meets);
  const Pairs expected = MeetingPairs(spots);
  const Pairs found(meets.begin(), meets.end());
  if (found.size() != meets.size()) return testing::AssertionFailure() << "a pair named twice";
  if (found != expected) {
    return testing::AssertionFailure() << found.size() << " pairs found, " << expected.size() << " meet";
  }
  for (std::uint32_t i = 0; i < spots.size(); ++i) {
    const bool alone = std::none_of(expected.begin(), expected.end(),
                                    [i](const auto& pair) { return pair.first == i || pair.second == i; });
    if (bool(isolated[i]) != alone) return testing::AssertionFailure() << "member " << i << " isolated wrongly";
  }
  std::vector<std::uint32_t> order;
  std::vector<char> byOrder;
  FindIsolated(list, order, byOrder);
  if (byOrder != isolated) return testing::AssertionFailure() << "the sweep through an order alone differs";
  // Reused, as a walk reuses it from paint to paint.
  static ListScratch at;
  at.NoteNeighbours(list.Count, meets);
  for (std::uint32_t i = 0; i < spots.size(); ++i) {
    const std::vector<std::uint32_t> near(at.near.begin() + at.nearStart[i], at.near.begin() + at.nearStart[i + 1]);
    std::vector<std::uint32_t> want;  // in list order, as the set holds them
    std::uint32_t earlier = 0;
    for (const auto& pair : expected) {
      if (pair.first == i || pair.second == i) want.push_back(pair.first == i ? pair.second : pair.first);
      earlier += pair.second == i;
    }
    std::sort(want.begin(), want.end());
    if (near != want) return testing::AssertionFailure() << "member " << i << ": wrong neighbours";
    if (at.earlier[i] != earlier) return testing::AssertionFailure() << "member " << i << ": wrong earlier count";
  }
  return testing::AssertionSuccess();
}

std::vector<std::unique_ptr<Spot>> Spots(const std::vector<CRect>& areas) {
  std::vector<std::unique_ptr<Spot>> spots;
  for (const CRect& a : areas) spots.push_back(std::make_unique<Spot>(a));
  return spots;
}

TEST(FindIsolated, SmallCases) {
  const struct {
    const char* name;
    std::vector<CRect> areas;
  } cases[] = {
      {"none", {}},
      {"one", {CRect(0, 0, 4, 4)}},
      {"edges touching meet nowhere", {CRect(0, 0, 4, 4), CRect(4, 0, 8, 4), CRect(0, 4, 4, 8)}},
      {"one column in common", {CRect(0, 0, 4, 4), CRect(3, 3, 8, 8)}},
      {"same left edge, apart in rows", {CRect(2, 0, 6, 3), CRect(2, 5, 6, 9), CRect(2, 2, 6, 6)}},
      {"empty Areas meet nothing", {CRect(0, 0, 10, 10), CRect(5, 5, 5, 9), CRect(3, 4, 8, 4), CRect(1, 1, 9, 9)}},
      {"one inside another, later first", {CRect(20, 20, 22, 22), CRect(0, 0, 50, 50)}},
      {"far to the left and right", {CRect(-2147483647, 0, -2147483640, 5), CRect(2147483600, 0, 2147483647, 5),
                                     CRect(-2147483645, 2, 0, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IsolationScratch scratch;
    EXPECT_TRUE(AsEveryPair(Spots(c.areas), scratch));
  }
}

// A crowd moving frame after frame through one scratch (which starts each
// sweep from the last one's order), then the same scratch on another list
// of as many members in no order at all, and a list of another size.
TEST(FindIsolated, MovingCrowdsThroughOneScratch) {
  std::uint32_t state = 7;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(range));
  };
  std::vector<CRect> areas;
  for (int i = 0; i < 300; ++i) {
    const int x = next(600), y = next(400), side = 4 + next(30);
    areas.emplace_back(x, y, x + side, y + side);
  }
  auto crowd = Spots(areas);
  IsolationScratch scratch;
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_TRUE(AsEveryPair(crowd, scratch));
    for (std::size_t i = 0; i < crowd.size(); ++i) crowd[i]->MoveBy(next(7) - 3, next(7) - 3, true);
  }
  std::reverse(areas.begin(), areas.end());
  for (CRect& a : areas) a.OffsetRect(next(300) - 150, 0);
  EXPECT_TRUE(AsEveryPair(Spots(areas), scratch)) << "another list of as many";
  areas.resize(120);
  EXPECT_TRUE(AsEveryPair(Spots(areas), scratch)) << "a list of another size";
}

}  // namespace
}  // namespace kafx::detail
