// The tiled quarter-turn copy (eight by eight in registers for 32-bit pixels
// where the processor has AVX2) against the plain pixel-by-pixel copy, for
// every pixel size, both turning directions, the masks the formats keep and
// blocks that do and do not fill whole tiles.

#include "kafx/base/detail/turn_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using kafx::detail::TurnBlock;
using kafx::detail::TurnBlockPlain;

TEST(TurnBlock, SameAsPixelByPixel) {
  const int sizes[][2] = {{1, 1}, {8, 8}, {16, 16}, {7, 9}, {9, 7}, {17, 33}, {40, 8}, {8, 41}, {64, 48}, {37, 19}};
  for (int bytes = 1; bytes <= 4; ++bytes) {
    for (const auto &size : sizes) {
      const int width = size[0], height = size[1];
      // Target pixel (x, y) reads source row x and column y, each walked
      // forwards or backwards, on a source with a padded pitch.
      const std::ptrdiff_t sourcePitch = std::ptrdiff_t(height + 5) * bytes;
      std::vector<std::uint8_t> source(std::size_t(sourcePitch) * std::size_t(width + 2));
      for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 2654435761u >> 13);
      for (int rowSign : {1, -1}) {
        for (int columnSign : {1, -1}) {
          for (std::uint32_t mask : {~0u, 0x00FFFFFFu, 0x7FFFu}) {
            const std::ptrdiff_t across = rowSign * sourcePitch, down = columnSign * bytes;
            const std::uint8_t *from = source.data() +
                                       (rowSign > 0 ? sourcePitch : std::ptrdiff_t(width) * sourcePitch) +
                                       (columnSign > 0 ? 2 * bytes : std::ptrdiff_t(height + 1) * bytes);
            const std::ptrdiff_t pitch = std::ptrdiff_t(width + 3) * bytes;
            std::vector<std::uint8_t> fast(std::size_t(pitch) * std::size_t(height + 1), 0xA5), plain = fast;
            TurnBlock(bytes, from, across, down, fast.data() + pitch, pitch, width, height, mask);
            TurnBlockPlain(bytes, from, across, down, plain.data() + pitch, pitch, width, height, mask);
            ASSERT_EQ(fast, plain) << bytes << " bytes, " << width << " x " << height << ", signs " << rowSign << ","
                                   << columnSign << ", mask " << mask;
          }
        }
      }
    }
  }
}

// 32-bit blocks on the pitches that choose other tiles: multiples of 4096
// bytes (whose lines share a cache set), of 1024 and 2048 (4 and 2 sets) and
// others, blocks large enough for large tiles (from 256 KB on pitches of
// few sets, 16 x 16 words at a time with AVX-512: blocks just under and
// over, and up to the streamed ones) or to be streamed (from 10 MB: blocks
// just under and just over), targets starting on and off a 64-byte line
// (streamed tiles, and eight-by-eight ones on pitches of whole lines, then
// start a few columns in), partial tiles at every edge (streamed ones 16
// words wide, and ones of fewer rows), both directions.
TEST(TurnBlock, SameAsPixelByPixelOnEveryPitchAndSize) {
  struct Case {
    int width, height;
    std::ptrdiff_t sourcePitch, pitch;  // in words
  };
  const Case cases[] = {
      {64, 64, 1024, 1024},    {100, 37, 1024, 2048},  {37, 100, 2048, 1024}, {129, 130, 1000, 1024},
      {130, 129, 1024, 1000},  {256, 256, 1024, 512},  {257, 255, 2048, 1024}, {768, 768, 1024, 1024},
      {770, 700, 2048, 1024},  {700, 770, 1024, 3072},  {300, 261, 1792, 1792}, {261, 300, 1792, 512},
      {2049, 2050, 2051, 2056}, {2100, 2000, 2104, 2112}, {1600, 1638, 1645, 1608}, {1600, 1639, 1645, 1608},
      {255, 256, 1024, 1024},  {1600, 1638, 1024, 2048}, {1031, 1029, 2048, 2048},
      {300, 200, 1000, 1040},   {9, 40, 1000, 1040},
  };
  for (const Case &c : cases) {
    const std::size_t sourceWords = std::size_t(c.sourcePitch) * std::size_t(c.width + 2);
    std::vector<std::uint32_t> source(sourceWords);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint32_t(i * 2654435761u);
    for (int offset : {0, 3, 8}) {
      for (int rowSign : {1, -1}) {
        const int columnSign = -rowSign;  // one direction each way, as the primitives and the painter turn
        const std::ptrdiff_t across = rowSign * c.sourcePitch * 4, down = columnSign * 4;
        const std::uint8_t *from = reinterpret_cast<const std::uint8_t *>(source.data()) +
                                   (rowSign > 0 ? 0 : std::ptrdiff_t(c.width - 1) * c.sourcePitch * 4) +
                                   (columnSign > 0 ? 0 : std::ptrdiff_t(c.height - 1) * 4);
        // Targets on 64-byte aligned storage, the block starting offset
        // words in; the words around it must stay as they were.
        const std::size_t words = std::size_t(c.pitch) * std::size_t(c.height + 1);
        std::vector<std::uint32_t> fast(words + 16, 0xA5A5A5A5u), plain = fast;
        const auto aligned = [](std::vector<std::uint32_t> &v) {
          return v.data() + (64 - reinterpret_cast<std::uintptr_t>(v.data()) % 64) % 64 / 4;
        };
        std::uint32_t *fastTarget = aligned(fast), *plainTarget = aligned(plain);
        TurnBlock(4, from, across, down, reinterpret_cast<std::uint8_t *>(fastTarget + offset), c.pitch * 4, c.width,
                  c.height, 0x00FFFFFFu);
        TurnBlockPlain(4, from, across, down, reinterpret_cast<std::uint8_t *>(plainTarget + offset), c.pitch * 4,
                       c.width, c.height, 0x00FFFFFFu);
        ASSERT_TRUE(std::equal(fastTarget, fastTarget + words, plainTarget))
            << c.width << " x " << c.height << ", pitches " << c.sourcePitch << ", " << c.pitch << " words, offset "
            << offset << ", sign " << rowSign;
      }
    }
  }
}

}  // namespace
