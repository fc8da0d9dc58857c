#pragma once

// A row-major copy of a buffered light's cells, kept between paints.
//
// Light buffers are column-major like every result buffer; the painter lights
// rows of words. Reading the cells of a strip row gathers one cell from each
// column; a row-major copy hands the same cells over as one run (eight 128 x
// 128 bulbs on 1920 x 1080: about 1.6 times the speed). The copy follows the
// light's buffer (another buffer, another size) and its change broadcasts:
// any broadcast (a move included, although cells are relative to the Area)
// makes it stale, and, as with the transform painter's row tables, a copy
// that goes stale unused is not made again until a paint finds the light
// unchanged since the paint before, so a light moved every frame is lit
// from its columns as before. A light whose cells are rewritten in place
// without a broadcast must be forgotten (KaLightingPainter::Forget).

#include <vector>

#include "kafx/base/event.h"
#include "kafx/lighting/buffered_lighting_effect.h"

namespace kafx::detail {

class CellTable : public KaEvent {
 public:
  CellTable() = default;
  CellTable(const CellTable&) = delete;
  CellTable& operator=(const CellTable&) = delete;
  ~CellTable() override { DetachAll(); }

  const KaBufferedLightingEffect* Light() const { return light_; }

  // Cells readable past the last one (their values are unspecified), so that
  // a strip of up to kSlack cells can be copied from any cell.
  static constexpr int kSlack = 32;

  // light's cells row after row (cx cells a row, cy rows, then kSlack more),
  // or null when the caller should read the columns: the light was just seen
  // changing, it has no buffer, or memory runs out.
  const int* Rows(KaBufferedLightingEffect& light);

  void Drop();

 protected:
  void OnEvent(KaEvent* sender, int code) override;
  void OnSenderDestroyed(KaEvent* sender) override;

 private:
  // Forgets the effect it follows, without unsubscribing.
  void Unbind();

  KaBufferedLightingEffect* light_ = nullptr;
  const KaEvent* sender_ = nullptr;  // light_ as the event object it broadcasts from
  const PIXEL_OP_BUFFER<int>* buffer_ = nullptr;
  int cx_ = 0, cy_ = 0;
  bool changed_ = true;
  bool built_ = false;
  bool waiting_ = false;
  int uses_ = 0;
  std::vector<int> rows_;
};

}  // namespace kafx::detail
