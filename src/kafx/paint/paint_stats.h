#pragma once

// KaPaintStats: what one paint did, pixel by pixel, by the route that
// painted each pixel, so that a slow frame tells why. Every pixel a painter
// visits (each distinct pixel of the effect's Covered region on the target
// and in the clip) is counted exactly once, in one of the routes below;
// Pixels() is their sum.

#include <cstdint>

#include "kafx/platform/export.h"

namespace kafx {

struct KaPaintStats {
  // Answered from column spans read through GetColumnSpan / GetColumn, in
  // strips of columns.
  std::int64_t Spanned = 0;
  // Answered from a row-major table the painter kept from an earlier paint
  // (source offsets of a transform, a light's cells).
  std::int64_t Tabled = 0;
  // A rotation's sources computed inline, row by row, with its Map's own
  // arithmetic.
  std::int64_t Rows = 0;
  // Copied as blocks or runs of pixels: quarter and half turns, and the
  // shifted rows of a water surface.
  std::int64_t Copied = 0;
  // Answered by calling the effect's (or its list's) per-pixel Map.
  std::int64_t Mapped = 0;
  // Visited, but the effect had nothing to paint them from: it has no cells
  // at all (its buffer could not be allocated). Such pixels are left as
  // they were. (Pixels that one of the other routes found without a source,
  // such as a cell marking none, are counted in that route.)
  std::int64_t Sourceless = 0;

  // Why the paint answered false; NONE when it answered true. A paint
  // refused up front (EMPTY_SURFACE, FORMATS_DIFFER, SAME_SURFACE,
  // NO_SURFACE, BAD_COMPOSITE, BAD_ALPHA, PALETTE_BLEND) changed nothing
  // and ran no protocol.
  enum FAILURE : std::int32_t {
    NONE = 0,
    EMPTY_SURFACE,   // the source or the target has no pixels
    FORMATS_DIFFER,  // the source and the target are of different formats
    SAME_SURFACE,    // the source is the target, or shares its pixels
    NO_SURFACE,      // a device context with no surface selected into it
    OUT_OF_MEMORY,   // the painter's own tables or scratch could not be had
    EFFECT_THREW,    // the effect (a Map, BeginPaint, a member's) threw
    BAD_COMPOSITE,   // the painter's Composite is none of its values
    BAD_ALPHA,       // alpha over with an Alpha outside 0 .. 255
    PALETTE_BLEND,   // alpha over onto a palette surface, whose indices cannot be blended
  };
  FAILURE Failure = NONE;

  // Failure in words ("" for NONE), for a log line.
  const char* FailureText() const {
    switch (Failure) {
      case NONE: return "";
      case EMPTY_SURFACE: return "the source or the target has no pixels";
      case FORMATS_DIFFER: return "the source and the target are of different formats";
      case SAME_SURFACE: return "the source is the target";
      case NO_SURFACE: return "no surface is selected into the device context";
      case OUT_OF_MEMORY: return "memory ran out for the painter's own tables";
      case EFFECT_THREW: return "the effect threw while it was painted";
      case BAD_COMPOSITE: return "the composite mode is not one of its values";
      case BAD_ALPHA: return "the alpha is outside 0 .. 255";
      case PALETTE_BLEND: return "a palette surface cannot be blended over";
    }
    return "unknown";
  }

  // Distinct pixels visited.
  std::int64_t Pixels() const { return Spanned + Tabled + Rows + Copied + Mapped + Sourceless; }
  // Visited pixels for which the effect had something to offer.
  std::int64_t Sourced() const { return Pixels() - Sourceless; }
};

}  // namespace kafx
