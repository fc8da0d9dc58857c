#pragma once

// KaPaintStats: what one paint did, pixel by pixel. Every pixel a painter
// visits is counted exactly once, in one of the two fields, so their sum is
// the number of distinct pixels painted (or lit) and the split tells how much
// of the work the precomputed column spans did.

#include <cstdint>

struct KaPaintStats {
  // Pixels answered from column spans read through GetColumnSpan/GetColumn.
  std::int64_t Spanned = 0;
  // Pixels answered by the effect's per-pixel Map.
  std::int64_t Mapped = 0;

  std::int64_t Pixels() const { return Spanned + Mapped; }
};
