#pragma once

// JPEG decoding for every reader of the library: the one libjpeg session,
// reading a file or a block of memory, its fatal errors returning here (the
// call fails) instead of ending the process, nothing printed.

#include <cstddef>
#include <cstdint>

#include "kafx/images/detail/byte_source.h"
#include "kafx/images/image_file.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {

// The loader's decode of the JPEG file in source (from its first byte) into
// a new RGB_32 surface of words 0xFFRRGGBB, turned as the file's EXIF
// orientation says (the way viewers show it). Gray and YCbCr files; CMYK and
// YCCK are UNSUPPORTED. libjpeg's warnings that pixel data is missing or
// damaged fail the load (CORRUPT). On failure out is untouched.
bool DecodeJpegWords(ByteSource& source, KaSurface& out, KaImageError* error);

// The RGB reader's decode: the size libjpeg reports (header only when pixels
// is null), and with pixels a new malloc buffer of 3 bytes a pixel, red
// first, as stored (no orientation), warnings letting decoding go on. Gray
// files come out as three equal bytes; CMYK and YCCK files give their size
// but no pixels. False on failure, the outputs untouched.
bool DecodeJpegRgb(ByteSource& source, unsigned* width, unsigned* height, unsigned char** pixels);

// The EXIF orientation (1 to 8) recorded in an APP1 marker's data, or 1 when
// there is none or the data is malformed. Exposed for tests.
int ExifOrientation(const unsigned char* data, std::size_t size);

}  // namespace kafx::detail
