// The light kernels alone, without a painter: eight bulbs of radius 120 in a
// 4 x 2 grid over a 1920 x 1080 surface (the lights of case 13), each bulb's
// cells kept row-major and lit as one block, on 5-6-5 and 5-5-5 words
// (LightRows565 / 555), on 32-bit words (LightRows32) and through the
// one-at-a-time references. Prints Mpixel/s of the lit pixels (the bulbs'
// areas), the best of the repetitions, and the ratio of each to 32-bit.
//
//   kafx_light_kernels [repetitions]   (run it pinned: taskset -c N ...)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/base/detail/kernels.h"
#include "kafx/base/detail/light_words.h"
#include "kafx/base/detail/light_words16.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBulbs = 8, kRadius = 120;
const DWORD kColors[kBulbs] = {0x00FFFFFF, 0x000080FF, 0x0080FF00, 0x00FF8000,
                               0x00C0C0C0, 0x004080FF, 0x00FF4080, 0x0080FFFF};

// A bulb's cells row-major, with where its block starts on the surface.
struct Block {
  std::vector<int> cells;
  int left, top, width, height;
};

std::vector<Block> MakeBlocks() {
  std::vector<Block> blocks;
  for (int k = 0; k < kBulbs; ++k) {
    const CPoint centre((2 * (k % 4) + 1) * kWidth / 8, (2 * (k / 4) + 1) * kHeight / 4);
    KaLightBulb bulb(centre, kRadius, 100, kColors[k]);
    const PIXEL_OP_BUFFER<int>& buffer = *bulb.Buffer;
    Block b{std::vector<int>(std::size_t(buffer.cx) * buffer.cy), bulb.Area.left, bulb.Area.top, buffer.cx,
            buffer.cy};
    for (int j = 0; j < buffer.cy; ++j) {
      for (int i = 0; i < buffer.cx; ++i) b.cells[std::size_t(j) * buffer.cx + i] = buffer.Columns[i][j];
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// Best seconds per frame over repetitions of enough frames to take ~20 ms.
double Best(int repetitions, const std::function<void()>& frame) {
  using Clock = std::chrono::steady_clock;
  int frames = 1;
  for (;;) {
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) frame();
    if (std::chrono::duration<double>(Clock::now() - start).count() > 0.02) break;
    frames *= 2;
  }
  double best = 1e9;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) frame();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / frames);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::vector<Block> blocks = MakeBlocks();
  std::int64_t lit = 0;
  for (const Block& b : blocks) lit += std::int64_t(b.width) * b.height;

  // Pixels of every colour, as a game's frame would hold; a lit surface only
  // gets brighter, and the kernels' work per pixel does not depend on it.
  std::vector<std::uint16_t> words16(std::size_t(kWidth) * kHeight);
  std::vector<std::uint32_t> words32(std::size_t(kWidth) * kHeight);
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < words32.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    words16[i] = std::uint16_t(state >> 16);
    words32[i] = state;
  }

  using Rows16 = void (*)(std::uint16_t*, std::ptrdiff_t, const int*, std::ptrdiff_t, int, int, bool, int);
  using Words16 = void (*)(std::uint16_t*, const int*, int, bool, int);
  auto rows16 = [&](Rows16 f, bool dimmed, int level) {
    return [&, f, dimmed, level] {
      for (const Block& b : blocks) {
        f(words16.data() + std::ptrdiff_t(b.top) * kWidth + b.left, kWidth, b.cells.data(), b.width, b.width,
          b.height, dimmed, level);
      }
    };
  };
  auto plain16 = [&](Words16 f) {
    return [&, f] {
      for (const Block& b : blocks) {
        for (int j = 0; j < b.height; ++j) {
          f(words16.data() + std::ptrdiff_t(b.top + j) * kWidth + b.left, b.cells.data() + std::ptrdiff_t(j) * b.width,
            b.width, false, 0);
        }
      }
    };
  };
  auto rows32 = [&](bool dimmed, int level) {
    return [&, dimmed, level] {
      for (const Block& b : blocks) {
        kafx::detail::LightRows32(words32.data() + std::ptrdiff_t(b.top) * kWidth + b.left, kWidth, b.cells.data(),
                                  b.width, b.width, b.height, dimmed, level);
      }
    };
  };
  auto plain32 = [&] {
    for (const Block& b : blocks) {
      for (int j = 0; j < b.height; ++j) {
        kafx::detail::LightWords32Plain(words32.data() + std::ptrdiff_t(b.top + j) * kWidth + b.left,
                                        b.cells.data() + std::ptrdiff_t(j) * b.width, b.width, false, 0);
      }
    }
  };

  struct Row {
    const char* name;
    std::function<void()> frame;
  };
  const Row rows[] = {
      {"32-bit LightRows32", rows32(false, 0)},
      {"5-6-5 LightRows565", rows16(kafx::detail::LightRows565, false, 0)},
      {"5-5-5 LightRows555", rows16(kafx::detail::LightRows555, false, 0)},
      {"32-bit dimmed 60", rows32(true, 60)},
      {"5-6-5 dimmed 60", rows16(kafx::detail::LightRows565, true, 60)},
      {"5-5-5 dimmed 60", rows16(kafx::detail::LightRows555, true, 60)},
      {"32-bit reference", plain32},
      {"5-6-5 reference", plain16(kafx::detail::LightWords565Plain)},
      {"5-5-5 reference", plain16(kafx::detail::LightWords555Plain)},
  };
  std::printf("8 bulbs of radius 120 on 1920 x 1080, %lld lit pixels a frame; sixteen-word path: %s\n",
              static_cast<long long>(lit), kafx::detail::ActiveKernels().name);
  std::printf("%-22s %10s %10s %12s\n", "kernel", "ms/frame", "Mpx/s", "time/32-bit");
  double undimmed32 = 0, dimmed32 = 0, plain32Time = 0;
  for (const Row& r : rows) {
    const double seconds = Best(repetitions, r.frame);
    const std::string name = r.name;
    if (name == "32-bit LightRows32") undimmed32 = seconds;
    if (name == "32-bit dimmed 60") dimmed32 = seconds;
    if (name == "32-bit reference") plain32Time = seconds;
    const double base = name.find("reference") != std::string::npos ? plain32Time
                        : name.find("dimmed") != std::string::npos  ? dimmed32
                                                                    : undimmed32;
    std::printf("%-22s %10.4f %10.0f %12.2f\n", r.name, seconds * 1e3, double(lit) / seconds / 1e6,
                seconds / base);
  }
  return 0;
}
