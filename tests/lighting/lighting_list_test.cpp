#include "kafx/lighting/lighting_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "cell_light.h"
#include "kafx/lighting/light_bulb.h"

namespace {

constexpr int kWhite = 0x00FFFFFF;
constexpr int kRed = 0x000000FF;
constexpr int kGreen = 0x0000FF00;

// A pixel operation that is not a lighting effect.
struct Plain : PIXEL_OP<int> {
  explicit Plain(const CRect& area) : PIXEL_OP<int>(area) {}
};

// Map of color at (x, y), the answer and the colour it leaves.
struct Lit {
  bool answer;
  DWORD color;
};
Lit MapAt(const KaLightingEffect& effect, int x, int y, DWORD color) {
  const bool answer = effect.Map(x, y, color);
  return {answer, color};
}
void ExpectLit(const KaLightingEffect& effect, int x, int y, DWORD in, bool answer, DWORD out) {
  const Lit lit = MapAt(effect, x, y, in);
  EXPECT_EQ(lit.answer, answer) << "at " << x << ", " << y;
  EXPECT_EQ(lit.color, out) << "at " << x << ", " << y << ": 0x" << std::hex << lit.color;
}

TEST(LightingEffectList, NewListCoversNothing) {
  KaLightingEffectList list;
  EXPECT_EQ(list.Count, 0u);
  EXPECT_EQ(list.Capacity, 20);
  EXPECT_FALSE(list.Disjoint);
  EXPECT_FALSE(list.Painting);
  EXPECT_FALSE(list.DimmerOn);
  EXPECT_FALSE(list.AreaChanged);
  EXPECT_EQ(list.Area, CRect(0, 0, 0, 0));
  EXPECT_TRUE(list.Covered.IsEmpty());
  EXPECT_TRUE(list.Uncovered.IsEmpty());

  ExpectLit(list, 0, 0, 0x12345678, false, 0x12345678);
  int level = 7;
  EXPECT_FALSE(list.Dimmer(0, 0, level));
  EXPECT_EQ(level, 7);
}

// Each member lights the colour the ones before it left, in and out of a
// paint pass.
TEST(LightingEffectList, OverlappingLightsAddUp) {
  CellLight first(CRect(0, 0, 10, 10), kWhite);
  CellLight second(CRect(5, 5, 15, 15), kWhite);
  KaLightingEffectList list;
  list.Add(&first);
  list.Add(&second);
  list.UpdateRegions();
  ASSERT_FALSE(list.Disjoint);
  for (bool painting : {false, true}) {
    SCOPED_TRACE(painting ? "painting" : "not painting");
    if (painting) list.BeginPaint();
    ASSERT_EQ(list.Painting, painting);
    ExpectLit(list, 7, 7, 0x00404040, true, 0x00FFFFFF);
    ExpectLit(list, 2, 2, 0x00404040, true, 0x00EAEAEA);
    ExpectLit(list, 12, 12, 0x00404040, true, 0x00EAEAEA);
    // In the bounding Area but in no member.
    ExpectLit(list, 12, 2, 0x00404040, false, 0x00404040);
  }
  list.EndPaint();
}

TEST(LightingEffectList, OrderOfColouredLightsMatters) {
  CellLight red(CRect(0, 0, 4, 4), kRed);
  CellLight green(CRect(0, 0, 4, 4), kGreen);

  KaLightingEffectList red_first;
  red_first.Add(&red);
  red_first.Add(&green);
  ExpectLit(red_first, 1, 1, 0x00202020, true, 0x00205DCA);

  KaLightingEffectList green_first;
  green_first.Add(&green);
  green_first.Add(&red);
  ExpectLit(green_first, 1, 1, 0x00202020, true, 0x0020CA5D);
}

TEST(LightingEffectList, AnswersTrueWhenAnyMemberLights) {
  // Pixel (96, 96) is in the bulb's square but outside its disc.
  KaLightBulb bulb(CPoint(100, 100), 4, 100, kWhite);
  CellLight under(CRect(90, 90, 97, 97), kWhite);
  KaLightingEffectList list;
  list.Add(&bulb);
  ExpectLit(list, 96, 96, 0x00404040, false, 0x00404040);
  list.Add(&under);
  ExpectLit(list, 96, 96, 0x00404040, true, 0x00EAEAEA);
  // A lit pixel, then a member that lights nothing there, keeps the light.
  KaLightingEffectList reversed;
  reversed.Add(&under);
  reversed.Add(&bulb);
  ExpectLit(reversed, 96, 96, 0x00404040, true, 0x00EAEAEA);
}

TEST(LightingEffectList, MemberThatIsNoLightEndsMapAndDimmer) {
  CellLight before(CRect(0, 0, 10, 10), kWhite);
  Plain plain(CRect(20, 0, 30, 10));
  CellLight after(CRect(40, 0, 50, 10), kWhite);
  before.DimmerOn = true;
  before.DimmerLevel = 40;
  after.DimmerOn = true;
  KaLightingEffectList list;
  list.Add(&before);
  list.Add(&plain);
  list.Add(&after);
  list.UpdateRegions();
  ASSERT_TRUE(list.Disjoint);

  // Even the light before it does not reach the caller: false, colour as it came.
  ExpectLit(list, 5, 5, 0x00404040, false, 0x00404040);
  ExpectLit(list, 45, 5, 0x00404040, false, 0x00404040);
  int level = -1;
  EXPECT_TRUE(list.Dimmer(5, 5, level));
  EXPECT_EQ(level, 40);
  level = -1;
  EXPECT_FALSE(list.Dimmer(45, 5, level));
  EXPECT_EQ(level, -1);

  // Overlapping now: the paint bracket skips the plain member only.
  plain.MoveBy(-15, 0, false);
  list.UpdateRegions();
  ASSERT_FALSE(list.Disjoint);
  list.BeginPaint();
  ASSERT_TRUE(list.Painting);
  ExpectLit(list, 5, 5, 0x00404040, false, 0x00404040);
  list.EndPaint();
  EXPECT_EQ(before.begins, 1);
  EXPECT_EQ(after.begins, 1);
  EXPECT_EQ(before.ends, 1);
  EXPECT_EQ(after.ends, 1);
}

TEST(LightingEffectList, DimmerOnlyForDisjointLists) {
  CellLight dimmed(CRect(0, 0, 10, 10), kWhite);
  CellLight plain_light(CRect(20, 0, 30, 10), kWhite);
  dimmed.DimmerOn = true;
  dimmed.DimmerLevel = 40;
  KaLightingEffectList list;
  // The list's own dimmer is not consulted.
  list.DimmerOn = true;
  list.DimmerLevel = 10;
  list.Add(&dimmed);
  list.Add(&plain_light);
  list.UpdateRegions();
  ASSERT_TRUE(list.Disjoint);

  int level = -1;
  EXPECT_TRUE(list.Dimmer(3, 3, level));
  EXPECT_EQ(level, 40);
  level = -1;
  EXPECT_FALSE(list.Dimmer(25, 3, level));   // member without dimmer
  EXPECT_FALSE(list.Dimmer(15, 3, level));   // no member
  EXPECT_EQ(level, -1);

  // Overlapping members: no answer anywhere, not even inside the dimmed one.
  plain_light.MoveBy(-15, 0, false);
  list.UpdateRegions();
  ASSERT_FALSE(list.Disjoint);
  for (int x : {3, 7, 12, 15}) EXPECT_FALSE(list.Dimmer(x, 3, level)) << x;
  EXPECT_EQ(level, -1);
  // Map is the members' own, dimmer included; the list's level changes nothing.
  ExpectLit(list, 3, 3, 0x00404040, true, 0x00848484);  // 64 + 170 * 40 / 100
}

// The paint bracket and the lifetimes of lists are tested for every kind of
// list at once: tests/framework/op_list_test.cpp.

TEST(LightingEffectList, NestedListLightsLikeItsMembers) {
  CellLight red(CRect(0, 0, 4, 4), kRed);
  CellLight green(CRect(2, 0, 6, 4), kGreen);
  KaLightingEffectList inner;
  inner.Add(&red);
  KaLightingEffectList outer;
  outer.Add(&inner);
  outer.Add(&green);
  outer.UpdateRegions();
  EXPECT_EQ(outer.Area, CRect(0, 0, 6, 4));
  ExpectLit(outer, 3, 1, 0x00202020, true, 0x00205DCA);
  ExpectLit(outer, 0, 1, 0x00202020, true, 0x002020CA);

  // Moving a member reaches the outer list's listeners through the inner one.
  red.MoveBy(1, 0, false);
  EXPECT_TRUE(outer.AreaChanged);
}

}  // namespace
