// Lighting 32-bit words eight at a time: the single-precision quotients on
// every pair that occurs, and the words against LightColor.

#include "kafx/paint/detail/light_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kafx::detail::LightWords32;
using kafx::detail::LightWords32Plain;
using kafx::detail::QuotientModel;

// l * P / s for every light byte l, channel P and half sum s a pixel holding
// P can have (P <= 2s + 1); add * level / 100 for every quotient (at most
// 765) and level 0 to 100.
TEST(LightWords, QuotientsOfEveryPairThatOccurs) {
  std::int64_t wrong = 0;
  for (std::uint32_t s = 1; s <= 382; ++s) {
    for (std::uint32_t p = 0; p <= 255 && p <= 2 * s + 1; ++p) {
      for (std::uint32_t l = 0; l <= 255; ++l) {
        if (QuotientModel(l * p, s) != l * p / s && wrong++ == 0) ADD_FAILURE() << l << " * " << p << " / " << s;
      }
    }
  }
  for (std::uint32_t add = 0; add <= 765; ++add) {
    for (std::uint32_t level = 0; level <= 100; ++level) {
      const std::uint32_t got = std::uint32_t(float(add * level) * kafx::detail::kPerHundred);
      if (got != add * level / 100 && wrong++ == 0) ADD_FAILURE() << add << " * " << level << " / 100";
    }
  }
  EXPECT_EQ(wrong, 0);
}

std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// Random words (x bytes set or not, dark pixels) under every kind of cell,
// undimmed and dimmed at levels inside and outside 0 to 100, over every
// length up to a few groups of eight.
TEST(LightWords, EightAtATimeAsOneAtATime) {
  std::uint32_t state = 3;
  const int levels[] = {0, 1, 50, 99, 100, 101, -30, 1000};
  for (int round = 0; round < 400; ++round) {
    const int n = round % 37;
    std::vector<std::uint32_t> words(n), expected;
    std::vector<int> cells(n);
    for (int i = 0; i < n; ++i) {
      words[i] = Next(state) >> (round % 3 == 0 ? 4 : 0);
      const std::uint32_t kind = Next(state) % 6;
      cells[i] = kind == 0 ? -1 : kind == 1 ? 0 : int(Next(state) & 0xFFFFFF);
    }
    const bool dimmed = round % 2 == 1;
    const int level = levels[round % 8];
    expected = words;
    LightWords32Plain(expected.data(), cells.data(), n, dimmed, level);
    LightWords32(words.data(), cells.data(), n, dimmed, level);
    ASSERT_EQ(words, expected) << "round " << round << ", dimmed " << dimmed << ", level " << level;
  }
}

// Every colour a pixel can have, under a few lights.
TEST(LightWords, EveryColour) {
  std::vector<std::uint32_t> words(1 << 16), expected;
  std::vector<int> cells(1 << 16);
  for (int cell : {0x00FFFFFF, 0x00010203, 0x00FF0000, 0x000000FF, 0x00123456, 1}) {
    for (std::uint32_t high = 0; high < 256; ++high) {
      for (std::uint32_t low = 0; low < (1u << 16); ++low) {
        words[low] = high << 16 | low;
        cells[low] = cell;
      }
      expected = words;
      LightWords32Plain(expected.data(), cells.data(), int(words.size()), false, 0);
      LightWords32(words.data(), cells.data(), int(words.size()), false, 0);
      ASSERT_EQ(words, expected) << std::hex << "cell " << cell << ", red " << high;
    }
  }
}

}  // namespace
