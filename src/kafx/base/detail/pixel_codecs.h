#pragma once

// Pixel codecs of the painters: how a pixel of one surface format is read,
// written and converted to and from a 0x00BBGGRR colour, inline, exactly as
// KaSurface::GetValue, SetValue, ToColor and FromColor do it.

#include <cstring>

#include "kafx/platform/surface.h"

namespace kafx {
namespace detail {

// A channel of `bits` bits widened to 8 by repeating its top bits.
inline DWORD WidenChannel(DWORD channel, int bits) {
  const DWORD wide = channel << (8 - bits);
  return wide | (wide >> bits);
}

// 32-bit words 0xAARRGGBB (also RGB_32_NO_MASKS). Store writes the colour
// bytes b, g, r only: the pixel's top byte (alpha, on an SDL ARGB8888
// buffer) stays as it was, so a lit pixel keeps its alpha.
struct Rgb32Codec {
  static constexpr int kBytes = 4;
  DWORD Load(const BYTE* p) const {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
  }
  void Store(BYTE* p, DWORD v) const {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
  }
  DWORD ToColor(DWORD v) const { return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16); }
  DWORD FromColor(DWORD c) const { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
};

// Three bytes blue, green, red.
struct Rgb24Codec {
  static constexpr int kBytes = 3;
  DWORD Load(const BYTE* p) const { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16; }
  void Store(BYTE* p, DWORD v) const {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
  }
  DWORD ToColor(DWORD v) const { return Rgb32Codec().ToColor(v); }
  DWORD FromColor(DWORD c) const { return Rgb32Codec().FromColor(c); }
};

// Little-endian 16-bit words.
struct Word16 {
  static constexpr int kBytes = 2;
  DWORD Load(const BYTE* p) const { return DWORD(p[0]) | DWORD(p[1]) << 8; }
  void Store(BYTE* p, DWORD v) const {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
  }
};

// 16-bit words rrrrrggg gggbbbbb.
struct Rgb565Codec : Word16 {
  DWORD ToColor(DWORD v) const {
    return WidenChannel((v >> 11) & 31, 5) | WidenChannel((v >> 5) & 63, 6) << 8 | WidenChannel(v & 31, 5) << 16;
  }
  DWORD FromColor(DWORD c) const {
    return (((c & 0xFF) >> 3) << 11) | ((((c >> 8) & 0xFF) >> 2) << 5) | (((c >> 16) & 0xFF) >> 3);
  }
};

// 16-bit words xrrrrrgg gggbbbbb (also RGB_16_NO_MASKS).
struct Rgb555Codec : Word16 {
  DWORD ToColor(DWORD v) const {
    return WidenChannel((v >> 10) & 31, 5) | WidenChannel((v >> 5) & 31, 5) << 8 | WidenChannel(v & 31, 5) << 16;
  }
  DWORD FromColor(DWORD c) const {
    return (((c & 0xFF) >> 3) << 10) | ((((c >> 8) & 0xFF) >> 3) << 5) | (((c >> 16) & 0xFF) >> 3);
  }
};

// One byte per pixel, converted through the surface itself (a palette: the
// nearest entry).
struct PaletteCodec {
  static constexpr int kBytes = 1;
  const KaSurface* surface;
  DWORD Load(const BYTE* p) const { return p[0]; }
  void Store(BYTE* p, DWORD v) const { p[0] = BYTE(v); }
  DWORD ToColor(DWORD v) const { return surface->ToColor(v); }
  DWORD FromColor(DWORD c) const { return surface->FromColor(c); }
};

}  // namespace detail
}  // namespace kafx
