#pragma once

// Target rows of 32-bit pixels copied from a table of source offsets (the
// kernel table's entry offset_rows32, kernels.h): the transform painter's
// kept tables paint most effects' pixels this way. The plain form is the
// reference (the painter's own loop, PaintOffsets, on processors with no
// other form); the others give the same bytes.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

// The offset of a pixel without a source: it keeps the target's value.
inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;

// height rows of width pixels: pixel k of row j (at target + j * pitch, in
// bytes) takes the 4 bytes at from + offsets[j * width + k], or keeps its
// value where that offset is kNoOffset. Offset 0 must lie in the source.
void OffsetRows32Plain(const std::uint8_t* from, const std::uint32_t* offsets, std::uint8_t* target,
                       std::ptrdiff_t pitch, int width, int height);

}  // namespace kafx::detail
