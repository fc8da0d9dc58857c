// Lighting 16-bit words sixteen at a time: every word value under every
// kind of cell and dimmer against the one-at-a-time reference, the reference
// against the painter's per-pixel path, the tails of short runs and blocks
// of rows.

#include "kafx/base/detail/light_words16.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/platform/surface.h"

namespace {

using Words = void (*)(std::uint16_t*, const int*, int, bool, int);
using Rows = void (*)(std::uint16_t*, std::ptrdiff_t, const int*, std::ptrdiff_t, int, int, bool, int);

struct Format {
  const char* name;
  KaSurface::FORMAT surface;
  Words plain, fast;
  Rows rows;
};

// One row of words through the block kernels.
template <Rows kRows>
void OneRow(std::uint16_t* words, const int* cells, int n, bool dimmed, int level) {
  kRows(words, 0, cells, 0, n, 1, dimmed, level);
}

const Format kFormats[] = {
    {"5-6-5", KaSurface::RGB_565, kafx::detail::LightWords565Plain, OneRow<kafx::detail::LightRows565>,
     kafx::detail::LightRows565},
    {"5-5-5", KaSurface::RGB_555, kafx::detail::LightWords555Plain, OneRow<kafx::detail::LightRows555>,
     kafx::detail::LightRows555},
};

struct Dimming {
  bool dimmed;
  int level;
};

// Undimmed, the levels the fast path takes (0 to 100), and those it leaves
// to the reference (negative ones darken; above 100 brightens more).
const Dimming kDimmings[] = {{false, 0},  {true, 0},   {true, 1},   {true, 37},  {true, 50},    {true, 99},
                             {true, 100}, {true, -1},  {true, -30}, {true, 101}, {true, 150}, {true, 1000}};

// Cells of every kind: outside the light (-1), no light (0), other
// negatives, the smallest light, lights with the ignored top byte set,
// single channels, greys and mixed lights (0x00BBGGRR).
const int kCells[] = {-1,         0,          INT_MIN,    -2,         1,          0x00FFFFFF, 0x7FFFFFFF,
                      0x01000000, 0x0000FF00, 0x00FF0000, 0x000000FF, 0x00010203, 0x00808080, 0x00123456,
                      0x00204060, 0x00FEFDFC, 0x000A0B0C};
constexpr int kCellKinds = int(sizeof kCells / sizeof kCells[0]);

std::string Describe(const Format& f, const Dimming& d) {
  return std::string(f.name) + (d.dimmed ? ", dimmed to " + std::to_string(d.level) : ", undimmed");
}

// The first word where the fast path differs from the reference, or "".
std::string FirstDifference(const std::vector<std::uint16_t>& original, const std::vector<std::uint16_t>& got,
                            const std::vector<std::uint16_t>& expected, const std::vector<int>& cells) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    char text[160];
    std::snprintf(text, sizeof text, "word %zu: 0x%04X under cell 0x%08X gave 0x%04X, expected 0x%04X", i,
                  unsigned(original[i]), unsigned(cells[i]), unsigned(got[i]), unsigned(expected[i]));
    return text;
  }
  return "";
}

void ExpectAsReference(const Format& f, const Dimming& d, std::vector<std::uint16_t>& words,
                       const std::vector<int>& cells, const std::string& what) {
  const std::vector<std::uint16_t> original = words;
  std::vector<std::uint16_t> expected = words;
  f.plain(expected.data(), cells.data(), int(words.size()), d.dimmed, d.level);
  f.fast(words.data(), cells.data(), int(words.size()), d.dimmed, d.level);
  const std::string difference = FirstDifference(original, words, expected, cells);
  EXPECT_EQ(difference, "") << Describe(f, d) << ", " << what;
}

std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// Every word value (5-5-5's top bit set and clear) meets every kind of
// cell, neighbouring words under different cells, at every dimming.
TEST(LightWords16, EveryWordUnderEveryKindOfCell) {
  std::vector<std::uint16_t> words(1 << 16);
  std::vector<int> cells(1 << 16);
  for (const Format& f : kFormats) {
    for (const Dimming& d : kDimmings) {
      for (int shift = 0; shift < kCellKinds; ++shift) {
        for (int i = 0; i < (1 << 16); ++i) {
          words[i] = std::uint16_t(i);
          cells[i] = kCells[(i + shift) % kCellKinds];
        }
        ExpectAsReference(f, d, words, cells, "cells from kind " + std::to_string(shift));
      }
    }
  }
}

