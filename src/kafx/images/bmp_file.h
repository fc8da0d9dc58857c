#pragma once

// BMP files: rectangles of pixel data straight from a read-only map of the
// file, and the image size from the headers.
//
// Both read the 14-byte file header and the 40-byte information header that
// follows it (little-endian): the signature "BM" at 0, the pixel offset at 10,
// the width at 18, the height at 22 (positive: rows stored bottom-up) and the
// bits per pixel at 28. The pixel array is read as uncompressed rows; row r
// from the bottom starts at pixel offset + r * stride, where the stride is
// width * bytes per pixel rounded up to a multiple of 4.

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

// Copies the rectangle area (image pixels, origin at the top-left corner) of
// the bottom-up, uncompressed BMP file at the path file.
//
// Answers a malloc buffer the caller releases with free: the rectangle's rows
// top-down, each area.Width() * B bytes with no padding, each pixel's B bytes
// (B = bits per pixel / 8) as the file holds them (blue, green, red for 24
// bits; palette indices for 8 bits). size is set to the buffer's length and
// bitsPerPixel to the file's bits per pixel.
//
// Null when there is no data:
//   - the file cannot be mapped, is shorter than its two headers or does not
//     start with "BM": size and bitsPerPixel are unchanged;
//   - the height is 0 or negative (a top-down file), the rectangle is
//     negative, inverted or beyond the image, the rows it needs lie beyond the
//     end of the file, or the buffer cannot be allocated: bitsPerPixel is set,
//     size is unchanged.
// Below 8 bits per pixel no byte is a pixel: the answer is an empty buffer
// (free it too) with size 0. An empty rectangle inside the image likewise
// gives an empty buffer.
KAFX_API unsigned char* ExtractColorData(const char* file, const CRect& area, unsigned& size,
                                         DWORD& bitsPerPixel);

// The width and height fields of the BMP file's headers, as stored (a
// negative height comes back as its 32-bit pattern); the signature is not
// checked. The file comes from the current KaWinApp's service, opened with
// (binary, header only). When it cannot be opened or is shorter than its two
// headers, the answer is the default size 400 x 32. Always answers true.
KAFX_API bool GetBmpDimensions(const char* file, unsigned* width, unsigned* height);

}  // namespace kafx
