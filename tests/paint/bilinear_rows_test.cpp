// The smooth route's interior blend: the kernel chosen for this machine
// (AVX2, or SSE2 when KAFX_DISABLE=avx2, as CI also runs the suite) paints
// what the plain per-field sum paints, for every pair of weights, runs of
// every small length starting on either word of the packed weights, marked
// pixels left alone and nothing written past a run.

#include "kafx/base/detail/bilinear_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using kafx::detail::BilinearRun;
using kafx::detail::BilinearWeights;
using kafx::detail::kBilinearGeneral;
using kafx::detail::kBilinearSkip;

TEST(BilinearRows, KernelEqualsPlainSumForEveryWeight) {
  constexpr int kSourceWidth = 61, kSourceHeight = 9;
  constexpr std::size_t kPixels = 256 * 256;  // every (ax, ay)
  std::mt19937 random(17);
  for (int bytes : {3, 4}) {
    const std::ptrdiff_t pitch = kSourceWidth * bytes + 5;
    std::vector<BYTE> source(std::size_t(pitch) * kSourceHeight);
    for (BYTE& b : source) b = BYTE(random());
    // Extremes where they show an overflow or a lost carry.
    std::memset(source.data(), 255, std::size_t(pitch));
    std::vector<std::uint32_t> offsets(kPixels), weights((kPixels + 1) / 2, 0);
    for (std::size_t k = 0; k < kPixels; ++k) {
      const int x = int(random() % (kSourceWidth - 1)), y = int(random() % (kSourceHeight - 1));
      offsets[k] = std::uint32_t(y * pitch + x * bytes);
      const std::uint32_t r = random() % 16;
      if (r == 0) offsets[k] = kBilinearSkip;
      if (r == 1) offsets[k] = kBilinearGeneral;
      if (r == 2) offsets[k] = kafx::detail::kBilinearMarks | std::uint32_t(random() % 1000);
      weights[k >> 1] |= BilinearWeights(std::uint32_t(k & 255), std::uint32_t(k >> 8)) << (16 * (k & 1));
    }
    // Runs of 1 .. 37 pixels, one after another, each painted into a target
    // of its own with guard bytes around it.
    constexpr std::size_t kGuard = 8;
    std::size_t begin = 0;
    for (std::size_t count = 1; begin < kPixels; count = count % 37 + 1) {
      count = std::min(count, kPixels - begin);
      std::vector<BYTE> fast(count * bytes + 2 * kGuard), plain;
      for (std::size_t i = 0; i < fast.size(); ++i) fast[i] = BYTE(0xA5 ^ i);
      plain = fast;
      const std::vector<BYTE> before = fast;
      BilinearRun run{source.data(), 0, pitch, offsets.data(), weights.data(), begin, count, fast.data() + kGuard};
      kafx::detail::BlendRun(run, bytes);
      run.target = plain.data() + kGuard;
      kafx::detail::BlendRunPlain(run, bytes);
      ASSERT_EQ(fast, plain) << bytes << " bytes, run " << begin << " + " << count;
      for (std::size_t k = 0; k < count; ++k) {
        if (offsets[begin + k] < kafx::detail::kBilinearMarks) continue;
        ASSERT_EQ(std::memcmp(&fast[kGuard + k * bytes], &before[kGuard + k * bytes], std::size_t(bytes)), 0)
            << "marked pixel " << begin + k << " painted";
      }
      ASSERT_EQ(std::memcmp(fast.data(), before.data(), kGuard), 0);
      ASSERT_EQ(std::memcmp(&fast[kGuard + count * bytes], &before[kGuard + count * bytes], kGuard), 0);
      begin += count;
    }
  }
}

// The plain sum itself, on one pixel: a quarter along x, three quarters
// down, the weights 3/16, 1/16, 9/16 and 3/16 of 65536.
TEST(BilinearRows, PlainSumFollowsTheRule) {
  const BYTE source[2][8] = {{0, 16, 255, 7, 255, 48, 0, 9}, {100, 0, 255, 0, 0, 32, 0, 200}};
  const std::uint32_t offsets[1] = {0};
  const std::uint32_t weights[1] = {BilinearWeights(64, 192)};
  BYTE to[4] = {};
  kafx::detail::BlendRunPlain(BilinearRun{&source[0][0], 0, 8, offsets, weights, 0, 1, to}, 4);
  // byte 0: (9 * 0 + 3 * 255 + 27 * 100 + 9 * 0) / 48 = 72.2; byte 1: (9 * 16
  // + 3 * 48 + 27 * 0 + 9 * 32) / 48 = 12; byte 2: (36 * 255) / 48 = 191.25;
  // byte 3: (9 * 7 + 3 * 9 + 27 * 0 + 9 * 200) / 48 = 39.4.
  EXPECT_EQ(to[0], 72);
  EXPECT_EQ(to[1], 12);
  EXPECT_EQ(to[2], 191);
  EXPECT_EQ(to[3], 39);
}

}  // namespace
