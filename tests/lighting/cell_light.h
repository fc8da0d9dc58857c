#pragma once

// CellLight: a buffered light over a rectangle whose cells all hold one value,
// counting the paint brackets it receives.

#include <cstdint>

#include "kafx/lighting/buffered_lighting_effect.h"

struct CellLight : KaBufferedLightingEffect {
  int begins = 0;
  int ends = 0;

  CellLight(const CRect& area, int cell) : PIXEL_OP<int>(area) {
    if (!CreateBuffer()) return;
    const std::int64_t cells = std::int64_t(Buffer->cx) * Buffer->cy;
    for (std::int64_t k = 0; k < cells; ++k) Buffer->Cells()[k] = cell;
  }

  void SetCell(int x, int y, int cell) { Buffer->Columns[x - Area.left][y - Area.top] = cell; }

  void BeginPaint() override { ++begins; }
  void EndPaint() override { ++ends; }
};
