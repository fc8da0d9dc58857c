#pragma once

// KaSurface: a rectangle of pixel memory in one of the pixel formats a device
// context can have. Device contexts draw on surfaces, device bitmaps are
// surfaces, and a painter that moves pixels in bulk reads Bits(), Pitch() and
// Format() directly.
//
// Memory layout, for every format: rows top-down, row y starting at
// Bits() + y * Pitch(); within a row, pixel x starts at byte x * BytesPerPixel().
// Multi-byte pixels are little-endian words (the native order of the x86 and
// ARM hosts kafx runs on, and of an SDL surface's pixels there):
//   PALETTE_8        one byte, an index into the 256-colour palette
//   RGB_565          16-bit word rrrrrggg gggbbbbb
//   RGB_555          16-bit word xrrrrrgg gggbbbbb (top bit written as 0)
//   RGB_16_NO_MASKS  laid out as RGB_555; only the format query differs
//   RGB_24           three bytes blue, green, red, with no padding between
//                    pixels; rows are 3 * width bytes back to back in memory
//                    the library allocates (a wrapped surface may pad them)
//   RGB_32           32-bit word 0xAARRGGBB (bytes b, g, r, a). Colours are
//                    written with the top byte 0; the image loader puts a
//                    file's alpha there (0xFF where the file has none), and
//                    the painters keep it as it was.
//   RGB_32_NO_MASKS  laid out as RGB_32; only the format query differs
// The NO_MASKS formats describe themselves as uncompressed, with no channel
// masks, when a device context is asked for its format.

#include <cstddef>

#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

// A colour from its channels: 0x00BBGGRR, red in the low byte.
constexpr DWORD KaColorFromRGB(BYTE red, BYTE green, BYTE blue) {
  return DWORD(red) | DWORD(green) << 8 | DWORD(blue) << 16;
}

// How the channels of one pixel format sit in a pixel value.
struct KaPixelLayout {
  int bitsPerPixel;
  // The channel masks within the pixel value; zero for the palette format.
  DWORD redMask;
  DWORD greenMask;
  DWORD blueMask;
  // Whether a format query reports the masks (bit-field formats) or
  // describes the format as plain uncompressed pixels.
  bool masksReported;
  bool palette;
};

class KAFX_API KaSurface {
 public:
  enum FORMAT { PALETTE_8, RGB_565, RGB_555, RGB_16_NO_MASKS, RGB_24, RGB_32, RGB_32_NO_MASKS };

  // Colour value of a pixel that cannot be read (all bits set).
  static constexpr DWORD kInvalidColor = 0xFFFFFFFF;

  // Surfaces the library allocates hold at most this many bytes, so that
  // every byte count of a device bitmap fits the signed 32-bit sizes of the
  // bitmap transfer functions.
  static constexpr std::int64_t kMaxAllocatedBytes = 0x7FFFFFFF;

  static const KaPixelLayout& Layout(FORMAT format);
  static int BytesPerPixel(FORMAT format) { return Layout(format).bitsPerPixel / 8; }

  // An empty surface: no pixels, width and height 0.
  KaSurface();
  ~KaSurface();

  // Surfaces are values that move: the pixels (owned or wrapped), the size,
  // the format and the palette pass to the new object and the old one is
  // left empty. A device context made on the old object keeps pointing at
  // it, so move a surface before making device contexts on it. They are not
  // copied implicitly, since a copy of a frame is megabytes: Copy says so.
  KaSurface(KaSurface&& other) noexcept;
  KaSurface& operator=(KaSurface&& other) noexcept;
  KaSurface(const KaSurface&) = delete;
  KaSurface& operator=(const KaSurface&) = delete;

  // A deep copy with pixels of its own (rows back to back), the same format,
  // size and palette, whether this surface owns its pixels or wraps them. An
  // empty surface when this one is empty or memory runs out.
  KaSurface Copy() const;

  // Allocates width x height zero-filled pixels owned by this surface, rows
  // back to back (Pitch() = width * BytesPerPixel()) from a 64-byte line on
  // (Bits() % 64 == 0). Fails, leaving the
  // surface as it was, when a side is not positive, the size exceeds
  // kMaxAllocatedBytes, or memory runs out.
  bool Allocate(int width, int height, FORMAT format);

  // Draws on memory the caller owns, without copying: bits must hold height
  // rows of pitch bytes and stay valid while the surface (and every device
  // context on it) uses it. Fails, leaving the surface as it was, when bits is
  // null, a side is not positive, or pitch is smaller than a row's pixels.
  bool Wrap(void* bits, int width, int height, int pitch, FORMAT format);

  // Frees owned memory and makes the surface empty.
  void Release();

  bool IsEmpty() const { return bits_ == nullptr; }
  bool OwnsBits() const { return owned_; }
  BYTE* Bits() const { return bits_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }
  FORMAT Format() const { return format_; }
  int BitsPerPixel() const { return Layout(format_).bitsPerPixel; }
  int BytesPerPixel() const { return BytesPerPixel(format_); }
  // The first byte of row y; y must lie in 0 .. Height() - 1.
  BYTE* Row(int y) const { return bits_ + std::ptrdiff_t(y) * pitch_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // The palette of a PALETTE_8 surface: 256 colours 0x00BBGGRR. A new
  // surface starts with the 3-3-2 palette (index rrrgggbb, each channel spread
  // evenly over 0 to 255), in which every colour's inverse is also an entry.
  const DWORD* Palette() const { return palette_; }
  // Replaces the first count entries (count clamped to 0 .. 256).
  void SetPalette(const DWORD* colors, int count);

  // Conversions between this surface's pixel values and 0x00BBGGRR colours.
  // Narrow channels widen by repeating their top bits (5-bit 31 gives 255),
  // colours narrow by truncation, so a colour read back and written again
  // leaves the pixel unchanged. A palette surface writes the nearest entry
  // (smallest squared distance, the lowest index on a tie). Bits 24 to 31 of
  // a colour are ignored.
  DWORD ToColor(DWORD value) const;
  DWORD FromColor(DWORD color) const;

  // The same conversions for a format rather than a surface, with the order
  // of the channels in the names: a colour is 0x00BBGGRR (red in the low
  // byte, as SetColor and the lighting effects take it), while an RGB_32 or
  // RGB_24 word is 0x00RRGGBB (red in the high byte, as the pixel's bytes b,
  // g, r read little-endian). WordFromColor(RGB_32, 0x000000FF) is
  // 0x00FF0000. PALETTE_8 uses the 3-3-2 palette every surface starts with.
  static DWORD WordFromColor(FORMAT format, DWORD color);
  static DWORD ColorFromWord(FORMAT format, DWORD word);

  // Raw pixel values; (x, y) must lie inside the surface.
  DWORD GetValue(int x, int y) const;
  void SetValue(int x, int y, DWORD value);

  // The colour of a pixel, or kInvalidColor outside the surface.
  DWORD GetColor(int x, int y) const;
  // Writes a colour; false (nothing written) outside the surface.
  bool SetColor(int x, int y, DWORD color);

 private:
  BYTE* bits_ = nullptr;
  void* block_ = nullptr;  // the allocation bits_ lies in, when owned
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  FORMAT format_ = RGB_32;
  bool owned_ = false;
  DWORD palette_[256];
};

}  // namespace kafx
