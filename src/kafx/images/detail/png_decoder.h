#pragma once

// PNG decoding for every reader of the library: the one libpng read session,
// and in front of it, for the loader, a whole-buffer route for the layouts
// most files have.
//
// The whole-buffer route takes 8-bit RGB, gray and gray-with-alpha files and
// palette files of every depth, not interlaced and without a colour-key
// transparency chunk: it checks the chunks itself, inflates all image data
// at once with libdeflate (about 1.7 times as fast as zlib's streaming
// inflate, which is where libpng spends most of its time) into the tail of
// the new surface, and unfilters each row into its words in place. Every
// other file, and every file the route finds anything wrong with, goes to
// libpng from the first byte again, so that libpng decides, and names, what
// is wrong: the route never accepts what libpng would refuse, and gives the
// same pixels (tests compare the two).
//
// RGBA files stay with libpng: their filtered rows (4 bytes a pixel plus a
// filter byte a row) do not fit in the surface, and the route would then
// need a second image's worth of memory.

#include <cstdint>

#include "kafx/images/detail/byte_source.h"
#include "kafx/images/image_file.h"
#include "kafx/platform/surface.h"

namespace kafx::detail {

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
};

// Which decoder the loader may use: the whole-buffer route where it applies,
// or libpng alone (the reference the route is checked against).
enum class PngRoute { FASTEST, LIBPNG };

// The loader's decode of the file in source (read from its first byte):
// out becomes a new RGB_32 surface of words 0xAARRGGBB (0xFF where the file
// has no alpha). On failure out is untouched and the reason is in *error.
// Sizes beyond KaImageError::kMaxImagePixels are TOO_LARGE before anything
// is allocated.
bool DecodePngWords(ByteSource& source, KaSurface& out, KaImageError* error, PngRoute route = PngRoute::FASTEST);

// The RGB reader's decode, through libpng with libpng's own limits. Reads
// the header into *header; with pixels, also the image as 3 bytes a pixel,
// red first (16-bit samples cut, alpha dropped, palettes expanded, gray made
// RGB, shifted down by a valid sBIT chunk), provided the header gives
// expectWidth x expectHeight (else false, nothing written). False when
// libpng reports an error; *header is then untouched.
bool DecodePngRgb(ByteSource& source, PngHeader* header, unsigned char* pixels, std::uint32_t expectWidth,
                  std::uint32_t expectHeight);

}  // namespace kafx::detail
