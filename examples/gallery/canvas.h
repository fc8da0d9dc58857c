#pragma once

// Small pixel helpers of the gallery: copies, filled rectangles and
// contact sheets (the frames of an animation side
// by side). Colours are 0x00BBGGRR, as everywhere in kafx.

#include "kafx/kafx.h"

// What a pixel shows where an effect finds no source: a dark slate grey.
constexpr DWORD kBackground = 0x00403830;

// Makes to a copy of from (same size, format and pixels). False when from
// is empty or to cannot be allocated.
bool CopySurface(const KaSurface& from, KaSurface& to);

// Sets every pixel of rect (clipped to the surface) to color.
void FillRect(KaSurface& surface, const CRect& rect, DWORD color);

// Copies from onto to with its top-left corner at (x, y), converting the
// colours; pixels falling outside to are dropped.
void Blit(const KaSurface& from, KaSurface& to, int x, int y);

// Frames of one size laid out in rows of perRow, 4 pixels apart on a dark
// ground.
class ContactSheet {
 public:
  ContactSheet(int frameWidth, int frameHeight, int frames, int perRow);

  // Places frame index (0 first, left to right, then down).
  void Place(int index, const KaSurface& frame);

  const KaSurface& Sheet() const { return sheet_; }

 private:
  static constexpr int kGap = 4;
  int frameWidth_;
  int frameHeight_;
  int perRow_;
  KaSurface sheet_;
};
