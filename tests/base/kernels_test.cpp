// The kernel tables: every table this process may run (AVX-512 and AVX2
// here, none but the plain one when KAFX_DISABLE=avx2, as CI also runs the
// suite) paints what the plain table paints, entry by entry, on the same
// inputs: odd widths and heights, rows starting at odd words, pitches wider
// than the rows, and guard words around every target that must stay as
// they were.

#include "kafx/base/detail/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kafx/base/detail/bilinear_rows.h"
#include "kafx/base/detail/crowd_rows.h"
#include "kafx/base/detail/offset_rows.h"

namespace {

using kafx::detail::ActiveKernels;
using kafx::detail::Kernels;
using kafx::detail::PlainKernels;

// Every width 1 .. 41 (tails of every length of an eight- or sixteen-word
// group, and a few whole groups), three heights, starting at word 0 .. 2
// of the row; pitches a few words wider than the rows.
struct Block {
  int width, height, start;
  std::ptrdiff_t pitch;  // in pixels
};

std::vector<Block> Blocks() {
  std::vector<Block> blocks;
  for (int width = 1; width <= 41; ++width) {
    for (int height : {1, 3, 9}) blocks.push_back({width, height, width % 3, width + 5 + height % 2});
  }
  // Whole tiles and streamed tiles of the quarter turn, and a row wider
  // than the light kernels' runs.
  blocks.push_back({64, 64, 0, 64});
  blocks.push_back({133, 70, 1, 140});
  blocks.push_back({300, 2, 3, 304});
  return blocks;
}

constexpr std::ptrdiff_t kGuard = 16;  // words before and after every target

std::string Describe(const Block& b) {
  return std::to_string(b.width) + " x " + std::to_string(b.height) + " from word " + std::to_string(b.start) +
         ", pitch " + std::to_string(b.pitch);
}

// The first word where two targets differ, or "".
template <class Word>
std::string FirstDifference(const std::vector<Word>& got, const std::vector<Word>& want) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "word " + std::to_string(std::ptrdiff_t(i) - kGuard) + ": " + std::to_string(got[i]) + " for " +
             std::to_string(want[i]);
    }
  }
  return "";
}

// Cells of every kind: outside the light, no light, and lights.
int RandomCell(std::mt19937& random) {
  switch (random() % 6) {
    case 0:
      return -1;
    case 1:
      return 0;
    case 2:
      return int(random() | 0x80000000u);  // other negatives light nothing either
    default:
      return int(random() & 0x00FFFFFF);
  }
}

struct Dimming {
  bool dimmed;
  int level;
};
const Dimming kDimmings[] = {{false, 0}, {true, 0}, {true, 63}, {true, 100}, {true, -40}, {true, 180}};

template <class Word>
using LightRows = void (*)(Word*, std::ptrdiff_t, const int*, std::ptrdiff_t, int, int, bool, int);

template <class Word>
void ExpectSameLight(LightRows<Word> active, LightRows<Word> plain, const char* what) {
  std::mt19937 random(23);
  for (const Block& b : Blocks()) {
    for (const Dimming& d : kDimmings) {
      const std::size_t size = std::size_t(b.pitch * b.height + 2 * kGuard);
      std::vector<Word> fast(size), slow;
      std::vector<int> cells(size);
      for (Word& w : fast) w = Word(random());
      for (int& c : cells) c = RandomCell(random);
      slow = fast;
      const std::ptrdiff_t at = kGuard + b.start;
      active(fast.data() + at, b.pitch, cells.data() + at, b.pitch, b.width - b.start, b.height, d.dimmed, d.level);
      plain(slow.data() + at, b.pitch, cells.data() + at, b.pitch, b.width - b.start, b.height, d.dimmed, d.level);
      ASSERT_EQ(FirstDifference(fast, slow), "")
          << what << ", " << Describe(b) << (d.dimmed ? ", dimmed " + std::to_string(d.level) : ", undimmed");
    }
  }
}

using kafx::detail::AllowedKernels;
using kafx::detail::kSimdAvx2;
using kafx::detail::kSimdAvx512;
using kafx::detail::kSimdWasm128;
using kafx::detail::SimdAllowed;

