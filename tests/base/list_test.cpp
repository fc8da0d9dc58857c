#include "kafx/base/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "kafx/base/region.h"
#include "kafx/platform/types.h"

namespace {

template <class T>
std::vector<T> Items(const LIST<T>& list) {
  std::vector<T> out;
  for (const T& item : list) out.push_back(item);
  return out;
}

LIST<DWORD> Make(std::initializer_list<DWORD> items) {
  LIST<DWORD> list;
  for (DWORD item : items) list.AddTail(item);
  return list;
}

TEST(ListTest, AppendsAtTheTailAndIteratesFromTheHead) {
  LIST<DWORD> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetCount(), 0);
  for (DWORD i = 1; i <= 25; ++i) list.AddTail(i * 10);  // more than one block
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_EQ(list.GetCount(), 25);
  EXPECT_EQ(list.GetHead(), 10u);
  EXPECT_EQ(list.GetTail(), 250u);
  DWORD expected = 10;
  for (DWORD item : list) {
    EXPECT_EQ(item, expected);
    expected += 10;
  }
}

TEST(ListTest, RemovesFromEitherEnd) {
  LIST<DWORD> list = Make({1, 2, 3, 4});
  EXPECT_EQ(list.RemoveHead(), 1u);
  EXPECT_EQ(list.RemoveTail(), 4u);
  EXPECT_EQ(Items(list), (std::vector<DWORD>{2, 3}));
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(ListTest, EmptyListAnswersDefaultsInsteadOfReadingOutside) {
  LIST<DWORD> colours;
  // Removing from an empty list gives the item type's default value: 0 here, an empty KaRect and a
  // null pointer below.
  EXPECT_EQ(colours.RemoveHead(), 0u);
  EXPECT_EQ(colours.RemoveTail(), 0u);
  EXPECT_EQ(colours.GetHead(), 0u);
  EXPECT_EQ(colours.GetTail(), 0u);
  // The removals that found nothing must not have moved the count below zero.
  EXPECT_TRUE(colours.IsEmpty());

  LIST<KaRect> rects;
  EXPECT_EQ(rects.RemoveHead(), KaRect());
  EXPECT_EQ(rects.GetTail(), KaRect());
  LIST<int*> pointers;
  EXPECT_EQ(pointers.RemoveTail(), nullptr);
}

TEST(ListTest, CopyIsIndependent) {
  LIST<DWORD> source = Make({5, 6, 7});
  LIST<DWORD> copy(source);
  // Each side changes after the copy: the source gains 8 and the copy loses 5, and neither may see
  // the other's change.
  source.AddTail(8);
  copy.RemoveHead();
  EXPECT_EQ(Items(source), (std::vector<DWORD>{5, 6, 7, 8}));
  EXPECT_EQ(Items(copy), (std::vector<DWORD>{6, 7}));
}

TEST(ListTest, AssignmentReplacesTheContents) {
  // Longer than the source, 5 items against 2, so any item left over would show.
  LIST<DWORD> target = Make({1, 2, 3, 4, 5});
  const LIST<DWORD> source = Make({9, 8});
  target = source;
  EXPECT_EQ(Items(target), (std::vector<DWORD>{9, 8}));
  target = LIST<DWORD>();
  EXPECT_TRUE(target.IsEmpty());
}

TEST(ListTest, SelfAssignmentKeepsEverything) {
  // An assignment that empties the target before copying would lose it all.
  LIST<DWORD> list = Make({3, 1, 4, 1, 5});
  // Assigning through a reference is still self-assignment, without the warning some compilers
  // give for `list = list`.
  LIST<DWORD>& alias = list;
  list = alias;
  EXPECT_EQ(Items(list), (std::vector<DWORD>{3, 1, 4, 1, 5}));

  KaRegion region;
  // The same check through KaRegion's own assignment.
  region.AddTail(KaRect(0, 0, 1, 1));
  KaRegion& same = region;
  region = same;
  EXPECT_EQ(region.GetCount(), 1);
}

TEST(ListTest, MoveTakesTheItemsAndLeavesTheSourceEmpty) {
  for (const int n : {3, 30}) {  // within the list itself, and on the heap
    LIST<DWORD> source;
    for (int i = 0; i < n; ++i) source.AddTail(DWORD(i));
    source.RemoveHead();
    LIST<DWORD> moved(std::move(source));
    EXPECT_EQ(moved.GetCount(), n - 1);
    EXPECT_EQ(moved.GetHead(), 1u);
    EXPECT_TRUE(source.IsEmpty());  // NOLINT: a moved-from list is empty and usable
    source.AddTail(9);
    LIST<DWORD> assigned;
    assigned.AddTail(5);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetTail(), DWORD(n - 1));
    EXPECT_EQ(Items(source), std::vector<DWORD>{9});
  }
}

