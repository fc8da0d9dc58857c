#pragma once

// Device bitmaps: surfaces the layer allocates in a device context's own
// format, queried in the device-independent bitmap format and filled in one
// transfer. A bitmap's rows are back to back with no padding (Pitch() is
// width times bytes per pixel, so a 24-bit row is 3 * width bytes, whatever
// the width), which is also the layout SetBitmapBits takes and GetBitmapBits
// gives.

#include <cstddef>

#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"
#include "kafx/platform/types.h"

namespace kafx {

// What an HBITMAP names; opaque outside the layer.
struct KaGdiBitmap;
using HBITMAP = KaGdiBitmap*;
using HGDIOBJ = void*;

// The 40-byte header of a device-independent bitmap.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows stored bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;  // BI_RGB or BI_BITFIELDS
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// A header followed by its colour table or, for BI_BITFIELDS, the red, green
// and blue masks as three DWORDs. The caller provides room for as many
// entries as the format needs behind the header.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

// A zero-filled width x height bitmap in hdc's surface format (a palette
// bitmap takes a copy of the surface's palette). Null for a dead or null
// hdc, a side that is not positive, a size beyond KaSurface::
// kMaxAllocatedBytes, or when memory runs out. Release with DeleteObject.
KAFX_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);

// Releases a bitmap; FALSE for null or a handle that is not live.
KAFX_API BOOL DeleteObject(HGDIOBJ object);

// Copies min(size, bitmap bytes) bytes of bits into the bitmap, rows
// top-down and back to back, and answers the number copied (0 for a dead
// bitmap or null bits).
KAFX_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);

// Copies min(size, bitmap bytes) bytes of the bitmap into bits and answers
// the number copied; with null bits it answers the bitmap's size in bytes.
// 0 for a dead bitmap or a negative size.
KAFX_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);

// The bitmap's pixels, to read or to draw on through CreateSurfaceDC; null
// for a dead bitmap. The surface dies with the bitmap.
KAFX_API KaSurface* GetBitmapSurface(HBITMAP bitmap);

// Format queries on a bitmap; hdc is not consulted (a bitmap carries its own
// format), and only queries are answered: bits must be null, usage
// DIB_RGB_COLORS and info->bmiHeader.biSize 40, else the answer is 0.
// - With biBitCount 0, fills the header with the bitmap's format: its width
//   and (positive) height, one plane, its bits per pixel, BI_BITFIELDS for a
//   16- or 32-bit format with masks and BI_RGB otherwise (the NO_MASKS
//   formats, 24 bits, the palette), and the size of its bottom-up image with
//   rows padded to 4 bytes. Resolutions and colour counts are 0.
// - With the bitmap's own bit count filled in, writes what follows the
//   header: for 8 bits the colour table (biClrUsed entries, 256 when 0); for
//   16 or 32 bits with BI_BITFIELDS the red, green and blue masks; for BI_RGB
//   nothing. Any other bit count or compression answers 0.
// Answers 1 on success. start and lines are not used by a query.
KAFX_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                       UINT usage);

}  // namespace kafx
