// The playground's default scene at 640 x 480, painted frame after frame
// on one thread, 40 ms of its clock apart: play-bench <frames> prints
// "<frames> frames in <ns> ns, hash <hex>" (the painting only, after the
// warm-up frames of StartBenchScene; the hash is FrameHash of the last one).
// Built for WebAssembly and run under node by the benchmark program, whose
// native side paints the same frames through PaintBenchFrames.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "play_scene.h"

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
  if (frames < 1) {
    std::fprintf(stderr, "usage: play-bench <frames>\n");
    return 2;
  }
  PlayScene scene;
  std::uint32_t now = 0;
  if (!StartBenchScene(scene, now)) return 1;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = PaintBenchFrames(scene, now, frames);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%ld frames in %lld ns, hash %016llx\n", frames, static_cast<long long>(ns.count()),
              static_cast<unsigned long long>(FrameHash(scene)));
  return ok ? 0 : 1;
}