TEST(ListTest, HeadRemovalsAndAppendsKeepTheOrder) {
  // A queue through the same array: the head's room is reused.
  LIST<DWORD> queue;
  DWORD next = 0, expected = 0;
  for (int round = 0; round < 200; ++round) {
    for (int k = round % 7; k >= 0; --k) queue.AddTail(next++);
    for (int k = round % 5; k >= 0 && !queue.IsEmpty(); --k) ASSERT_EQ(queue.RemoveHead(), expected++);
  }
  for (DWORD item : queue) ASSERT_EQ(item, expected++);
  EXPECT_EQ(expected, next);
}

// An item of the list itself appended to it, as the array grows or slides
// its items to the front.
TEST(ListTest, AppendsItsOwnItems) {
  LIST<DWORD> list;
  list.AddTail(1);
  for (int i = 0; i < 40; ++i) {
    list.AddTail(list.GetHead() + list.GetTail());
    if (i % 3 == 0) list.RemoveHead();
  }
  std::vector<DWORD> want{1};
  for (int i = 0; i < 40; ++i) {
    want.push_back(want.front() + want.back());
    if (i % 3 == 0) want.erase(want.begin());
  }
  EXPECT_EQ(Items(list), want);
  LIST<KaRect> rects;
  rects.AddTail(KaRect(1, 2, 3, 4));
  for (int i = 0; i < 20; ++i) rects.AddTail(rects.GetTail());
  for (const KaRect& r : rects) EXPECT_EQ(r, KaRect(1, 2, 3, 4));
}

// Counts its fills; the items are 1 to n.
struct Counting : LIST_SOURCE<DWORD> {
  int n = 3;
  mutable int fills = 0;
  bool Fill(LIST<DWORD>& list) const override {
    ++fills;
    for (int i = 1; i <= n; ++i) {
      if (!Append(list, DWORD(i))) return false;
    }
    return true;
  }
};

TEST(ListTest, DeferredItemsAreMadeOnceWhenFirstRead) {
  Counting source;
  LIST<DWORD> list;
  list.AddTail(7);
  list.Defer(&source);
  EXPECT_EQ(source.fills, 0);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Items(list), (std::vector<DWORD>{1, 2, 3}));
  EXPECT_EQ(source.fills, 1);

  // Any use reads: a copy, an append.
  list.Defer(&source);
  const LIST<DWORD> copy(list);
  EXPECT_EQ(Items(copy), (std::vector<DWORD>{1, 2, 3}));
  list.Defer(&source);
  list.AddTail(4);
  EXPECT_EQ(Items(list), (std::vector<DWORD>{1, 2, 3, 4}));
  EXPECT_EQ(source.fills, 3);

  // Emptied or assigned before anyone read it: never made.
  list.Defer(&source);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  list.Defer(&source);
  list = copy;
  EXPECT_EQ(source.fills, 3);
  EXPECT_EQ(Items(list), (std::vector<DWORD>{1, 2, 3}));
}

}  // namespace
