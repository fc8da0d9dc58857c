#pragma once

// What an effect offers a painter beyond its per-pixel Map.
//
// A painter asks each effect once per paint what it can hand over for a
// faster route than one virtual Map call a pixel, and paints accordingly:
//   SPANS       ask GetColumnSpan column by column (Map where it refuses);
//   CELLS       the cells of one result buffer, relative to Origin: the
//               effect answers Map from them by the buffered rules, so the
//               painter may read them directly and keep copies of them,
//               keyed on the buffer's serial number; with Shifts, the cells
//               are moreover shifted rows (a water surface), which the
//               painter may copy row by row without reading a cell;
//   ROW_FORMULA the arithmetic of a rotation's Map, evaluated row by row;
//   MEMBERS     a list: its members, in order, with their interfaces;
//   MAP_ONLY    nothing beyond Map.
// The offer is a promise about Map: an effect that answers Map otherwise
// than its offer says (a subclass overriding Map) must override the offer
// too. Subclasses that do not inherit their base's offer and its speed.

#include <cstdint>

#include "kafx/framework/buffers.h"

namespace kafx {

template <class T>
struct PIXEL_OP_LIST;

// The numbers a rotation's Map is computed from (see KaRotation::Map).
struct KaRowFormula {
  KaRect Area;
  float AxisX = 0.0f;
  float AxisY = 0.0f;
  float CosAngle = 1.0f;
  float SinAngle = 0.0f;
  // Where the turned picture sits within its pixel, for smooth paints: the
  // point blended for pixel (x, y) is the one the formula gives for
  // (x - ShiftX, y - ShiftY), that is dx = (double(x - Area.left) - ShiftX)
  // - AxisX (likewise dy), the rest as Map. Which pixels are painted still
  // follows Map (hard edges) or the whole Area (soft edges). 0: Map's point.
  double ShiftX = 0.0;
  double ShiftY = 0.0;
};

// A member of a list as the list last brought it up to date: its interface
// (null for a member of another kind) and its Area at that time, so that a
// painter can tell when a member moved without the list hearing of it.
template <class I>
struct KaKeptMember {
  I* Interface = nullptr;
  KaRect Area;
};

// I is the interface Map belongs to: KaTransform or KaLightingEffect.
template <class T, class I>
struct KaPaintOffer {
  enum KIND { MAP_ONLY, SPANS, CELLS, ROW_FORMULA, MEMBERS };
  KIND Kind = MAP_ONLY;

  // CELLS: the buffer Map answers from (null: no source anywhere) and the
  // surface point its cell (0, 0) belongs to.
  const PIXEL_OP_BUFFER<T>* Cells = nullptr;
  CPoint Origin;
  // CELLS, optional: every cell (i, j) of Cells holds
  // (min(i + Shifts[j % Period], cx - 1), j), with 0 <= Shifts[k] < cx, as
  // long as Cells keeps this serial number. Null when the cells have no
  // such shape.
  const int* Shifts = nullptr;
  int Period = 0;
  // CELLS, for smooth painting: the cells before rounding, in 1/256 pixel,
  // same layout and origin (made by the effect's PrepareSmooth). Null when
  // the cells are exact or were not asked for.
  const PIXEL_OP_BUFFER<T>* Fine = nullptr;

  // ROW_FORMULA.
  KaRowFormula Rows;

  // MEMBERS: the list, and what it kept of its members at its last
  // UpdateRegions (KeptCount differs from the list's Count when that is out
  // of date or could not be kept).
  PIXEL_OP_LIST<T>* List = nullptr;
  const KaKeptMember<I>* Kept = nullptr;
  std::uint32_t KeptCount = 0;
};

}  // namespace kafx
