#pragma once

// Readable GoogleTest output for the value types: failures print
// (left, top, right, bottom) instead of raw bytes. Internal linkage, so a
// test program may also define printers of its own in other files.

#include <ostream>

#include "kafx/base/region.h"
#include "kafx/platform/types.h"

static inline void PrintTo(const CPoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
static inline void PrintTo(const CSize& s, std::ostream* out) { *out << s.cx << " x " << s.cy; }
static inline void PrintTo(const CRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
static inline void PrintTo(const KaRect& r, std::ostream* out) { PrintTo(static_cast<const CRect&>(r), out); }
