#pragma once

// Pictures in and out of surfaces in one call: a BMP, PNG or JPEG file loaded
// into a KaSurface of the format the caller asks for, and a surface of any
// format saved as PNG or BMP.
//
//   KaSurface photo;
//   KaImageError error;
//   if (!KaLoadImage("photo.jpg", photo, &error)) std::fprintf(stderr, "%s\n", error.Message);
//
// The kind of file is found from its first bytes, never from its name. Files
// come from the current KaWinApp's file service, like every reader of the
// library. Nothing is ever printed: what libpng and libjpeg have to say,
// warnings included, goes into the error.
//
// What a load gives, by file:
//   BMP   uncompressed files of 1, 4 and 8 bits (palette), 16 bits (5-5-5, or
//         the channel masks of a bit-field file), 24 and 32 bits, stored
//         bottom-up or top-down; the alpha mask of a bit-field file is kept,
//         other files are opaque. Run-length compressed files are refused.
//   PNG   every colour type and depth: palettes expanded, gray made RGB,
//         16-bit samples cut to their high byte, interlacing undone; alpha
//         (also alpha from a transparency chunk) is kept. The significant
//         bits chunk and gamma are not applied.
//   JPEG  gray and RGB (YCbCr) files, turned as their EXIF orientation says
//         (mirrored, or by quarter turns), so they load as viewers show
//         them. CMYK and YCCK files are refused: their colours need the
//         file's colour profile to come out right.
// Into a 32-bit surface each pixel is the word 0xAARRGGBB, alpha in the top
// byte (0xFF where the file has no alpha). Into any other format the colour
// is converted as KaSurface::FromColor converts it and alpha is dropped.

#include <cstddef>
#include <vector>

#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"

namespace kafx {

// Why a load or a save failed. Message is one line for a person to read: the
// kind of failure, then the reason in libpng's or libjpeg's own words where
// they gave one, e.g. "corrupt or truncated: libpng: IDAT: CRC error", or the
// system's (strerror) where a file could not be opened, created or written.
struct KAFX_API KaImageError {
  enum CODE {
    NONE,          // no failure
    NOT_FOUND,     // the file cannot be opened
    NOT_AN_IMAGE,  // empty, or starts as no BMP, PNG or JPEG file does
    UNSUPPORTED,   // an image of a kind not read (CMYK JPEG, compressed BMP,
                   // ...), or a surface that cannot be saved (empty)
    TOO_LARGE,     // beyond kMaxImagePixels, or memory ran out
    CORRUPT,       // damaged or truncated data
    CANNOT_WRITE,  // saving: the file cannot be created or written
    NOT_A_FILE,    // loading: the name is a directory, a device or a pipe
  };

  // Images are refused beyond this many pixels: the surface is allocated
  // from the header alone, and a file of a hundred bytes can claim
  // 65500 x 65500 (JPEG) or more. 2^26 pixels (8192 x 8192, 256 MiB at 32
  // bits) is beyond any picture a game loads this way.
  static constexpr long long kMaxImagePixels = 1LL << 26;

  CODE Code = NONE;
  char Message[256] = {};

  // Sets Code and Message ("<kind>: <detail>"; the detail may be null).
  void Set(CODE code, const char* detail);
  // The kind of failure in a few words: "not found", "corrupt or truncated".
  static const char* Describe(CODE code);
};

// Loads the image file at path (through KaWinApp::Current()) into surface,
// as a new surface of its own pixels in format (the image's size, rows back
// to back). On failure the surface is left untouched and false answered;
// the reason goes to *error when error is given.
[[nodiscard]] KAFX_API bool KaLoadImage(const char* path, KaSurface& surface, KaImageError* error = nullptr,
                          KaSurface::FORMAT format = KaSurface::RGB_32);

// The same from size bytes of a file held in memory.
[[nodiscard]] KAFX_API bool KaLoadImageFromMemory(const void* data, std::size_t size, KaSurface& surface,
                                    KaImageError* error = nullptr, KaSurface::FORMAT format = KaSurface::RGB_32);

// Both into format without an error slot: KaLoadImage(path, surface,
// KaSurface::RGB_565).
[[nodiscard]] KAFX_API bool KaLoadImage(const char* path, KaSurface& surface, KaSurface::FORMAT format);
[[nodiscard]] KAFX_API bool KaLoadImageFromMemory(const void* data, std::size_t size, KaSurface& surface, KaSurface::FORMAT format);

// How KaSavePng writes.
struct KAFX_API KaPngSettings {
  // The compression level, 0 (none, fastest) to 9 (smallest), on zlib's
  // scale (libdeflate compresses); 6, the default, writes files a few per
  // cent smaller than libpng's defaults, about three times as fast. Rows are
  // filtered as libpng chooses by default.
  int Compression = 6;
  // 32-bit surfaces: write the top byte of each word as alpha (an RGBA
  // file). Off, the file is RGB and opaque, which is what a surface painted
  // through SetColor (top byte 0) needs.
  bool Alpha = false;
};

// Saves surface (any format, its colours as GetColor reads them) as an
// 8-bit RGB or RGBA PNG file at path, created or replaced. False, with the
// reason in *error, when the surface is empty or the file cannot be written;
// a file that could not be written whole is removed.
[[nodiscard]] KAFX_API bool KaSavePng(const char* path, const KaSurface& surface, KaImageError* error = nullptr,
                        const KaPngSettings& settings = KaPngSettings());

// The same PNG file into out (replacing its contents); out is unchanged on
// failure.
[[nodiscard]] KAFX_API bool KaEncodePng(const KaSurface& surface, std::vector<unsigned char>& out, KaImageError* error = nullptr,
                          const KaPngSettings& settings = KaPngSettings());

// Saves surface as an uncompressed, bottom-up 24-bit BMP file (the kind
// ExtractColorData and KaCompatibleBitmap read); alpha is not kept. False as
// for KaSavePng.
[[nodiscard]] KAFX_API bool KaSaveBmp(const char* path, const KaSurface& surface, KaImageError* error = nullptr);

// The same BMP file into out; out is unchanged on failure.
[[nodiscard]] KAFX_API bool KaEncodeBmp(const KaSurface& surface, std::vector<unsigned char>& out, KaImageError* error = nullptr);

}  // namespace kafx
