#pragma once

// A run of a moving crowd member's pixels painted from its kept table: each
// cell's source pixel copied where the point the cell leaves the list's Map
// at lies in none of the member's later neighbours' rectangles, the other
// cells handed back for the composition to go on from them. Points are
// x | y << 16 relative to the member's buffer (kCrowdNone: no source, the
// point is then the cell itself); the rectangles are relative to the buffer
// as well and lie in it, so every point and every bound fits 16 bits.

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

constexpr std::uint32_t kCrowdNone = 0xFFFFFFFF;

struct CrowdRun {
  const std::uint8_t* source;    // the buffer's pixel (0, 0) on the source
  std::ptrdiff_t pitch;          // the source's, in bytes
  const std::uint32_t* points;   // the run's points (kCrowdNone: none)
  std::uint32_t own;             // the first cell's own point; the run goes on along x
  // The later neighbours' rectangles: left | top << 16, and
  // (width - 1) | (height - 1) << 16.
  const std::uint32_t* corners;
  const std::uint32_t* extents;
  int neighbours;                // at most kCrowdRunNeighbours
  int count;                    // cells, at most kCrowdRunMost
  std::uint8_t* target;         // the first cell's 32-bit pixel
  // out: the cells a rectangle holds the point of, in order, as
  // cell | first such rectangle << 16.
  std::uint32_t* held;
};

// The cells one call takes, so that its caller's held cells fit on the stack.
constexpr int kCrowdRunMost = 256;
constexpr int kCrowdRunNeighbours = 32;

// Paints the run's free cells, writes the held ones' indices to run.held and
// returns their count. Plain, and (x86-64 only) eight cells at a time in AVX2.
int CrowdRun32(const CrowdRun& run);
int CrowdRun32Avx2(const CrowdRun& run);

// Through the kernel table.
int PaintCrowdRun(const CrowdRun& run);

}  // namespace kafx::detail