TEST(Kernels, TheActiveTableIsChosenByTheProcessorAndTheSwitch) {
  const Kernels& active = ActiveKernels();
  EXPECT_EQ(&active, &ActiveKernels()) << "chosen once";
  EXPECT_EQ(PlainKernels().simd, 0u);
  const std::vector<const Kernels*> allowed = AllowedKernels();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(allowed.front(), &active);
  EXPECT_EQ(allowed.back(), &PlainKernels());
  for (const Kernels* table : allowed) {
    for (unsigned level : {unsigned(kSimdAvx2), unsigned(kSimdAvx512), unsigned(kSimdWasm128)}) {
      if (table->simd & level) {
        EXPECT_TRUE(SimdAllowed(kafx::detail::SimdLevel(level))) << table->name;
      }
    }
  }
  // The fastest level allowed is the one that runs.
  const bool avx2 = SimdAllowed(kSimdAvx2), avx512 = avx2 && SimdAllowed(kSimdAvx512);
  EXPECT_EQ((active.simd & kSimdAvx512) != 0, avx512) << active.name;
  EXPECT_EQ((active.simd & kSimdAvx2) != 0, avx2) << active.name;
#if defined(__wasm_simd128__)
  EXPECT_EQ((active.simd & kSimdWasm128) != 0, SimdAllowed(kSimdWasm128)) << active.name;
#endif
}

TEST(Kernels, LightRowsAsThePlainTable) {
  const Kernels& plain = PlainKernels();
  for (const Kernels* table : AllowedKernels()) {
    SCOPED_TRACE(table->name);
    ExpectSameLight<std::uint32_t>(table->light_rows32, plain.light_rows32, "32-bit");
    ExpectSameLight<std::uint16_t>(table->light_rows565, plain.light_rows565, "5-6-5");
    ExpectSameLight<std::uint16_t>(table->light_rows555, plain.light_rows555, "5-5-5");
  }
}

// Every quarter turn of 32-bit pixels the table takes (down = +4 or -4,
// across = plus or minus the source pitch), masked and not, into a target
// with guard words.
TEST(Kernels, TurnWordsAsThePlainTable) {
  std::mt19937 random(29);
  for (const Kernels* table : AllowedKernels()) {
    SCOPED_TRACE(table->name);
    for (const Block& b : Blocks()) {
      // The source is b.height x b.width turned: width rows of height pixels.
      const std::ptrdiff_t sourcePitch = b.height + 3;
      std::vector<std::uint32_t> source(std::size_t(sourcePitch * b.width));
      for (std::uint32_t& w : source) w = std::uint32_t(random());
      for (int direction = 0; direction < 2; ++direction) {
        for (std::uint32_t mask : {~0u, 0x00FFFFFFu}) {
          const std::size_t size = std::size_t(b.pitch * b.height + 2 * kGuard);
          std::vector<std::uint32_t> fast(size), slow;
          for (std::uint32_t& w : fast) w = std::uint32_t(random());
          slow = fast;
          // Clockwise: along the last source row upwards; the other way: the
          // first row's last pixel down the first column.
          const std::ptrdiff_t across = direction == 0 ? -sourcePitch * 4 : sourcePitch * 4;
          const std::ptrdiff_t down = direction == 0 ? 4 : -4;
          const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(
              direction == 0 ? source.data() + (b.width - 1) * sourcePitch : source.data() + (b.height - 1));
          const std::ptrdiff_t at = kGuard + b.start;
          const int width = b.width - b.start;
          table->turn_words(from, across, down, reinterpret_cast<std::uint8_t*>(fast.data() + at), b.pitch * 4, width,
                            b.height, mask);
          PlainKernels().turn_words(from, across, down, reinterpret_cast<std::uint8_t*>(slow.data() + at), b.pitch * 4,
                                    width, b.height, mask);
          ASSERT_EQ(FirstDifference(fast, slow), "") << Describe(b) << ", direction " << direction << ", mask " << mask;
        }
      }
    }
  }
}

