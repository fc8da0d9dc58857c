#pragma once

// A run of a moving crowd member's pixels painted from the kept tables of
// the crowd, the list's composition followed from member to member. Each
// cell's point (x | y << 16 relative to the member's buffer; kCrowdNone: no
// source, the point is then the cell itself) is copied where none of the
// member's later neighbours' rectangles holds it; where the first one
// holding it does, that neighbour's kept point for it is taken, and so on
// through that neighbour's own later neighbours, until no rectangle holds
// the point reached: its source is copied. A cell whose step answers none,
// meets a neighbour with no kept points, or goes deeper than kCrowdDeepest
// steps is handed back for the composition to go on from it. Rectangles
// are relative to the buffer they lie in, so every point and bound fits 16
// bits.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

constexpr std::uint32_t kCrowdNone = 0xFFFFFFFF;
constexpr int kCrowdDeepest = 8;

// The step from a crowd member to one of its later neighbours.
struct CrowdStep {
  // Where the neighbour meets the member, relative to the member's buffer:
  // left | top << 16 and (width - 1) | (height - 1) << 16 (kCrowdNone and 0
  // where they do not meet).
  std::uint32_t corner, extent;
  // The neighbour's kept points, row by row, relative to its buffer (null:
  // the cells are handed back), and its buffer's width, under 2^31 cells
  // in all.
  const std::uint32_t* points;
  std::uint32_t width;
  std::int32_t dx, dy;     // its buffer's origin from the member's
  const CrowdStep* later;  // its own steps, in list order
  int laters;
};

struct CrowdRun {
  const std::uint8_t* source;    // the member's buffer's pixel (0, 0) on the source
  std::ptrdiff_t pitch;          // the source's, in bytes
  // Whether every offset between two of the source's pixels fits 31 bits
  // (the vector forms take their offsets in 32-bit lanes).
  bool narrow;
  const std::uint32_t* points;   // the run's points (kCrowdNone: none)
  std::uint32_t own;             // the first cell's own point; the run goes on along x
  const CrowdStep* steps;        // the later neighbours the run may meet, in list order
  int neighbours;                // at most kCrowdRunNeighbours
  int count;                     // cells, at most kCrowdRunMost
  std::uint8_t* target;          // the first cell's 32-bit pixel
  // out: the cells handed back, in order, as cell | the index of the first
  // step holding its point << 16.
  std::uint32_t* held;
};

// The cells one call takes, so that its caller's held cells fit on the stack.
constexpr int kCrowdRunMost = 256;
constexpr int kCrowdRunNeighbours = 32;

// Paints the run's cells but those handed back, writes the handed-back
// ones to run.held and returns their count; stepped: the count of cells
// painted through at least one step. Plain, and (x86-64 only) eight cells
// at a time in AVX2, with no branch on a single cell's data.
int CrowdRun32(const CrowdRun& run, int& stepped);
int CrowdRun32Avx2(const CrowdRun& run, int& stepped);

// Through the kernel table.
int PaintCrowdRun(const CrowdRun& run, int& stepped);

}  // namespace kafx::detail
