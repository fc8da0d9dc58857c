#pragma once

// Drawing done pixel by pixel on a device context, for outlines that look
// the same on every device and highlight outlines that vanish when drawn
// again: lines and rectangle outlines in a colour or inverted, and a copy of
// a rectangle turned a quarter turn. Every pixel goes through GetPixel and
// SetPixelV (save the quarter turn's bulk copy below, which leaves the same
// pixels); nothing is cached or allocated.
//
// Coordinates are unsigned pixels of the device context. Only pixels inside
// its clipping rectangle are visited: a line is walked exactly as if it ran
// its whole length, but the steps outside the clipping rectangle are skipped
// arithmetically, so a line from 0 to 4,000,000,000 costs no more than one
// across the surface and sets the same pixels inside it.

#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

namespace KaPrimitives {

// Sets every pixel of the line from (x1, y1) to (x2, y2), both ends
// included, to color, walking from (x1, y1) by the integer midpoint method:
// the axis of the larger difference (x when they are equal) steps every
// pixel; the error starts at 2 * minor - major, and an error >= 0 also steps
// the minor axis. An error of exactly 0 steps diagonally, so the same line
// drawn from its other end can differ in single pixels. The differences are
// the true distances between the coordinates, however far apart.
KAFX_API void DrawLine(HDC dc, unsigned x1, unsigned y1, unsigned x2, unsigned y2, DWORD color);

// The same walk; each pixel is replaced by its inverse (GetInvertedColor).
KAFX_API void DrawInvertedLine(HDC dc, unsigned x1, unsigned y1, unsigned x2, unsigned y2);

// The outline whose corners are (left, top) and (right, bottom), both
// included, as four lines in this order: (left, top) to (right, top);
// (right, top + 1) to (right, bottom - 1); (right, bottom) to (left, bottom);
// (left, bottom - 1) to (left, top + 1). It runs clockwise from the top-left
// corner, each pixel once when right > left and bottom >= top + 2; thinner
// outlines visit some pixels twice. top + 1 and bottom - 1 are computed
// without wrapping, so an outline along row 0 or row 4294967295 is the same
// as anywhere else.
KAFX_API void DrawRectangle(HDC dc, unsigned left, unsigned top, unsigned right, unsigned bottom, DWORD color);

// The same four lines with DrawInvertedLine. Drawing the same inverted
// outline twice inverts every pixel an even number of times, which restores
// it (exactly, on every surface format; on a palette surface whenever the
// palette holds the inverse of each colour, as the default one does).
KAFX_API void DrawInvertedRectangle(HDC dc, unsigned left, unsigned top, unsigned right, unsigned bottom);

}  // namespace KaPrimitives

// Copies the pixels of source (right and bottom exclusive) within dc, turned
// a quarter turn clockwise: source row i (0 .. H - 1) becomes the column
// x + W - 1 - i and source column j the row y + j, W and H being the width
// and height of source. The turned block spans columns x + W - H to
// x + W - 1 and rows y to y + W - 1. Pixels are copied one at a time, row by
// row of the source, so a destination overlapping the source reads pixels
// already overwritten. A source pixel outside the clipping rectangle reads
// as CLR_INVALID, which SetPixelV writes as white. An empty source draws
// nothing; destinations beyond 4294967295 are outside every surface.
// When the source and the turned block both lie inside the clipping
// rectangle, do not overlap, and the surface is not a palette one, the
// pixel values are copied straight (in tiles, without SetPixelV, so a pixel
// trace sees no writes), cleared of the bits a colour round trip drops.
KAFX_API void RotateAndCopy90(HDC dc, const CRect& source, unsigned x, unsigned y);

}  // namespace kafx