// Offset tables over a random source: offsets anywhere in it (0 among
// them), and pixels without a source that keep the target's value.
TEST(Kernels, OffsetRowsAsThePlainTable) {
  constexpr std::uint32_t kSourceWords = 301;
  std::mt19937 random(37);
  std::vector<std::uint32_t> source(kSourceWords);
  for (std::uint32_t& w : source) w = std::uint32_t(random());
  const auto* from = reinterpret_cast<const std::uint8_t*>(source.data());
  for (const Kernels* table : AllowedKernels()) {
    SCOPED_TRACE(table->name);
    for (const Block& b : Blocks()) {
      const int width = b.width - b.start;
      std::vector<std::uint32_t> offsets(std::size_t(width * b.height));
      for (std::uint32_t& o : offsets) {
        const std::uint32_t kind = random() % 4;
        o = kind == 0 ? kafx::detail::kNoOffset : kind == 1 ? 0 : std::uint32_t(random() % kSourceWords) * 4;
      }
      const std::size_t size = std::size_t(b.pitch * b.height + 2 * kGuard);
      std::vector<std::uint32_t> fast(size), slow;
      for (std::uint32_t& w : fast) w = std::uint32_t(random());
      slow = fast;
      const std::ptrdiff_t at = kGuard + b.start;
      table->offset_rows32(from, offsets.data(), reinterpret_cast<std::uint8_t*>(fast.data() + at), b.pitch * 4, width,
                           b.height);
      PlainKernels().offset_rows32(from, offsets.data(), reinterpret_cast<std::uint8_t*>(slow.data() + at),
                                   b.pitch * 4, width, b.height);
      ASSERT_EQ(FirstDifference(fast, slow), "") << Describe(b);
    }
  }
}

// Runs of blends over a random source: marked pixels of every kind, every
// run length, runs starting on either half of a weight word.
TEST(Kernels, BlendRunAsThePlainTable) {
  using kafx::detail::BilinearRun;
  constexpr int kSourceWidth = 37, kSourceHeight = 11;
  constexpr std::ptrdiff_t kPitch = kSourceWidth * 4 + 12;
  std::mt19937 random(31);
  std::vector<BYTE> source(std::size_t(kPitch * kSourceHeight));
  for (BYTE& b : source) b = BYTE(random());
  for (const Kernels* table : AllowedKernels()) {
    SCOPED_TRACE(table->name);
    for (const Block& b : Blocks()) {
      const std::size_t count = std::size_t(b.width * b.height);
      const std::size_t begin = std::size_t(b.start);
      std::vector<std::uint32_t> offsets(begin + count), weights((begin + count + 1) / 2);
      for (std::size_t k = 0; k < offsets.size(); ++k) {
        const std::uint32_t x = random() % (kSourceWidth - 1), y = random() % (kSourceHeight - 1);
        offsets[k] = std::uint32_t(y * kPitch + x * 4);
        const std::uint32_t kind = random() % 12;
        if (kind == 0) offsets[k] = kafx::detail::kBilinearSkip;
        if (kind == 1) offsets[k] = kafx::detail::kBilinearGeneral;
        if (kind == 2) offsets[k] = kafx::detail::kBilinearMarks | (random() & 0xFFFF);
        weights[k >> 1] |= kafx::detail::BilinearWeights(random() & 255, random() & 255) << (16 * (k & 1));
      }
      std::vector<std::uint32_t> fast(count + 2 * kGuard), slow;
      for (std::uint32_t& w : fast) w = std::uint32_t(random());
      slow = fast;
      BilinearRun run{source.data(),  0,     kPitch, offsets.data(),
                      weights.data(), begin, count,  reinterpret_cast<BYTE*>(fast.data() + kGuard)};
      table->blend_run32(run);
      run.target = reinterpret_cast<BYTE*>(slow.data() + kGuard);
      PlainKernels().blend_run32(run);
      ASSERT_EQ(FirstDifference(fast, slow), "") << count << " pixels from " << begin;
    }
  }
}

