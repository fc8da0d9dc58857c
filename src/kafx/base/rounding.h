#pragma once

// Numeric helpers shared by every effect. Computed coordinates become
// integers here, so that no conversion anywhere is undefined: values beyond
// the int range saturate to INT_MIN or INT_MAX, and NaN gives INT_MIN. A
// saturated coordinate lies outside every buffer, so a lookup of it simply
// answers false.

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

// Call these as kafx::round and kafx::truncate: the C library declares a
// global double round(double), and plain round(x) would be ambiguous.

// The nearest integer; exact halves round away from zero (2.5 gives 3,
// -0.5 gives -1).
KAFX_API int round(double value);

// Truncation toward zero (-2.7 gives -2), saturating like round.
KAFX_API int truncate(double value);

// scale times the cosine of degrees degrees, rounded to the nearest integer
// (halves away from zero). ACosB(1000, 120) is -500 although the double
// product is -499.99999999999983.
KAFX_API int ACosB(int scale, int degrees);

// The number of set bits of mask.
KAFX_API unsigned char CountBits(DWORD mask);

}  // namespace kafx
