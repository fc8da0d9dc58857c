#pragma once

// kafx's pixel formats beside SDL2's, and kafx surfaces over SDL's pixels
// without a copy. Header only; kafx itself never includes SDL, so copy this
// file into a project that uses both (docs/sdl.md shows it at work).
//
// The correspondence (little-endian hosts, the ones kafx runs on):
//   RGB_32, RGB_32_NO_MASKS  SDL_PIXELFORMAT_ARGB8888, or XRGB8888 where the
//                            top byte means nothing (a window's pixels)
//   RGB_565                  SDL_PIXELFORMAT_RGB565
//   RGB_555, RGB_16_NO_MASKS SDL_PIXELFORMAT_XRGB1555 (also named RGB555)
//   RGB_24                   SDL_PIXELFORMAT_BGR24 (bytes blue, green, red)
//   PALETTE_8                SDL_PIXELFORMAT_INDEX8 (the palette is the
//                            surface's own: KaWrapSdlSurface copies it)

#include <SDL.h>

#include "kafx/platform/surface.h"

// The kafx format of an SDL pixel format; false when kafx has none.
inline bool KaFormatOfSdl(Uint32 sdlFormat, KaSurface::FORMAT& format) {
  switch (sdlFormat) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_XRGB8888:
      format = KaSurface::RGB_32;
      return true;
    case SDL_PIXELFORMAT_RGB565:
      format = KaSurface::RGB_565;
      return true;
    case SDL_PIXELFORMAT_XRGB1555:
      format = KaSurface::RGB_555;
      return true;
    case SDL_PIXELFORMAT_BGR24:
      format = KaSurface::RGB_24;
      return true;
    case SDL_PIXELFORMAT_INDEX8:
      format = KaSurface::PALETTE_8;
      return true;
    default:
      return false;
  }
}

// The SDL pixel format of a kafx format; 32-bit formats as ARGB8888, or
// XRGB8888 when alpha is false.
inline Uint32 KaSdlFormatOf(KaSurface::FORMAT format, bool alpha = true) {
  switch (format) {
    case KaSurface::RGB_565:
      return SDL_PIXELFORMAT_RGB565;
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS:
      return SDL_PIXELFORMAT_XRGB1555;
    case KaSurface::RGB_24:
      return SDL_PIXELFORMAT_BGR24;
    case KaSurface::PALETTE_8:
      return SDL_PIXELFORMAT_INDEX8;
    default:
      return alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888;
  }
}

// surface over the pixels of an SDL surface, no copy: lock it first where
// SDL_MUSTLOCK says so, and keep it (and locked) while kafx draws. An
// INDEX8 surface's palette is copied in. False, surface unchanged, for a
// format kafx has none of.
inline bool KaWrapSdlSurface(SDL_Surface* sdl, KaSurface& surface) {
  KaSurface::FORMAT format;
  if (!sdl || !sdl->pixels || !KaFormatOfSdl(sdl->format->format, format)) return false;
  if (!surface.Wrap(sdl->pixels, sdl->w, sdl->h, sdl->pitch, format)) return false;
  if (format == KaSurface::PALETTE_8 && sdl->format->palette) {
    DWORD colors[256];
    const int count = sdl->format->palette->ncolors < 256 ? sdl->format->palette->ncolors : 256;
    for (int i = 0; i < count; ++i) {
      const SDL_Color c = sdl->format->palette->colors[i];
      colors[i] = KaColorFromRGB(c.r, c.g, c.b);
    }
    surface.SetPalette(colors, count);
  }
  return true;
}

// surface over a streaming texture's pixels between SDL_LockTexture and
// SDL_UnlockTexture, no copy: false (and the texture left unlocked) when it
// cannot be locked or kafx has no format for it. Unlock with
// SDL_UnlockTexture once kafx has drawn; the pixels are then SDL's again.
inline bool KaLockSdlTexture(SDL_Texture* texture, KaSurface& surface) {
  Uint32 sdlFormat;
  int width, height;
  KaSurface::FORMAT format;
  if (SDL_QueryTexture(texture, &sdlFormat, nullptr, &width, &height) != 0 || !KaFormatOfSdl(sdlFormat, format)) {
    return false;
  }
  void* pixels;
  int pitch;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
  if (!surface.Wrap(pixels, width, height, pitch, format)) {
    SDL_UnlockTexture(texture);
    return false;
  }
  return true;
}
