#pragma once

// The pixel kernels that have faster forms on some processors, as one table
// of function pointers, chosen once for the process. The table is filled at
// the first question from SimdAllowed (so KAFX_DISABLE switches a level off
// and the plain forms run, and are tested, on any machine); callers go
// through ActiveKernels() and never ask the processor themselves. Another
// instruction set (WebAssembly SIMD, say) is another filling of the same
// table, tested against PlainKernels() as the AVX2 one is.
//
// The entries are the kernels' block forms; their callers use the entry
// points beside each kernel (TurnBlock, LightRows32, LightRows565,
// LightRows555, BlendRun), which go through this table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kafx/platform/detail/cpu_features.h"

namespace kafx::detail {

struct BilinearRun;
struct CrowdRun;

struct Kernels {
  // What the tests and the measurements print: "plain", "avx2", "avx512",
  // "simd128".
  const char* name;
  // The SimdLevel bits the kernels of this table use. Code whose vector form
  // is written into its own loops (the rotation rows, the smooth rows' sums)
  // asks this instead of the processor, so the choice stays made here.
  unsigned simd;

  // A quarter turn of 32-bit pixels whose target rows read along a source
  // row (down = +4 or -4 bytes); the rest as TurnBlock (turn_block.h) says.
  void (*turn_words)(const std::uint8_t* from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t* to,
                     std::ptrdiff_t pitch, int width, int height, std::uint32_t mask);

  // The lighting formula over blocks of 32-bit and 16-bit words
  // (light_words.h, light_words16.h), any dimmer level.
  void (*light_rows32)(std::uint32_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                       int width, int height, bool dimmed, int level);
  void (*light_rows565)(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level);
  void (*light_rows555)(std::uint16_t* words, std::ptrdiff_t wordPitch, const int* cells, std::ptrdiff_t cellPitch,
                        int width, int height, bool dimmed, int level);

  // Rows of 32-bit pixels from a table of source offsets (offset_rows.h).
  void (*offset_rows32)(const std::uint8_t* from, const std::uint32_t* offsets, std::uint8_t* target,
                        std::ptrdiff_t pitch, int width, int height);

  // The smooth route's interior blend of a run of 32-bit pixels
  // (bilinear_rows.h).
  void (*blend_run32)(const BilinearRun& run);

  // The surface operations' rows (surface_rows.h): straight alpha over
  // 32-bit pixels, a colour key, 32-bit to 5-6-5, a 32-bit fill, and the
  // down pass of a 32-bit bilinear stretch.
  void (*surface_blend32)(const std::uint8_t* src, std::uint8_t* dst, int n, unsigned alpha);
  void (*surface_key32)(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint32_t key, std::uint32_t mask);
  void (*surface_pack565)(const std::uint8_t* src, std::uint8_t* dst, int n);
  void (*surface_fill32)(std::uint8_t* dst, int n, std::uint32_t value);
  void (*surface_down32)(const std::int16_t* h0, const std::int16_t* h1, unsigned ay, int n, std::uint8_t* out);

  // A moving crowd member's run of 32-bit pixels from its kept table
  // (crowd_rows.h): returns the count of cells left to the composition.
  int (*crowd_run32)(const CrowdRun& run, int& stepped);
};

// The table for this process: the fastest whose level SimdAllowed allows.
const Kernels& ActiveKernels();

// The portable forms, the reference every other table is tested against.
const Kernels& PlainKernels();

// Every table this process may run (the processor and KAFX_DISABLE allow its
// levels), ActiveKernels() first, PlainKernels() last: what the tests check.
std::vector<const Kernels*> AllowedKernels();

}  // namespace kafx::detail
