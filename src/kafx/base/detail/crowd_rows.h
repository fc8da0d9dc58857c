#pragma once

// A run of a moving crowd member's pixels painted from its kept table, the
// list's composition taken on through the later neighbour holding a cell's
// point. Each cell's point (x | y << 16 relative to the member's buffer;
// kCrowdNone: no source, the point is then the cell itself) is copied where
// none of the member's later neighbours' rectangles holds it; where the
// first rectangle holding it does, that neighbour's kept point for it is
// copied instead, unless it is none or lies where that neighbour's own
// later neighbours are: those cells are handed back for the composition to
// go on from them. The rectangles are relative to the buffer and lie in
// it, so every point and every bound fits 16 bits.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

constexpr std::uint32_t kCrowdNone = 0xFFFFFFFF;

// The step through a later neighbour for the cells its rectangle holds.
struct CrowdStep {
  // Its buffer's kept points, row by row, relative to its buffer (null:
  // the cells are handed back); its buffer's width, under 2^31 cells in all.
  const std::uint32_t* points;
  std::uint32_t width;
  std::int32_t dx, dy;  // its buffer's origin from the member's
  // What its own later neighbours span of it, relative to its buffer, as
  // the rectangles below (kCrowdNone and 0: nothing).
  std::uint32_t spanCorner, spanExtent;
};

struct CrowdRun {
  const std::uint8_t* source;    // the member's buffer's pixel (0, 0) on the source
  std::ptrdiff_t pitch;          // the source's, in bytes
  // Whether every offset between two of the source's pixels fits 31 bits
  // (the vector forms take their offsets in 32-bit lanes).
  bool narrow;
  const std::uint32_t* points;   // the run's points (kCrowdNone: none)
  std::uint32_t own;             // the first cell's own point; the run goes on along x
  // The later neighbours' rectangles: left | top << 16, and
  // (width - 1) | (height - 1) << 16; and each one's step.
  const std::uint32_t* corners;
  const std::uint32_t* extents;
  const CrowdStep* steps;
  int neighbours;                // at most kCrowdRunNeighbours
  int count;                     // cells, at most kCrowdRunMost
  std::uint8_t* target;          // the first cell's 32-bit pixel
  // out: the cells handed back, in order, as cell | first rectangle
  // holding its point << 16.
  std::uint32_t* held;
};

// The cells one call takes, so that its caller's held cells fit on the stack.
constexpr int kCrowdRunMost = 256;
constexpr int kCrowdRunNeighbours = 32;

// Paints the run's cells but those handed back, writes the handed-back
// ones to run.held and returns their count; stepped: the count of cells
// painted through a neighbour's step. Plain, and (x86-64 only) eight cells
// at a time in AVX2, with no branch on a cell's data.
int CrowdRun32(const CrowdRun& run, int& stepped);
int CrowdRun32Avx2(const CrowdRun& run, int& stepped);

// Through the kernel table.
int PaintCrowdRun(const CrowdRun& run, int& stepped);

}  // namespace kafx::detail
