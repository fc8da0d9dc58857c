#pragma once

// Small pixel helpers of the gallery: the reduction of a picture for the
// montage (copies, conversions, fills and keyed sprites are the library's
// KaConvertSurface, KaBlit, KaFillRect and KaBlitKeyed). Colours are
// 0x00BBGGRR, as everywhere in kafx.

#include "kafx/kafx.h"

// What a pixel shows where an effect finds no source: a dark slate grey.
constexpr DWORD kBackground = 0x00403830;

// to becomes from reduced by factor, each pixel the rounded mean of a
// factor x factor square. False when from is smaller than factor.
bool Reduce(const KaSurface& from, int factor, KaSurface& to);
