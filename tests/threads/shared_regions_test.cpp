// A list's Uncovered is assembled when it is first read, and a list nobody
// changes may be read from several threads at once: the first readers meet
// in the assembly, and every one of them sees the whole region.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kafx/kafx.h"

namespace {

std::string Str(const LIST<KaRect>& rects) {
  std::string s;
  for (const KaRect& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  }
  return s;
}

TEST(SharedRegions, UncoveredReadFirstByManyThreadsAtOnce) {
  std::vector<std::unique_ptr<KaIdentity>> members;
  KaTransformList list;
  for (int i = 0; i < 60; ++i) {
    members.push_back(std::make_unique<KaIdentity>(CRect(i * 7 % 200, i * 13 % 150, i * 7 % 200 + 20, i * 13 % 150 + 9)));
    list.Add(members.back().get());
  }
  for (int round = 0; round < 20; ++round) {
    for (auto& member : members) member->MoveBy(round % 2 ? -1 : 1, 0, false);
    list.UpdateRegions();
    const KaRegion plainCovered = list.Covered;
    KaRegion want(list.Area.Subtract(KaRect()));
    for (const KaRect& r : plainCovered) want = want - r;
    std::atomic<int> go{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&] {
        go.fetch_add(1);
        while (go.load() < 4) {
        }
        if (Str(list.Uncovered) != Str(want)) wrong.fetch_add(1);
      });
    }
    for (std::thread& t : readers) t.join();
    ASSERT_EQ(wrong.load(), 0) << "round " << round;
  }
}

}  // namespace
