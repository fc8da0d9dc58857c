#pragma once

// KaCompatibleBitmap: a device bitmap in the display's own pixel format, made
// from a rectangle of a 24-bit BMP file. Draw it like any other KaBitmap.

#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"
#include "kafx/platform/gdi_object.h"
#include "kafx/platform/types.h"

namespace kafx {

class KAFX_API KaCompatibleBitmap : public KaBitmap {
 public:
  // The device context the bitmap is made for; null means none. Not owned;
  // LoadFromFile reads it and never changes it.
  KaDeviceContext* DeviceContext = nullptr;

  explicit KaCompatibleBitmap(KaDeviceContext* dc = nullptr) : DeviceContext(dc) {}

  // Makes a blank bitmap of area's size compatible with DeviceContext,
  // attaches it to this object, and fills it with the rectangle area (image
  // pixels, origin at the top-left corner) of the 24-bit BMP file at the path
  // file, packed into the display's format:
  //   16 bits a pixel: one little-endian word, red in the highest field, then
  //       green, then blue, each channel truncated to the display's width
  //       (5-6-5 or 5-5-5);
  //   24 bits: the file's blue, green, red bytes as they are;
  //   32 bits: one little-endian word 0x00RRGGBB.
  // A display whose format reports no channel masks is taken as the plain
  // layout of its depth: 5-5-5 at 16 bits, 8-8-8 at 32.
  //
  // False, with nothing made, for a null file, no device context, an empty
  // or oversized rectangle, an object that already holds a bitmap (load into
  // a fresh object), or when the bitmap cannot be made. False with the blank
  // bitmap attached when the file gives no pixels (missing, not a BMP,
  // top-down, the rectangle outside the image), is not 24-bit, or the display
  // is palette-based, of another depth, or has channel widths that cannot be
  // packed.
  bool LoadFromFile(const char* file, CRect area);
};

// Packers from 3-byte blue, green, red pixels (size bytes of data; a last
// incomplete group is ignored) into the display's words, given the display's
// channel widths. Each answers a new malloc buffer of the packed words (free
// it) and sets size to its length: 2 bytes a pixel, or 4. Null, with size
// unchanged, for null data, channel widths that do not fit the word (16 bits:
// each 1 to 8, together at most 16; 32 bits: each 8 or more, together at most
// 32), an output longer than 2^32 - 1 bytes, or when allocation fails.
KAFX_API unsigned char* PackPixels16(const unsigned char* data, unsigned& size, int red, int green, int blue);
KAFX_API unsigned char* PackPixels32(const unsigned char* data, unsigned& size, int red, int green, int blue);

}  // namespace kafx