// Every word value under every light byte in each channel (the other two
// channels lit differently), undimmed, and at every level 0 to 100 under a
// few lights: the products and quotients of every colour a word can show.
TEST(LightWords16, EveryWordUnderEveryLight) {
  std::vector<std::uint16_t> words(1 << 16);
  std::vector<int> cells(1 << 16);
  for (const Format& f : kFormats) {
    for (int l = 0; l < 256; ++l) {
      for (int i = 0; i < (1 << 16); ++i) {
        const int channel = i % 3, others = (l * 37 + i % 11) & 0xFF;
        words[i] = std::uint16_t(i);
        cells[i] = l << (8 * channel) | others << (8 * ((channel + 1) % 3)) | (255 - others) << (8 * ((channel + 2) % 3));
      }
      ExpectAsReference(f, {false, 0}, words, cells, "light byte " + std::to_string(l));
    }
    for (int level = 0; level <= 100; ++level) {
      for (int i = 0; i < (1 << 16); ++i) {
        words[i] = std::uint16_t(i);
        cells[i] = kCells[4 + (i + level) % (kCellKinds - 4)];  // the positive ones
      }
      ExpectAsReference(f, {true, level}, words, cells, "every level");
    }
  }
}

// Runs of 1 to 40 words (tails of every length, at odd addresses) under
// random cells: the words past the run stay untouched.
TEST(LightWords16, ShortRunsAndTails) {
  std::uint32_t state = 7;
  for (const Format& f : kFormats) {
    for (const Dimming& d : kDimmings) {
      for (int n = 1; n <= 40; ++n) {
        const int offset = n % 5, guard = 24;
        std::vector<std::uint16_t> words(offset + n + guard);
        std::vector<int> cells(offset + n + guard);
        for (std::uint16_t& w : words) w = std::uint16_t(Next(state) >> 16);
        for (int& c : cells) {
          const std::uint32_t kind = Next(state) % 4;
          c = kind == 0 ? kCells[Next(state) % kCellKinds] : int(Next(state) & 0xFFFFFF);
        }
        std::vector<std::uint16_t> expected = words;
        f.plain(expected.data() + offset, cells.data() + offset, n, d.dimmed, d.level);
        f.fast(words.data() + offset, cells.data() + offset, n, d.dimmed, d.level);
        ASSERT_EQ(words, expected) << Describe(f, d) << ", " << n << " words at offset " << offset;
      }
    }
  }
}

// Blocks of rows with pitches wider than the rows, every width to a few
// groups of sixteen, as row after row of the reference; the words between
// the rows untouched.
TEST(LightWords16, RowsOfABlockAsRowAfterRow) {
  std::uint32_t state = 11;
  const Dimming dimmings[] = {{false, 0}, {true, 0}, {true, 63}, {true, 100}, {true, 150}, {true, -40}};
  for (const Format& f : kFormats) {
    for (const Dimming& d : dimmings) {
      for (int width : {1, 7, 15, 16, 17, 31, 32, 33, 47, 64, 65, 130, 200}) {
        const int height = 5, wordPitch = width + 13, cellPitch = width + 3;
        std::vector<std::uint16_t> words(std::size_t(wordPitch) * height);
        std::vector<int> cells(std::size_t(cellPitch) * height);
        for (std::uint16_t& w : words) w = std::uint16_t(Next(state) >> 16);
        for (int& cell : cells) {
          const std::uint32_t kind = Next(state) % 6;
          cell = kind == 0 ? -1 : kind == 1 ? 0 : int(Next(state) & 0xFFFFFF);
        }
        std::vector<std::uint16_t> expected = words;
        for (int y = 0; y < height; ++y) {
          f.plain(expected.data() + y * wordPitch, cells.data() + y * cellPitch, width, d.dimmed, d.level);
        }
        f.rows(words.data(), wordPitch, cells.data(), cellPitch, width, height, d.dimmed, d.level);
        ASSERT_EQ(words, expected) << Describe(f, d) << ", width " << width;
      }
    }
  }
}

