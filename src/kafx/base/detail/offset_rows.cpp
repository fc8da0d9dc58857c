#include "kafx/base/detail/offset_rows.h"

#include <cstring>

namespace kafx::detail {

void OffsetRows32Plain(const std::uint8_t* from, const std::uint32_t* offsets, std::uint8_t* target,
                       std::ptrdiff_t pitch, int width, int height) {
  for (int j = 0; j < height; ++j, offsets += width, target += pitch) {
    std::uint8_t* to = target;
    // A pixel without a source is written back as it was (offset 0 is
    // always a pixel of the source): a select rather than a branch.
    for (int k = 0; k < width; ++k, to += 4) {
      const std::uint32_t o = offsets[k];
      std::uint32_t value, kept;
      std::memcpy(&value, from + (o != kNoOffset ? o : 0), 4);
      std::memcpy(&kept, to, 4);
      const std::uint32_t v = o != kNoOffset ? value : kept;
      std::memcpy(to, &v, 4);
    }
  }
}

}  // namespace kafx::detail
