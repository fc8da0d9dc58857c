#pragma once

// PNG encoding: any surface as an 8-bit RGB or RGBA file, its rows filtered
// the way libpng chooses by default (per row, the filter whose bytes have
// the least sum of magnitudes) and compressed in one piece by libdeflate,
// which at the same level runs about three times as fast as zlib and writes
// a few per cent less.

#include "kafx/images/detail/byte_source.h"
#include "kafx/images/image_file.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {

// Appends the PNG file of surface (not empty) to sink. False, with the
// reason in *error, when memory runs out or the sink fails.
bool EncodePng(const KaSurface& surface, ByteSink& sink, KaImageError* error, const KaPngSettings& settings);

// The filter libpng's default heuristic picks for one row of n bytes (bpp
// bytes a pixel; prev is the row above, zeros for the first), written with
// its filter byte in front into out (n + 1 bytes). Exposed for tests.
void FilterRow(const unsigned char* row, const unsigned char* prev, std::size_t n, std::size_t bpp,
               unsigned char* out, unsigned char* scratch);

}  // namespace kafx::detail
