#pragma once

// How a transform paint puts a source pixel on the target
// (KaTransformPainter::COMPOSITE), pixel by pixel: the rule every route of
// the nearest and smooth paints follows, and the reference their row forms
// are held against.
//   copy   the source pixel's bytes replace the target's;
//   key    as copy, except a source pixel whose colour bits equal the key's
//          (KaBlitKeyed's comparison) leaves the target as it is;
//   over   KaBlendBlit's straight-alpha rule: with sa the source's alpha
//          (the alpha byte of a 32-bit pixel, 255 in formats without one),
//          a = Div255(sa * alpha); each colour channel
//          Div255(s * a + d * (255 - a)) and, in a 32-bit target, its alpha
//          Div255(255 * a + da * (255 - a)). 16-bit pixels blend their
//          colours (channels widened by repeating their top bits) and are
//          written back truncated, as KaBlit converts. A pixel whose a is 0
//          is left as it is (so is a 5-5-5 word's spare bit). Never on a
//          palette surface.

#include <cstdint>
#include <cstring>

#include "kafx/base/detail/kernels.h"
#include "kafx/base/detail/pixel_codecs.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {

enum class Compose : int { COPY, KEY, OVER };

struct CompositeRule {
  Compose mode = Compose::COPY;
  std::uint32_t key = 0;      // KEY: the key as a pixel of the format, its colour bits only
  std::uint32_t keyMask = 0;  // KEY: the colour bits compared
  unsigned alpha = 255;       // OVER: the whole paint's alpha
  KaSurface::FORMAT format = KaSurface::RGB_32;

  bool Copies() const { return mode == Compose::COPY; }
  bool Keyed(std::uint32_t value) const { return (value & keyMask) == key; }
  // A 32-bit value that PutRun leaves the target under: the key's colour, or
  // transparent. Rows gathered for PutRun hold it where there is no source.
  std::uint32_t NoSource() const { return mode == Compose::KEY ? key : 0; }
};

// x / 255 rounded to nearest for x <= 255 * 255 (no halves occur).
inline unsigned CompositeDiv255(unsigned x) {
  const unsigned t = x + 128;
  return (t + (t >> 8)) >> 8;
}

// 0xAARRGGBB s over d, the call's alpha scaling s's.
inline std::uint32_t Over32(std::uint32_t s, std::uint32_t d, unsigned alpha) {
  const unsigned a = CompositeDiv255((s >> 24) * alpha);
  std::uint32_t out = CompositeDiv255(255 * a + (d >> 24) * (255 - a)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= CompositeDiv255((s >> shift & 255) * a + (d >> shift & 255) * (255 - a)) << shift;
  }
  return out;
}

// Colours 0x00BBGGRR: s over d with alpha a.
inline std::uint32_t OverColor(std::uint32_t s, std::uint32_t d, unsigned a) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= CompositeDiv255((s >> shift & 255) * a + (d >> shift & 255) * (255 - a)) << shift;
  }
  return out;
}

// The pixel value v (kBytes low bytes) put on the target pixel at `to`.
template <int kBytes>
inline void PutValue(const CompositeRule& rule, BYTE* to, std::uint32_t v) {
  switch (rule.mode) {
    case Compose::COPY:
      std::memcpy(to, &v, kBytes);
      return;
    case Compose::KEY:
      if (!rule.Keyed(v)) std::memcpy(to, &v, kBytes);
      return;
    case Compose::OVER:
      break;
  }
  if constexpr (kBytes == 4) {
    if ((v >> 24) * rule.alpha < 128) return;  // a = 0
    std::uint32_t d;
    std::memcpy(&d, to, 4);
    d = Over32(v, d, rule.alpha);
    std::memcpy(to, &d, 4);
  } else if constexpr (kBytes == 3) {
    if (rule.alpha == 0) return;
    std::uint32_t d = 0;
    std::memcpy(&d, to, 3);
    d = OverColor(v, d, rule.alpha);  // byte order alike in both: channel by channel
    std::memcpy(to, &d, 3);
  } else if constexpr (kBytes == 2) {
    if (rule.alpha == 0) return;
    std::uint32_t d = 0;
    std::memcpy(&d, to, 2);
    if (rule.format == KaSurface::RGB_565) {
      const Rgb565Codec c;
      d = c.FromColor(OverColor(c.ToColor(v), c.ToColor(d), rule.alpha));
    } else {
      const Rgb555Codec c;
      d = c.FromColor(OverColor(c.ToColor(v), c.ToColor(d), rule.alpha));
    }
    std::memcpy(to, &d, 2);
  }
}

// The source pixel at `from` put on the target pixel at `to`.
template <int kBytes>
inline void PutPixel(const CompositeRule& rule, BYTE* to, const BYTE* from) {
  if (rule.mode == Compose::COPY) {
    std::memcpy(to, from, kBytes);
    return;
  }
  std::uint32_t v = 0;
  std::memcpy(&v, from, kBytes);
  PutValue<kBytes>(rule, to, v);
}

// n source pixels back to back at `from` put on the n target pixels at
// `to`: 32-bit rows through the kernel table's rows behind KaBlitKeyed and
// KaBlendBlit (the same rule as PutPixel, pixel for pixel), the others
// pixel by pixel.
template <int kBytes>
inline void PutRun(const CompositeRule& rule, BYTE* to, const BYTE* from, int n) {
  if (n <= 0) return;
  if (rule.mode == Compose::COPY) {
    std::memcpy(to, from, std::size_t(n) * kBytes);
    return;
  }
  if constexpr (kBytes == 4) {
    const Kernels& kernels = ActiveKernels();
    if (rule.mode == Compose::KEY) {
      kernels.surface_key32(from, to, n, rule.key, rule.keyMask);
    } else {
      kernels.surface_blend32(from, to, n, rule.alpha);
    }
  } else {
    for (int i = 0; i < n; ++i) PutPixel<kBytes>(rule, to + i * kBytes, from + i * kBytes);
  }
}

}  // namespace kafx::detail
