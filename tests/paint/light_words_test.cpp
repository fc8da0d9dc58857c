// Lighting 32-bit words eight at a time: the single-precision quotients on
// every pair that occurs, the words against the plain rows, and the plain
// rows' formula against the per-pixel rule (LightColor).

#include "kafx/base/detail/light_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kafx/base/detail/kernels.h"
#include "kafx/lighting/buffered_lighting_effect.h"

namespace {

// One row of words through the block kernel of the table that runs; every
// other table this process may run must light the same words.
void LightWords32(std::uint32_t* words, const int* cells, int n, bool dimmed, int level) {
  const std::vector<std::uint32_t> before(words, words + n);
  kafx::detail::LightRows32(words, 0, cells, 0, n, 1, dimmed, level);
  for (const kafx::detail::Kernels* table : kafx::detail::AllowedKernels()) {
    std::vector<std::uint32_t> other = before;
    table->light_rows32(other.data(), 0, cells, 0, n, 1, dimmed, level);
    if (!std::equal(other.begin(), other.end(), words)) ADD_FAILURE() << table->name << " lights other words";
  }
}

using kafx::detail::LightRows32;
using kafx::detail::LightWords32Plain;
using kafx::detail::QuotientModel;

// The kernels' reference formula is the per-pixel rule: every colour of a
// grid (every channel value in each channel) under lights of every byte,
// undimmed and at levels the fast kernels take and those they leave.
TEST(LightWords, ReferenceFormulaIsThePerPixelRule) {
  std::int64_t wrong = 0;
  for (int level : {-1, 0, 37, 100, 150}) {
    const bool dimmed = level != -1;
    for (std::uint32_t color = 0; color < 0x01000000; color += 0x010307) {
      for (std::uint32_t l = 1; l <= 255; l += 2) {
        const int cell = int(l | ((l * 5) & 0xFF) << 8 | ((255 - l) << 16));
        const std::uint32_t got = kafx::detail::LitColor(color, cell, dimmed, level);
        const std::uint32_t want = KaBufferedLightingEffect::LightColor(color, cell, dimmed, level);
        if (got != want && wrong++ == 0) {
          ADD_FAILURE() << std::hex << "colour " << color << ", cell " << cell << ": " << got << " for " << want
                        << std::dec << ", level " << level;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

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
      // -1, 0, other negatives, lights with the top byte set (ignored), lights.
      const std::uint32_t kind = Next(state) % 8;
      cells[i] = kind == 0   ? -1
                 : kind == 1 ? 0
                 : kind == 2 ? int(Next(state) | 0x80000000u)
                 : kind == 3 ? int(Next(state) & 0x7FFFFFFF)
                             : int(Next(state) & 0xFFFFFF);
    }
    const bool dimmed = round % 2 == 1;
    const int level = levels[round % 8];
    expected = words;
    LightWords32Plain(expected.data(), cells.data(), n, dimmed, level);
    LightWords32(words.data(), cells.data(), n, dimmed, level);
    ASSERT_EQ(words, expected) << "round " << round << ", dimmed " << dimmed << ", level " << level;
  }
}

// Every channel value P, half sum s (both sums 2s and 2s + 1) and light byte
// l, in each channel of the word, the two other channels making up the sum
// and lit as well; x bytes set, so that unchanged words must keep theirs.
// Dimmed at every level 0 to 100 for the half sums 0 to 3, where the
// quotients (up to 765) are largest.
TEST(LightWords, EveryChannelHalfSumAndLight) {
  struct Sweep {
    int firstHalfSum, lastHalfSum;
    bool dimmed;
    int firstLevel, lastLevel;
  };
  const Sweep sweeps[] = {{0, 382, false, 0, 0}, {0, 3, true, 0, 100}};
  std::vector<std::uint32_t> words, expected;
  std::vector<int> cells;
  for (const Sweep& sweep : sweeps) {
    for (int level = sweep.firstLevel; level <= sweep.lastLevel; ++level) {
      for (int channel = 0; channel < 3; ++channel) {
        for (int s = sweep.firstHalfSum; s <= sweep.lastHalfSum; ++s) {
          words.clear();
          cells.clear();
          for (int sum = 2 * s; sum <= 2 * s + 1; ++sum) {
            for (int p = 0; p <= 255 && p <= sum; ++p) {
              const int rest = sum - p;
              if (rest > 510) continue;
              const std::uint32_t bytes[3] = {std::uint32_t(p), std::uint32_t(std::min(rest, 255)),
                                              std::uint32_t(rest - std::min(rest, 255))};
              const std::uint32_t word = bytes[0] << (8 * channel) | bytes[1] << (8 * ((channel + 1) % 3)) |
                                         bytes[2] << (8 * ((channel + 2) % 3)) | std::uint32_t(p * 7 + s) << 24;
              for (std::uint32_t l = 0; l <= 255; ++l) {
                // l in the channel's byte of the cell (colour order: red
                // first), other lights in the other two.
                const std::uint32_t others = (l * 37 + 11) & 0xFF;
                const std::uint32_t surfaceOrder = l << (8 * channel) | others << (8 * ((channel + 1) % 3)) |
                                                   (255 - others) << (8 * ((channel + 2) % 3));
                words.push_back(word);
                cells.push_back(int((surfaceOrder >> 16 & 0xFF) | (surfaceOrder & 0xFF00) |
                                    (surfaceOrder & 0xFF) << 16));
              }
            }
          }
          const std::vector<std::uint32_t> original = words;
          expected = words;
          const int n = int(words.size());
          LightWords32Plain(expected.data(), cells.data(), n, sweep.dimmed, level);
          LightWords32(words.data(), cells.data(), n, sweep.dimmed, level);
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(words[i], expected[i]) << std::hex << "word " << original[i] << ", cell " << cells[i]
                                             << std::dec << ", channel " << channel << ", dimmed " << sweep.dimmed
                                             << ", level " << level;
          }
        }
      }
    }
  }
}

// Blocks of rows with pitches wider than the rows: every width up to a few
// runs (tails included), lit as row after row of the plain path, the words
// between the rows untouched.
TEST(LightWords, RowsOfABlockAsRowAfterRow) {
  struct Case {
    bool dimmed;
    int level;
  };
  const Case cases[] = {{false, 0}, {true, 0}, {true, 63}, {true, 100}, {true, 150}, {true, -40}};
  std::uint32_t state = 11;
  for (const Case& c : cases) {
    for (int width : {1, 7, 8, 9, 16, 23, 63, 64, 65, 127, 130, 200}) {
      const int height = 5, wordPitch = width + 13, cellPitch = width + 3;
      std::vector<std::uint32_t> words(std::size_t(wordPitch) * height), expected;
      std::vector<int> cells(std::size_t(cellPitch) * height);
      for (std::uint32_t& w : words) w = Next(state);
      for (int& cell : cells) {
        const std::uint32_t kind = Next(state) % 6;
        cell = kind == 0 ? -1 : kind == 1 ? 0 : int(Next(state) & 0xFFFFFF);
      }
      expected = words;
      for (int y = 0; y < height; ++y) {
        LightWords32Plain(expected.data() + y * wordPitch, cells.data() + y * cellPitch, width, c.dimmed, c.level);
      }
      LightRows32(words.data(), wordPitch, cells.data(), cellPitch, width, height, c.dimmed, c.level);
      ASSERT_EQ(words, expected) << "width " << width << ", dimmed " << c.dimmed << ", level " << c.level;
    }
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

// The formula lights the colour; the top byte (alpha) of every word stays as
// it was, changed or not, on both paths: 0xFF808080 under a white light is
// 0xFFFFFFFF.
TEST(LightWords, TopByteStays) {
  for (bool dimmed : {false, true}) {
    std::vector<std::uint32_t> words, expected;
    std::vector<int> cells;
    std::uint32_t state = 5;
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
      for (int k = 0; k < 9; ++k) {
        words.push_back(alpha << 24 | (Next(state) & 0xFFFFFF));
        cells.push_back(k == 0 ? -1 : k == 1 ? 0 : int(Next(state) & 0xFFFFFF));
      }
    }
    words[0] = 0xFF808080;
    cells[0] = 0x00FFFFFF;
    const std::vector<std::uint32_t> original = words;
    expected = words;
    const int n = int(words.size());
    LightWords32Plain(expected.data(), cells.data(), n, dimmed, 70);
    LightWords32(words.data(), cells.data(), n, dimmed, 70);
    ASSERT_EQ(words, expected);
    if (!dimmed) {
      EXPECT_EQ(words[0], 0xFFFFFFFFu);
    }
    int changed = 0;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(words[i] >> 24, original[i] >> 24) << "word " << i;
      changed += words[i] != original[i];
    }
    EXPECT_GT(changed, n / 2);
  }
}
