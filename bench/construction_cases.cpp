// Case 6: what it costs to build the precomputed effects, per pixel of their
// area, from 256 x 256 to 2048 x 2048. The cost per pixel should stay flat;
// the z-rotation's ReCalculate, which an animation runs every frame, is also
// given as a share of a 16 ms frame at 512 x 512. Times include freeing the
// effect (an effect is made and dropped in each iteration).

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/z_rotation.h"

namespace kafx_bench {
namespace {

const int kSides[] = {256, 512, 1024, 2048};

struct Construction {
  const char* kase;
  std::function<void(int side)> build;  // makes and drops one effect
};

std::string SideName(int side) { return std::to_string(side) + "x" + std::to_string(side); }

}  // namespace

void RegisterConstructionCases() {
  static const Construction constructions[] = {
      {"6-bubble", [](int side) { KaBubble e(CRect(0, 0, side, side), 0.5f); benchmark::DoNotOptimize(&e); }},
      {"6-bend-x", [](int side) {
         KaRightAngleBendX e(CRect(0, 0, side, side), KaRightAngleBend::TOP_LEFT);
         benchmark::DoNotOptimize(&e);
       }},
      {"6-bend-y", [](int side) {
         KaRightAngleBendY e(CRect(0, 0, side, side), KaRightAngleBend::BOTTOM_RIGHT);
         benchmark::DoNotOptimize(&e);
       }},
      {"6-droplet", [](int side) { KaDroplet e(CRect(0, 0, side, side)); benchmark::DoNotOptimize(&e); }},
      {"6-light-bulb", [](int side) {
         KaLightBulb e(CPoint(side / 2, side / 2), side / 2, 100, 0x00FFFFFF);
         benchmark::DoNotOptimize(&e);
       }},
  };
  for (const Construction& c : constructions) {
    for (int side : kSides) {
      Register(c.kase, SideName(side), "kafx", [&c, side](benchmark::State& state) {
        for (auto _ : state) c.build(side);
        state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
      });
    }
  }
  for (int side : kSides) {
    Register("6-zrotation-recalc", SideName(side), "kafx", [side](benchmark::State& state) {
      KaZRotation rotation(CRect(0, 0, side, side), 0);
      int angle = 0;
      for (auto _ : state) {
        angle = (angle + 7) % 360;
        rotation.ReCalculate(angle);
      }
      state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
    });
    // The same bytes filled by memset: how fast this machine writes a
    // buffer of that size at all (ReCalculate's cost is writing its cells).
    Register("6-zrotation-recalc", SideName(side), "memset", [side](benchmark::State& state) {
      const std::size_t bytes = std::size_t(side) * side * sizeof(CPoint);
      std::vector<unsigned char> cells(bytes, 0);
      int value = 0;
      for (auto _ : state) {
        std::memset(cells.data(), ++value & 0xFF, bytes);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
    });
  }
  Note("case 6: the droplet's figure is per pixel of its area for all 13 frames together");
  Note("case 6: memset fills as many bytes as ReCalculate writes (8 a pixel), for scale");
}

namespace {

// One line of how the cost per pixel grows from 256 x 256 to 2048 x 2048.
void Growth(const char* label, const char* kase, const char* implementation) {
  const double small = Result(kase, SideName(256), implementation);
  const double large = Result(kase, SideName(2048), implementation);
  if (small <= 0 || large <= 0) return;
  // Mpixel/s is the inverse of the cost per pixel.
  char line[160];
  std::snprintf(line, sizeof line, "  %-20s %8.2f ns/pixel at 256x256, %8.2f at 2048x2048: %+.0f%%", label,
                1e3 / small, 1e3 / large, 100.0 * (small / large - 1.0));
  Extra(line);
}

}  // namespace

void FinishConstructionCases() {
  const char* const kases[] = {"6-bubble", "6-bend-x", "6-bend-y", "6-droplet", "6-light-bulb", "6-zrotation-recalc"};
  // No heading when case 6 was filtered out.
  bool measured = false;
  for (const char* kase : kases) {
    measured = measured || Result(kase, SideName(256), "kafx") > 0 || Result(kase, SideName(2048), "kafx") > 0;
  }
  if (!measured) return;
  Extra("Construction cost per pixel, 2048x2048 against 256x256 (target: within 30%):");
  for (const char* kase : kases) Growth(kase, kase, "kafx");
  Growth("memset, same bytes", "6-zrotation-recalc", "memset");
  const double recalc = Result("6-zrotation-recalc", SideName(512), "kafx");
  if (recalc > 0) {
    const double ms = 512.0 * 512.0 / (recalc * 1e6) * 1e3;
    char line[160];
    std::snprintf(line, sizeof line, "  KaZRotation::ReCalculate at 512x512: %.3f ms, %.1f%% of a 16 ms frame", ms,
                  100.0 * ms / 16.0);
    Extra(line);
  }
}

}  // namespace kafx_bench