// A crowd member's runs: a 40 x 9 buffer at (30, 15) on a 100 x 40 source,
// its points anywhere in it (its corners and edges included) or none, and
// 0 .. 5 later members: buffers from single cells to the whole source,
// meeting it and each other in list order, their kept points anywhere in
// them or none, one with no kept points at all; and crowds of eleven whole
// sources, deeper than the kernel goes. The same pixels painted, the same
// cells stepped and handed back.
TEST(Kernels, CrowdRunAsThePlainTable) {
  using kafx::detail::CrowdRun;
  using kafx::detail::CrowdStep;
  using kafx::detail::kCrowdNone;
  constexpr int kSourceWidth = 100, kSourceHeight = 40;
  constexpr std::ptrdiff_t kPitch = kSourceWidth * 4 + 12;
  std::mt19937 random(37);
  std::vector<BYTE> source(std::size_t(kPitch * kSourceHeight));
  for (BYTE& b : source) b = BYTE(random());
  // A point in a w x h buffer: often on its edges, one in eight none.
  auto point = [&](int w, int h) {
    const std::uint32_t kind = random() % 8;
    const std::uint32_t x = kind == 1 ? 0 : kind == 2 ? std::uint32_t(w - 1) : random() % std::uint32_t(w);
    const std::uint32_t y = kind == 3 ? 0 : kind == 4 ? std::uint32_t(h - 1) : random() % std::uint32_t(h);
    return kind == 0 ? kCrowdNone : x | y << 16;
  };
  struct Member {
    int left, top, width, height;
    std::vector<std::uint32_t> points;
    std::vector<CrowdStep> steps;
  };
  for (const Kernels* table : AllowedKernels()) {
    SCOPED_TRACE(table->name);
    for (const Block& b : Blocks()) {
      const int count = std::min(b.width * b.height, kafx::detail::kCrowdRunMost);
      const std::size_t cells = std::size_t(count);
      const bool deep = b.width % 7 == 6;
      std::vector<Member> crowd(std::size_t(deep ? 11 : 1 + b.width % 6));
      crowd[0] = Member{30, 15, 40, 9, {}, {}};
      for (std::size_t n = 1; n < crowd.size(); ++n) {
        Member& m = crowd[n];
        do {
          const bool whole = deep || n == 4;
          m.left = whole ? 0 : int(random() % kSourceWidth), m.top = whole ? 0 : int(random() % kSourceHeight);
          m.width = whole ? kSourceWidth : 1 + int(random() % std::uint32_t(kSourceWidth - m.left));
          m.height = whole ? kSourceHeight : 1 + int(random() % std::uint32_t(kSourceHeight - m.top));
        } while (m.left >= 70 || m.left + m.width <= 30 || m.top >= 24 || m.top + m.height <= 15);
      }
      for (Member& m : crowd) {
        m.points.resize(std::size_t(m.width * m.height));
        for (std::uint32_t& p : m.points) p = point(m.width, m.height);
      }
      // Each member's steps to the later ones meeting it, the later ones'
      // own steps made first.
      for (std::size_t i = crowd.size(); i-- > 0;) {
        Member& m = crowd[i];
        for (std::size_t n = i + 1; n < crowd.size(); ++n) {
          const Member& o = crowd[n];
          const int left = std::max(m.left, o.left), top = std::max(m.top, o.top);
          const int right = std::min(m.left + m.width, o.left + o.width);
          const int bottom = std::min(m.top + m.height, o.top + o.height);
          if (left >= right || top >= bottom) continue;
          m.steps.push_back(CrowdStep{std::uint32_t(left - m.left) | std::uint32_t(top - m.top) << 16,
                                      std::uint32_t(right - left - 1) | std::uint32_t(bottom - top - 1) << 16,
                                      n == 3 ? nullptr : o.points.data(), std::uint32_t(o.width),
                                      o.left - m.left, o.top - m.top, o.steps.data(), int(o.steps.size())});
        }
      }
      const Member& m = crowd[0];
      std::vector<std::uint32_t> points(cells);
      for (std::uint32_t& p : points) p = point(m.width, m.height);
      // The run's own cells start along a row, as a piece's run does.
      const std::uint32_t own = std::uint32_t(b.start) | std::uint32_t(b.height % m.height) << 16;
      std::vector<std::uint32_t> fast(cells + 2 * kGuard), slow;
      for (std::uint32_t& w : fast) w = std::uint32_t(random());
      slow = fast;
      std::vector<std::uint32_t> fastHeld(cells), slowHeld(cells);
      CrowdRun run{source.data() + m.top * kPitch + m.left * 4,
                   kPitch,
                   true,
                   points.data(),
                   own,
                   m.steps.data(),
                   int(m.steps.size()),
                   count,
                   reinterpret_cast<BYTE*>(fast.data() + kGuard),
                   fastHeld.data()};
      int fastStepped = -1, slowStepped = -1;
      const int fastCount = table->crowd_run32(run, fastStepped);
      run.target = reinterpret_cast<BYTE*>(slow.data() + kGuard);
      run.held = slowHeld.data();
      const int slowCount = PlainKernels().crowd_run32(run, slowStepped);
      const std::string what = std::to_string(count) + " cells, " + std::to_string(crowd.size()) + " members";
      ASSERT_EQ(FirstDifference(fast, slow), "") << what;
      ASSERT_EQ(fastCount, slowCount) << what;
      ASSERT_EQ(fastStepped, slowStepped) << what;
      fastHeld.resize(std::size_t(fastCount));
      slowHeld.resize(std::size_t(slowCount));
      ASSERT_EQ(fastHeld, slowHeld) << what;
    }
  }
}

}  // namespace
