// The playground's default scene at 640 x 480, painted frame after frame
// on one thread: play-bench <frames> prints "<frames> frames in <ns> ns"
// (the painting only, after a few frames that make the tables). Built for
// WebAssembly and run under node by the benchmark program.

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
  if (!scene.UseLandscape()) return 1;
  scene.Configure(PlaySettings(), 0);
  std::uint32_t now = 0;
  for (int k = 0; k < 8; ++k, now += 40) scene.Paint(now);
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (long k = 0; k < frames; ++k, now += 40) ok = scene.Paint(now) && ok;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%ld frames in %lld ns\n", frames, static_cast<long long>(ns.count()));
  return ok ? 0 : 1;
}
