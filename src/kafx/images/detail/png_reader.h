#pragma once

// PNG files decoded through libpng into RGB pixel buffers: width x height
// pixels of 3 bytes, red, green, blue, rows top-down with no padding. The
// files come from the current KaWinApp's service, opened as (binary, whole
// file to a decoder). Nothing is printed: a libpng error makes the call
// fail, a warning is dropped and decoding goes on. KaLoadImage
// (image_file.h) gives the reason of a failure.
//
// Every colour type comes out as 8-bit RGB: 16-bit samples are cut to their
// high byte, alpha (also alpha made from a transparency chunk) is dropped,
// palettes are expanded, and gray images (with or without alpha) give three
// equal bytes a pixel. A file with a valid sBIT chunk comes out shifted down
// to the significant bits it records; an sBIT value of 0 or above the sample
// depth makes the chunk ignored.

namespace kafx {

// Reads the header of file and sets *width and *height from it. With pixels,
// also decodes the whole image into pixels, which must hold *width x *height
// x 3 bytes: on entry *width and *height give the size the buffer was made
// for, and the decode fails (false, nothing written) unless the header still
// gives that size. False when the file cannot be opened or libpng reports an
// error; *width and *height are then untouched.
bool ReadPng(const char* file, unsigned* width, unsigned* height, unsigned char* pixels);

// ReadPng without a buffer.
bool GetPngDimensions(const char* file, unsigned* width, unsigned* height);

// The decoded RGB buffer (malloc; the caller frees it), or null when either
// read fails, the image is larger than the decoding limit
// (detail/decode_limits.h) or the buffer cannot be allocated.
unsigned char* ExtractPngPixels(const char* file);

// As above, also giving the size of the decoded image (untouched on failure).
unsigned char* ExtractPngPixels(const char* file, unsigned* width, unsigned* height);

}  // namespace kafx
