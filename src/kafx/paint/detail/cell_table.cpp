#include "kafx/paint/detail/cell_table.h"

#include <algorithm>
#include <new>

namespace kafx::detail {

void CellTable::Drop() {
  if (light_) light_->RemoveListener(this);
  Unbind();
  uses_ = 0;
}

void CellTable::Unbind() {
  light_ = nullptr;
  sender_ = nullptr;
  buffer_ = nullptr;
  changed_ = true;
  built_ = false;
  waiting_ = false;
}

void CellTable::OnEvent(KaEvent* sender, int) {
  if (sender == sender_) changed_ = true;
}

void CellTable::OnSenderDestroyed(KaEvent* sender) {
  // Compared as the event object only: the light is partly destroyed.
  if (sender != sender_) return;
  // Not through Drop: the sender has already let go of its listeners.
  Unbind();
}

const int* CellTable::Rows(KaBufferedLightingEffect& light) {
  const PIXEL_OP_BUFFER<int>* buffer = light.Buffer.get();
  if (!buffer || buffer->cx <= 0 || buffer->cy <= 0) return nullptr;
  try {
    if (&light != light_) {
      Drop();
      // Unheard, the table would outlive the light it keeps.
      if (!light.AddListener(this)) return nullptr;
      light_ = &light;
      sender_ = &light;
    }
    const bool quiet = !changed_ && buffer == buffer_ && buffer->cx == cx_ && buffer->cy == cy_;
    changed_ = false;
    buffer_ = buffer;
    cx_ = buffer->cx;
    cy_ = buffer->cy;
    if (quiet && built_) {
      ++uses_;
      return rows_.data();
    }
    if (!quiet && (waiting_ || (built_ && uses_ == 0))) {
      waiting_ = true;
      built_ = false;
      return nullptr;
    }
    // kSlack more: a reader may copy a whole strip from any cell on.
    rows_.resize(std::size_t(cx_) * std::size_t(cy_) + kSlack);
    // Strips of columns, so that few column streams are read at a time.
    constexpr int kStrip = 32;
    for (int i0 = 0; i0 < cx_; i0 += kStrip) {
      const int n = std::min(kStrip, cx_ - i0);
      for (int j = 0; j < cy_; ++j) {
        int* to = rows_.data() + std::size_t(j) * cx_ + i0;
        for (int k = 0; k < n; ++k) to[k] = buffer->Columns[i0 + k][j];
      }
    }
    built_ = true;
    waiting_ = false;
    uses_ = 0;
    return rows_.data();
  } catch (const std::bad_alloc&) {
    built_ = false;
    return nullptr;
  }
}

}  // namespace kafx::detail
