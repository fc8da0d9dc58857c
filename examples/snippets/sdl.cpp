// kafx drawing straight into SDL2's pixels: a streaming texture and a surface.
#include <SDL.h>

#include "kafx/kafx.h"
#include "kafx_sdl.h"  // examples/common: the formats side by side

int main(int, char**) {
  // SDL_VIDEODRIVER=dummy runs this without a display.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("kafx", 0, 0, 320, 240, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, 320, 240)
                                  : nullptr;
  if (!texture) return 1;

  // The picture the effects read, and a lens over it.
  KaSurface picture;
  picture.Allocate(320, 240, KaSurface::RGB_32);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) picture.SetValue(x, y, 0xFF000000 | DWORD(x * 255 / 319) << 16 | DWORD(y));
  }
  KaBubble lens(CRect(100, 60, 220, 180), 0.5f);
  KaTransformPainter painter;

  // 1. A streaming texture: lock, wrap its pixels, draw, unlock, show.
  bool drawn = false;
  for (int frame = 0; frame < 3; ++frame) {
    KaSurface screen;
    if (!KaLockSdlTexture(texture, screen)) return 1;
    drawn = KaBlit(picture, CRect(0, 0, 320, 240), screen, 0, 0) &&  // the frame restored
            painter.Paint(lens, picture, screen);                    // the lens on it
    SDL_UnlockTexture(texture);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    lens.MoveBy(10, 0, false);
  }

  // 2. An SDL surface (5-6-5 here): kafx converts as it copies.
  SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, 160, 120, 16, KaSdlFormatOf(KaSurface::RGB_565));
  if (!small || SDL_LockSurface(small) != 0) return 1;
  KaSurface pixels;
  const bool wrapped = KaWrapSdlSurface(small, pixels) &&
                       KaStretchBlit(picture, CRect(0, 0, 320, 240), pixels, CRect(0, 0, 160, 120), KA_BILINEAR);
  // What kafx wrote is what SDL sees: one pixel read both ways.
  const Uint16 sdlSees = static_cast<const Uint16*>(small->pixels)[60 * small->pitch / 2 + 80];
  const bool shared = sdlSees != 0 && sdlSees == pixels.GetValue(80, 60);
  SDL_UnlockSurface(small);

  SDL_FreeSurface(small);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return drawn && wrapped && shared ? 0 : 1;
}
