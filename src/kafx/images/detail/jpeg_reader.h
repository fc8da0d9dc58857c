#pragma once

// JPEG files decoded through libjpeg into RGB pixel buffers: width x height
// pixels of 3 bytes, red, green, blue, rows top-down with no padding. The
// files come from the current KaWinApp's service, opened as (binary, whole
// file to a decoder).
//
// A corrupt or foreign file never ends the process: libjpeg's fatal errors
// return here and the call fails, with everything it made released. Warnings
// (data that ends early, for instance) let decoding go on. Nothing is
// printed; KaLoadImage (image_file.h) gives the reason of a failure.
//
// Pixels come as stored, whatever EXIF orientation the file records.
//
// Gray JPEGs come out as three equal bytes a pixel. CMYK and YCCK JPEGs are
// not converted (that needs the file's colour profile to be right): their
// size is reported, but their pixels are refused.

namespace kafx {

// The image size, without decoding the pixels. False when the file cannot be
// opened or its header is not that of a JPEG file; the outputs are then
// untouched.
bool GetJpegDimensions(const char* file, unsigned* width, unsigned* height);

// The decoded RGB buffer (malloc; the caller frees it), or null when the file
// cannot be opened or decoded, is CMYK or YCCK, is larger than the decoding
// limit (detail/decode_limits.h) or the buffer cannot be allocated.
unsigned char* ExtractJpegPixels(const char* file);

// As above, also giving the size of the decoded image (untouched on failure).
unsigned char* ExtractJpegPixels(const char* file, unsigned* width, unsigned* height);

}  // namespace kafx
