#pragma once

// Small pixel helpers of the gallery: copies, colour-converting blits and
// reductions (filled rectangles and keyed sprites are KaFillRect and
// KaBlitKeyed). Colours are 0x00BBGGRR, as everywhere in kafx.

#include "kafx/kafx.h"

// What a pixel shows where an effect finds no source: a dark slate grey.
constexpr DWORD kBackground = 0x00403830;

// Makes to a copy of from (same size, format and pixels). False when from
// is empty or to cannot be allocated.
bool CopySurface(const KaSurface& from, KaSurface& to);

// Copies from onto to with its top-left corner at (x, y), converting the
// colours; pixels falling outside to are dropped.
void Blit(const KaSurface& from, KaSurface& to, int x, int y);

// to becomes from reduced by factor, each pixel the rounded mean of a
// factor x factor square. False when from is smaller than factor.
bool Reduce(const KaSurface& from, int factor, KaSurface& to);
