#pragma once

// Colour tools on 0x00BBGGRR colours (red in the low byte): a colour part of
// the way from one colour to another, lists of such colours for gradients and
// colour cycling, and the inverse of a colour. Only the low three bytes of a
// colour argument are read; every answer has bits 24 to 31 clear.

#include "kafx/base/list.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

namespace KaColorTools {

// The colour index / steps of the way from `from` to `to`, channel by channel:
// with f = index / steps rounded to a double first, a - trunc((a - b) * f).
// The fraction comes first, so a product that is whole in exact arithmetic
// may fall just short of it: 0 -> 90 in 10 steps, index 7, is 62 (90 x 0.7 =
// 62.99999999999999), not 63. Truncating toward zero keeps each channel on
// `from`'s side (0 -> 255 in 4 steps, index 1, is 63; 255 -> 0 is 192). Index 0 gives `from`, index `steps` gives `to`; an
// index beyond `steps` extrapolates, and a channel leaving 0 .. 255 wraps
// modulo 256. Steps 0 answers white, 0x00FFFFFF.
KAFX_API DWORD InterpolateColor(DWORD from, DWORD to, unsigned steps, unsigned index);

// count colours, entry i being InterpolateColor(from, to, count, i): from
// first, and one step short of `to` last (`to` itself is not in the list).
// Empty when count < 2, or when memory for the list runs out.
KAFX_API LIST<DWORD> GetColorInterpolationsInclusive(DWORD from, DWORD to, unsigned count);

// The inclusive list without its first and last entries: count - 2 colours,
// entries 1 to count - 2. Empty when count < 3 (or memory runs out).
KAFX_API LIST<DWORD> GetColorInterpolationsExclusive(DWORD from, DWORD to, unsigned count);

}  // namespace KaColorTools

// Each channel c becomes 255 - c; bits 24 to 31 of the answer are zero.
KAFX_API DWORD GetInvertedColor(DWORD color);

}  // namespace kafx
