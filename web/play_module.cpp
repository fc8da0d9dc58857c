// The playground's WebAssembly module: the scene of play_scene.h behind a
// few C functions the page calls (play.js). Pointers are offsets into the
// module's memory, where the page reads the frame and writes pictures.

#include <cstdint>
#include <cstdlib>

#include <emscripten/emscripten.h>

#include "play_scene.h"

namespace {

PlayScene* g_scene = nullptr;
PlaySettings g_settings;
std::uint8_t* g_upload = nullptr;  // where the page writes a picture

PlayScene& Scene() {
  if (!g_scene) g_scene = new PlayScene;
  return *g_scene;
}

}  // namespace

extern "C" {

// The landscape as the picture; 1 on success.
EMSCRIPTEN_KEEPALIVE int play_use_landscape(std::uint32_t now) {
  if (!Scene().UseLandscape()) return 0;
  Scene().Configure(g_settings, now);
  return 1;
}

// Room for a picture of width x height r, g, b, a pixels, for the page to
// fill before play_use_upload; null when it is too large or memory runs out.
EMSCRIPTEN_KEEPALIVE std::uint8_t* play_upload(int width, int height) {
  std::free(g_upload);
  g_upload = nullptr;
  if (width < 1 || height < 1 || width > kPlayMaxWidth || height > kPlayMaxHeight) return nullptr;
  g_upload = static_cast<std::uint8_t*>(std::malloc(std::size_t(width) * std::size_t(height) * 4));
  return g_upload;
}

// The uploaded picture as the picture; 1 on success.
EMSCRIPTEN_KEEPALIVE int play_use_upload(int width, int height, std::uint32_t now) {
  const bool ok = g_upload && Scene().UsePicture(g_upload, width, height);
  std::free(g_upload);
  g_upload = nullptr;
  if (ok) Scene().Configure(g_settings, now);
  return ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int play_max_width() { return kPlayMaxWidth; }
EMSCRIPTEN_KEEPALIVE int play_max_height() { return kPlayMaxHeight; }

// The effect and its controls, applied at now.
EMSCRIPTEN_KEEPALIVE void play_configure(int effect, int smooth, int size, int amount, int speed,
                                         std::uint32_t now) {
  g_settings.effect = effect >= 0 && effect < int(PlayEffect::kCount) ? PlayEffect(effect) : PlayEffect::kScene;
  g_settings.smooth = smooth != 0;
  g_settings.size = size;
  g_settings.amount = amount;
  g_settings.speed = speed;
  Scene().Configure(g_settings, now);
}

EMSCRIPTEN_KEEPALIVE void play_move_to(int x, int y) { Scene().MoveTo(x, y); }
EMSCRIPTEN_KEEPALIVE int play_x() { return Scene().X(); }
EMSCRIPTEN_KEEPALIVE int play_y() { return Scene().Y(); }
EMSCRIPTEN_KEEPALIVE int play_width() { return Scene().Width(); }
EMSCRIPTEN_KEEPALIVE int play_height() { return Scene().Height(); }

// Paints the frame at now; its pixels, or null when nothing was painted.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* play_paint(std::uint32_t now) {
  return Scene().Paint(now) ? Scene().Frame() : nullptr;
}

// The replay of the default scene (settings as the arguments) up to now, on
// a scene of its own: what the native build paints for the same call.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* play_replay(int effect, int smooth, int size, int amount, int speed,
                                                     std::uint32_t now) {
  static PlayScene* replay = nullptr;
  if (!replay) replay = new PlayScene;
  PlaySettings s;
  s.effect = effect >= 0 && effect < int(PlayEffect::kCount) ? PlayEffect(effect) : PlayEffect::kScene;
  s.smooth = smooth != 0;
  s.size = size;
  s.amount = amount;
  s.speed = speed;
  return PaintReplay(*replay, s, now) ? replay->Frame() : nullptr;
}

}  // extern "C"
