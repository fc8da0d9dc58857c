// The tiled quarter-turn copy (eight by eight in registers for 32-bit pixels
// where the processor has AVX2) against the plain pixel-by-pixel copy, for
// every pixel size, both turning directions, the masks the formats keep and
// blocks that do and do not fill whole tiles.

#include "kafx/base/detail/turn_block.h"

#include <gtest/gtest.h>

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

}  // namespace
