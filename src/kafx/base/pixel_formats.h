#pragma once

// How a device context lays out its pixels, asked of the device itself: the
// device-independent bitmap format matching its surface, and the number of
// bits each of red, green and blue takes in a pixel (what the packing of
// decoded images into the display's format needs). Both only query: they
// change nothing on the device and keep no state.

#include "kafx/platform/device_bitmap.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"

namespace kafx {

// Fills header, and what follows it in the caller's block, with the format
// of a 1 x 1 bitmap compatible with hdc: the header first, then, by a second
// query with the bit count now set, the channel masks (three DWORDs at bytes
// 40 to 51) or the colour table (up to 256 four-byte entries). The block must
// have room for whichever the device needs. Answers the result of the last
// query made, non-zero on success; when no bitmap can be made (or header is
// null) answers 0 and leaves header untouched. A failed second query answers
// 0 with the header already filled.
KAFX_API int GetOptimalDIBFormat(HDC hdc, BITMAPINFOHEADER* header);

// Sets *red, *green and *blue to the number of set bits in the device's
// channel masks and answers 1. A 24-bit device answers 8, 8, 8 at once,
// making no bitmap. A device whose format carries no masks (plain 16- or
// 32-bit pixels) answers 1 with 0, 0, 0. Answers 0, leaving the three
// untouched, for a palette device, a null output, or when the query block,
// the bitmap or the format query fails. Whatever it made is released on
// every path.
KAFX_API int GetRGBBitsPerPixel(HDC hdc, int* red, int* green, int* blue);

}  // namespace kafx
