// The playground's replay, painted natively: the frame the page's module
// paints for the same call, byte for byte (the page's test compares them).
//   kafx-play-frame <effect> <smooth> <size> <amount> <speed> <ms> <out>
// writes the 640 x 480 frame to out as r, g, b, a bytes, rows top-down.

#include <cstdio>
#include <cstdlib>

#include "play_scene.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: kafx-play-frame <effect> <smooth> <size> <amount> <speed> <ms> <out>\n");
    return 2;
  }
  PlaySettings s;
  const int effect = std::atoi(argv[1]);
  s.effect = effect >= 0 && effect < int(PlayEffect::kCount) ? PlayEffect(effect) : PlayEffect::kScene;
  s.smooth = std::atoi(argv[2]) != 0;
  s.size = std::atoi(argv[3]);
  s.amount = std::atoi(argv[4]);
  s.speed = std::atoi(argv[5]);
  PlayScene scene;
  if (!PaintReplay(scene, s, std::uint32_t(std::strtoul(argv[6], nullptr, 10)))) {
    std::fprintf(stderr, "kafx-play-frame: the replay failed\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[7], "wb");
  const std::size_t bytes = std::size_t(scene.Width()) * std::size_t(scene.Height()) * 4;
  const bool ok = out && std::fwrite(scene.Frame(), 1, bytes, out) == bytes;
  if (out && std::fclose(out) != 0) return 1;
  if (!ok) std::fprintf(stderr, "kafx-play-frame: cannot write %s\n", argv[7]);
  return ok ? 0 : 1;
}
