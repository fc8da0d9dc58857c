#include "kafx/paint/detail/kept_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kafx::detail {
namespace {

// What one Find answers.
enum Answer { kNothing, kFresh, kKept };

struct Step {
  char key;           // 'A'..'D' (offsets keys), 'L' (a light's cells with A's fields)
  std::size_t words;  // the table's size
  Answer expect;
};

struct Script {
  const char* name;
  std::size_t budgetWords;  // 0: the default budget
  std::vector<Step> steps;
};

void PrintTo(const Script& script, std::ostream* os) { *os << script.name; }

OffsetsKey OffsetsOf(char name) {
  OffsetsKey key;
  key.serial = std::uint64_t(name);
  key.width = 4;
  key.height = 4;
  return key;
}

LightCellsKey LightKey() {
  LightCellsKey key;
  key.serial = 'A';
  key.width = 4;
  key.height = 4;
  return key;
}

KeptTables::Key KeyOf(char name) {
  if (name == 'L') return LightKey();
  return OffsetsOf(name);
}

class KeptTablesScript : public testing::TestWithParam<Script> {};

// The script's answers, each Find plain or through a slot of its key's (a
// member's way back to its table, frame after frame): the same either way.
TEST_P(KeptTablesScript, AnswersInOrder) {
  const Script& script = GetParam();
  for (const bool slots : {false, true}) {
    SCOPED_TRACE(slots ? "through slots" : "plain");
    KeptTables tables;
    if (script.budgetWords) tables.SetBudget(script.budgetWords * sizeof(std::uint32_t));
    std::map<char, KeptTables::Slot<OffsetsKey>> offsetSlots;
    KeptTables::Slot<LightCellsKey> lightSlot;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const Step& step = script.steps[i];
      bool fresh = false;
      KeptTables::Table* table = !slots          ? tables.Find(KeyOf(step.key), step.words, fresh)
                                 : step.key == 'L' ? tables.Find(LightKey(), step.words, fresh, lightSlot)
                                                   : tables.Find(OffsetsOf(step.key), step.words, fresh,
                                                                 offsetSlots[step.key]);
      const Answer got = !table ? kNothing : fresh ? kFresh : kKept;
      EXPECT_EQ(got, step.expect) << "step " << i << ", key " << step.key;
      if (table) {
        ASSERT_GE(table->words.size(), step.words);
        if (fresh) table->words[0] = std::uint32_t(step.key);
        EXPECT_EQ(table->words[0], std::uint32_t(step.key)) << "step " << i << ": another key's table";
      }
      EXPECT_LE(tables.Bytes(), script.budgetWords ? script.budgetWords * 4 : KeptTables::kBudgetBytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptTablesScript,
    testing::Values(
        // Noted the first time, made the second, kept from then on.
        Script{"SecondSight", 0, {{'A', 16, kNothing}, {'A', 16, kFresh}, {'A', 16, kKept}, {'A', 16, kKept}}},
        // Two kinds with the same fields are different keys.
        Script{"KindsApart", 0, {{'A', 16, kNothing}, {'L', 16, kNothing}, {'A', 16, kFresh}, {'L', 16, kFresh},
                                 {'A', 16, kKept}, {'L', 16, kKept}}},
        // A table beyond the budget is never made, however often it is asked for.
        Script{"NoRoom", 8, {{'A', 16, kNothing}, {'A', 16, kNothing}, {'A', 16, kNothing}}},
        // Room for two: the least recently used goes first (B, not A, which
        // was used after it).
        Script{"LeastRecentGoes", 32,
               {{'A', 16, kNothing}, {'A', 16, kFresh}, {'B', 16, kNothing}, {'B', 16, kFresh},
                {'A', 16, kKept}, {'C', 16, kNothing}, {'C', 16, kFresh}, {'A', 16, kKept}, {'C', 16, kKept}}},
        // A table that went before it was ever reused is not made again (the
        // scene does not fit); one that went after use is made again at once.
        Script{"WhatEvictionTeaches", 32,
               {{'A', 16, kNothing}, {'A', 16, kFresh}, {'A', 16, kKept},  // A reused
                {'B', 16, kNothing}, {'B', 16, kFresh},                     // B never reused
                {'C', 16, kNothing}, {'C', 16, kFresh},                     // A goes
                {'D', 16, kNothing}, {'D', 16, kFresh},                     // B goes
                {'A', 16, kFresh},                                          // made again at once
                {'B', 16, kNothing}, {'B', 16, kNothing}}}),
    [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST(KeptTables, SmallerBudgetForgetsTheOldestFirst) {
  KeptTables tables;
  bool fresh = false;
  for (char k : {'A', 'B', 'C'}) {
    tables.Find(KeyOf(k), 1024, fresh);
    ASSERT_NE(tables.Find(KeyOf(k), 1024, fresh), nullptr);
  }
  ASSERT_NE(tables.Find(KeyOf('A'), 1024, fresh), nullptr);  // A now the most recent
  tables.SetBudget(2 * 1024 * sizeof(std::uint32_t));
  EXPECT_EQ(tables.Count(), 2u);
  EXPECT_NE(tables.Find(KeyOf('A'), 1024, fresh), nullptr);
  EXPECT_FALSE(fresh);
  EXPECT_NE(tables.Find(KeyOf('C'), 1024, fresh), nullptr);
  EXPECT_FALSE(fresh);
  tables.Clear();
  EXPECT_EQ(tables.Bytes(), 0u);
  EXPECT_EQ(tables.Find(KeyOf('A'), 1024, fresh), nullptr);  // forgotten, notes too
}

// A slot holds its table only while no table has gone: after a budget cut
// or a Clear it asks the cache again.
TEST(KeptTables, SlotsLetGoWithTheirTables) {
  KeptTables tables;
  KeptTables::Slot<OffsetsKey> a, b;
  bool fresh = false;
  for (int k = 0; k < 3; ++k) {  // noted, made, reused
    tables.Find(OffsetsOf('A'), 1024, fresh, a);
    tables.Find(OffsetsOf('B'), 1024, fresh, b);
  }
  ASSERT_NE(tables.Find(OffsetsOf('A'), 1024, fresh, a), nullptr);  // A the most recent, through its slot
  tables.SetBudget(1024 * sizeof(std::uint32_t));
  EXPECT_EQ(tables.Count(), 1u);
  EXPECT_NE(tables.Find(OffsetsOf('A'), 1024, fresh, a), nullptr);
  EXPECT_FALSE(fresh);
  tables.SetBudget(KeptTables::kBudgetBytes);
  KeptTables::Table* again = tables.Find(OffsetsOf('B'), 1024, fresh, b);
  ASSERT_NE(again, nullptr);  // went after use: made again at once
  EXPECT_TRUE(fresh);
  tables.Clear();
  EXPECT_EQ(tables.Find(OffsetsOf('A'), 1024, fresh, a), nullptr);
  EXPECT_EQ(tables.Find(OffsetsOf('B'), 1024, fresh, b), nullptr);
}

}  // namespace
}  // namespace kafx::detail
