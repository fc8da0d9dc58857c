#pragma once

// What the cases share: the area sizes, a source image whose every pixel
// names its own coordinates, surfaces, comparisons and the memcpy baseline.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "kafx/platform/surface.h"
#include "kafx/platform/types.h"

namespace kafx_bench {

struct AreaSize {
  int width;
  int height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
  std::int64_t Pixels() const { return std::int64_t(width) * height; }
};

// 256 x 256 (fits in cache), 1024 x 768 and 1920 x 1080.
const std::vector<AreaSize>& AreaSizes();

// The colour of source pixel (x, y) in every case: its coordinates,
// ((y << 12) | x) + 1, so an output tells which source pixel each
// implementation picked, and 0 (what the peers write where there is no
// source) never names a pixel. Coordinates stay below 4095.
constexpr std::uint32_t CodedPixel(int x, int y) { return ((std::uint32_t(y) << 12) | std::uint32_t(x)) + 1; }
// False for 0 (no source).
inline bool DecodePixel(std::uint32_t value, int& x, int& y) {
  if (value == 0) return false;
  value = (value - 1) & 0xFFFFFF;
  x = int(value & 0xFFF);
  y = int(value >> 12);
  return true;
}

// A zero-filled RGB_32 surface of its own memory; aborts when it cannot be
// allocated (the benchmark has no use without it).
std::unique_ptr<KaSurface> MakeSurface(int width, int height);
void FillCoded(KaSurface& surface);
void Clear(KaSurface& surface);

// A well-mixed 32-bit value of x (an integer finaliser): fixed
// pseudo-random picture content and sprite parameters, alike on every run.
constexpr std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  return x ^ (x >> 16);
}

inline std::uint32_t* Pixels32(const KaSurface& s, int y = 0) { return reinterpret_cast<std::uint32_t*>(s.Row(y)); }

// "" when the two w x h blocks agree bit for bit in the bits of mask,
// otherwise where they first differ.
std::string CompareExact(const std::uint32_t* a, std::ptrdiff_t pitchA, const std::uint32_t* b,
                         std::ptrdiff_t pitchB, int width, int height, std::uint32_t mask = 0xFFFFFFFF);

// How two coordinate-coded outputs of one size agree: pixels where both
// picked the same source pixel, where the picks are at most `radius` apart
// on each axis, and the rest (farther apart, or one has a source and the
// other none).
struct Agreement {
  std::int64_t same = 0;
  std::int64_t near = 0;
  std::int64_t other = 0;
  std::string Describe() const;
};
Agreement CompareCoded(const std::uint32_t* a, std::ptrdiff_t pitchA, const std::uint32_t* b, std::ptrdiff_t pitchB,
                       int width, int height, int radius);

// Case 9's scene: members of kListSide x kListSide scattered over
// kListWidth x kListHeight.
constexpr int kListWidth = 1280, kListHeight = 720;
constexpr int kListSide = 32;
// The top-left corners of n members, the same on every run and machine. The
// second member lies on the first, half a member down and right, so that
// every list overlaps, however few members the scatter gives.
std::vector<CPoint> ListScatter(int n);

// Registers "memcpy" for (kase, size): a copy of bytes bytes between two
// buffers, reported per pixels destination pixels.
void RegisterMemcpy(const std::string& kase, const std::string& size, std::size_t bytes, std::int64_t pixels);

// This process's peak resident size so far (VmHWM of /proc/self/status, in
// KiB), or -1.
long PeakResidentKiB();

// Runs a fresh copy of this program as `self flag=implementation file`,
// which does its one piece of work and prints how far its peak resident
// size rose meanwhile; that figure, or -1. (A forked child's own rusage
// would include the parent's pages, and is kept across exec.)
long ChildPeakKiB(const std::string& flag, const std::string& implementation, const std::string& file);

// The child's side: runs work once and prints how far the peak resident
// size rose meanwhile; 0, or 1 when work or the measure failed.
int PrintPeakRise(const std::function<bool()>& work);

}  // namespace kafx_bench
