// Case 18: the playground's default scene (web/play_scene.h: a bubble, the
// windmill's sails turning, water and two lights over the 640 x 480
// landscape) painted for kFrames frames on one thread, by the WebAssembly
// build under node (web/play_bench.cpp, built by scripts/web) and natively,
// here. Both time the same frames of a scene whose tables are made, and
// the last frame's hash must agree, or the case is skipped with the reason.
// Node's start and the module's compilation (at the engine's optimising
// tier) are outside the time the runner prints.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cases.h"
#include "harness.h"
#include "play_scene.h"

namespace kafx_bench {
namespace {

constexpr long kFrames = 200;
constexpr std::int64_t kPixels = 640 * 480;

// The native frames' time in seconds, and the last frame's hash.
double PaintNative(std::uint64_t& hash) {
  PlayScene scene;
  std::uint32_t now = 0;
  if (!StartBenchScene(scene, now)) return -1;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = PaintBenchFrames(scene, now, kFrames);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  hash = FrameHash(scene);
  return ok ? spent.count() : -1;
}

// The runner under node: its time in seconds and hash, or an error.
std::string PaintWasm(double& seconds, std::uint64_t& hash) {
  const std::string runner = KAFX_BENCH_WEB_RUNNER;
  if (std::FILE* f = std::fopen(runner.c_str(), "r")) {
    std::fclose(f);
  } else {
    return runner + " is missing: scripts/web builds it";
  }
  // Emscripten's loader reads its .wasm file itself only without node's fetch.
  // The module is compiled by the engine's optimising tier before it runs
  // (--no-liftoff), so the frames timed run the code a page runs once the
  // engine has tiered its hot functions up, as the native frames run
  // optimised code; otherwise some of them ran on the baseline compiler's.
  const std::string command = std::string(KAFX_BENCH_NODE) + " --no-experimental-fetch --no-liftoff " + runner + " " +
                              std::to_string(kFrames) + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run node";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  long frames = 0;
  long long ns = 0;
  unsigned long long h = 0;
  if (!read || status != 0 || std::sscanf(line, "%ld frames in %lld ns, hash %llx", &frames, &ns, &h) != 3 ||
      frames != kFrames) {
    return "the runner under node failed: " + std::string(read ? line : "no output");
  }
  seconds = double(ns) * 1e-9;
  hash = h;
  return "";
}

}  // namespace

void RegisterWebCases() {
  Register("18-web-scene", "640x480", "kafx native", [](benchmark::State& state) {
    for (auto _ : state) {
      std::uint64_t hash = 0;
      const double seconds = PaintNative(hash);
      if (seconds < 0) {
        state.SkipWithError("the native scene could not be painted");
        return;
      }
      state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kPixels);
  })->UseManualTime();

  Register("18-web-scene", "640x480", "kafx wasm", [](benchmark::State& state) {
    std::uint64_t native = 0;
    if (PaintNative(native) < 0) {
      state.SkipWithError("the native scene could not be painted");
      return;
    }
    for (auto _ : state) {
      double seconds = 0;
      std::uint64_t hash = 0;
      const std::string error = PaintWasm(seconds, hash);
      if (!error.empty() || hash != native) {
        state.SkipWithError((error.empty() ? "the WebAssembly frame differs from the native one" : error).c_str());
        return;
      }
      state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kPixels);
  })->UseManualTime();
}

}  // namespace kafx_bench