// The reference lights a bulb's cells as the painter's per-pixel path
// lights a 16-bit surface (words with 5-5-5's top bit set included), dimmed
// or not; the fast path gives the same words.
TEST(LightWords16, AsThePerPixelPainter) {
  const int width = 70, height = 50;
  for (const Format& f : kFormats) {
    for (const Dimming& d : {Dimming{false, 0}, Dimming{true, 45}, Dimming{true, -20}}) {
      std::vector<std::uint16_t> pixels(std::size_t(width) * height);
      std::uint32_t state = 5;
      for (std::uint16_t& p : pixels) p = std::uint16_t(Next(state) >> 16);
      std::vector<std::uint16_t> plain = pixels, fast = pixels;
      KaSurface surface;
      ASSERT_TRUE(surface.Wrap(pixels.data(), width, height, width * 2, f.surface));
      KaLightBulb bulb(CPoint(33, 24), 20, 100, 0x0040A0FF);
      bulb.DimmerOn = d.dimmed;
      bulb.DimmerLevel = d.level;
      KaLightingPainter painter(KaLightingPainter::PER_PIXEL);
      ASSERT_TRUE(painter.Paint(bulb, surface));

      // The bulb's cells row-major, over its Area (inside the surface).
      const PIXEL_OP_BUFFER<int>& buffer = *bulb.Buffer;
      const CRect& a = bulb.Area;
      ASSERT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= width && a.bottom <= height);
      ASSERT_TRUE(buffer.cx == a.Width() && buffer.cy == a.Height());
      std::vector<int> cells(std::size_t(buffer.cx) * buffer.cy);
      for (int j = 0; j < buffer.cy; ++j) {
        for (int i = 0; i < buffer.cx; ++i) cells[std::size_t(j) * buffer.cx + i] = buffer.Columns[i][j];
      }
      const std::ptrdiff_t start = std::ptrdiff_t(a.top) * width + a.left;
      for (int j = 0; j < buffer.cy; ++j) {
        f.plain(plain.data() + start + j * width, cells.data() + j * buffer.cx, buffer.cx, d.dimmed, d.level);
      }
      f.rows(fast.data() + start, width, cells.data(), buffer.cx, buffer.cx, buffer.cy, d.dimmed, d.level);
      EXPECT_EQ(plain, pixels) << Describe(f, d);
      EXPECT_EQ(fast, pixels) << Describe(f, d);
    }
  }
}

// Known words: 5-5-5's top bit stays on a word whose colour the light leaves
// as it was (white, black) and goes with a change; a 5-6-5 grey brightens.
TEST(LightWords16, KnownWords) {
  struct Case {
    int format;
    std::uint16_t word;
    int cell;
    std::uint16_t lit;
  };
  const Case cases[] = {
      {1, 0xFFFF, 0x00FFFFFF, 0xFFFF},  // white: unchanged, top bit kept
      {1, 0x8000, 0x00FFFFFF, 0x8000},  // black: unchanged
      {1, 0x8000 | 0x4210, -1, 0x8000 | 0x4210},  // outside the light
      // grey 16, 16, 16 (132 each): s = 198, each gains 255 * 132 / 198 = 170,
      // 302 held to 255; the top bit goes with the change.
      {1, 0x8000 | 0x4210, 0x00FFFFFF, 0x7FFF},
      // 5-6-5 grey 16, 32, 16 (132, 130, 132): s = 197, red 132 + 170 -> 255, green 130 + 168 -> 255.
      {0, 0x8410, 0x00FFFFFF, 0xFFFF},
      // The same under red light 0x80 only: red 132 + 128 * 132 / 197 = 217 (27 of 5 bits).
      {0, 0x8410, 0x00000080, 0xDC10},
  };
  for (const Case& c : cases) {
    for (bool fast : {false, true}) {
      const Format& f = kFormats[c.format];
      std::uint16_t word = c.word;
      (fast ? f.fast : f.plain)(&word, &c.cell, 1, false, 0);
      EXPECT_EQ(word, c.lit) << f.name << std::hex << ", word " << c.word << " under " << c.cell
                             << (fast ? ", fast" : ", reference");
    }
  }
}

}  // namespace
