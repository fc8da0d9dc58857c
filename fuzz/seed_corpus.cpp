#include "seed_corpus.h"

#include "support/image_writers.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kafx::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pattern in which a wrong row, column or channel shows.
std::uint8_t Pattern(unsigned x, unsigned y, unsigned channel) {
  // The sum is cut to its low 8 bits: (2, 1, 1) gives 74 + 101 + 53 + 7 = 235, and (3, 1, 1) gives
  // 272, stored as 16.
  return static_cast<std::uint8_t>(x * 37 + y * 101 + channel * 53 + 7);
}

void AppendLE32(Bytes& bytes, std::int32_t value) {
  // Going through uint32_t makes the shift well defined for negative values. The low byte comes
  // first whatever the host's byte order: -2 becomes FE FF FF FF.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(std::uint32_t(value) >> (8 * i)));
}

Bytes Concat(Bytes front, const Bytes& back) {
  // The front is taken by value, so a caller's named vector, such as the BMP file reused for many
  // seeds, stays unchanged.
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// ---- BMP ----------------------------------------------------------------------
// The files come from the tests' writer (support/image_writers.h), which
// writes every depth, bottom-up and top-down, and lets a file lie.

// The rectangle prefix of the bmp_rect harness: small coordinates (mode 1)
// or full 32-bit ones (mode 0).
Bytes SmallRect(int left, int top, int right, int bottom) {
  // Each coordinate has to fit in -128..127, since the cast keeps only one byte. The rectangle (0,
  // 0, 5, 3) becomes 01 00 00 05 03.
  return {1, std::uint8_t(std::int8_t(left)), std::uint8_t(std::int8_t(top)), std::uint8_t(std::int8_t(right)),
          std::uint8_t(std::int8_t(bottom))};
}

Bytes WideRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // The braces make a vector of one byte with value 0, the mode, not an empty one. With the four
  // coordinates the prefix is 17 bytes long.
  Bytes bytes{0};
  for (std::int32_t v : {left, top, right, bottom}) AppendLE32(bytes, v);
  return bytes;
}

void AddBmpSeeds(std::vector<Seed>& seeds) {
  struct Kind {
    int width, height, bits;
    bool topDown;
  };
  const Kind kinds[] = {
      {1, 1, 24, false}, {3, 2, 24, false}, {5, 3, 24, false}, {7, 4, 32, false}, {4, 4, 32, false},
      {5, 3, 8, false},  {6, 2, 8, false},  {3, 3, 16, false}, {9, 2, 1, false},  {5, 3, 24, true},
      {3, 2, 8, true},
  };
  for (const Kind& k : kinds) {
    const Bytes file = EncodeBmp(k.width, k.height, k.bits, k.topDown);
    const std::string base = std::to_string(k.bits) + "bit_" + std::to_string(k.width) + "x" +
                             std::to_string(k.height) + (k.topDown ? "_topdown" : "");
    // The rectangle seeds of the 1-bit and top-down files carry false even when the rectangle
    // fits, while the header seeds of the same files carry true.
    const bool pixels = !k.topDown && k.bits >= 8;
    seeds.push_back({"bmp_header", base + ".bmp", file, true});
    seeds.push_back({"bmp_rect", base + "_whole.bin", Concat(SmallRect(0, 0, k.width, k.height), file), pixels});
    // Halves round down: a 5 x 3 image gives the rectangle (2, 1, 5, 3), which reaches the right
    // and bottom edges exactly.
    seeds.push_back({"bmp_rect", base + "_inner.bin",
                     Concat(SmallRect(k.width / 2, k.height / 2, k.width, k.height), file), pixels});
    // As wide as the image but shifted by one column, so only the right edge is out of range: (1,
    // 0, 6, 3) for a 5 x 3 image.
    seeds.push_back({"bmp_rect", base + "_beyond.bin", Concat(SmallRect(1, 0, k.width + 1, k.height), file), false});
  }
  const Bytes file = EncodeBmp(5, 3, 24, false);
  // Only the horizontal edges are swapped (left 3, right 1); top 1 and bottom 2 are in order.
  seeds.push_back({"bmp_rect", "24bit_5x3_inverted.bin", Concat(SmallRect(3, 1, 1, 2), file), false});
  seeds.push_back({"bmp_rect", "24bit_5x3_empty.bin", Concat(SmallRect(2, 1, 2, 3), file), false});
  // The width, 2^32 - 1, does not fit in a signed 32-bit int. The minimum is written as a
  // subtraction because 2147483648 is not an int literal.
  seeds.push_back({"bmp_rect", "24bit_5x3_huge.bin", Concat(WideRect(-2147483647 - 1, 0, 2147483647, 3), file), false});
  seeds.push_back({"bmp_rect", "24bit_5x3_wide.bin", Concat(WideRect(0, 1, 5, 3), file), true});
  Bytes truncated = file;
  // A 24-bit row of 5 pixels takes 15 bytes, padded to 16. Losing 7 bytes leaves the last stored
  // row incomplete, which in a bottom-up file is the top row of the image.
  truncated.resize(truncated.size() - 7);
  seeds.push_back({"bmp_rect", "24bit_5x3_truncated.bin", Concat(SmallRect(0, 0, 5, 3), truncated), false});
  // 54 bytes are the 14-byte file header and the 40-byte info header, with no pixels after them.
  // The next seed, at 20 bytes, stops 6 bytes into the info header.
  seeds.push_back({"bmp_header", "headers_only.bmp", Bytes(file.begin(), file.begin() + 54), true});
  seeds.push_back({"bmp_header", "short.bmp", Bytes(file.begin(), file.begin() + 20), false});
}

// ---- PNG ----------------------------------------------------------------------

struct PngShape {
  unsigned width, height;
  int colorType, bitDepth;
  bool interlaced;
  bool trns;  // a transparency chunk (per palette entry, or one colour)
  bool sbit;  // a significant-bits chunk
  bool extras;  // gAMA, bKGD, tEXt and pHYs chunks besides
};

void WritePngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// With a null flush function libpng would fall back to its own, which treats the io pointer as a
// FILE*; here that pointer is a Bytes vector.
void FlushNothing(png_structp) {}

int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
  }
}

// Everything between setjmp and a libpng error is plain data or owned by the
// caller.
bool EncodePngInto(Bytes* out, const PngShape& s, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call jumps back here with a nonzero value, so one branch cleans up
  // for all of them. If info could not be made, setjmp is not reached and a null info pointer is
  // passed on. Bytes already written stay in the output for the caller to discard.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, WritePngBytes, FlushNothing);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  png_byte alpha[256];
  // Depth 4 gives 16 entries. The cap at 8 keeps the count within the 256-element arrays for
  // 16-bit images too.
  const int entries = 1 << (s.bitDepth < 8 ? s.bitDepth : 8);
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < entries; ++i) {
      palette[i] = {Pattern(i, 0, 0), Pattern(i, 0, 1), Pattern(i, 0, 2)};
      alpha[i] = static_cast<png_byte>(255 - i);
    }
    png_set_PLTE(png, info, palette, entries);
  }
  if (s.trns) {
    png_color_16 colour{};
    colour.gray = colour.red = 1;
    colour.green = 2;
    colour.blue = 3;
    // A palette gets alpha for just over half its entries, 3 of 4 at depth 2, and PNG treats the
    // rest as opaque. Other types get one transparent colour, whose gray value 1 is in range even
    // at depth 1.
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alpha, entries / 2 + 1, nullptr);
    else png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (s.sbit) {
    // Palette entries are 8-bit samples whatever the index depth, so their significant bits count
    // from 8. The results stay between 1 and the depth: 8 gives red 6, green 7, blue 5, and 1
    // gives 1 for each.
    const int depth = s.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : s.bitDepth;
    png_color_8 bits{};
    bits.red = bits.gray = static_cast<png_byte>(depth > 2 ? depth - 2 : 1);
    bits.green = static_cast<png_byte>(depth > 1 ? depth - 1 : 1);
    bits.blue = static_cast<png_byte>(depth > 3 ? depth - 3 : 1);
    bits.alpha = static_cast<png_byte>(depth);
    png_set_sBIT(png, info, &bits);
  }
  if (s.extras) {
    png_set_gAMA(png, info, 0.45455);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("kafx seed");
    png_set_text(png, info, &text, 1);
    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    if (s.colorType != PNG_COLOR_TYPE_PALETTE) {
      png_color_16 background{};
      png_set_bKGD(png, info, &background);
    }
  }
  // Writes out the chunks set on info so far, so each of the settings above has to come before it.
  // png_write_image then goes through all the passes of an interlaced image by itself.
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bytes EncodePng(const PngShape& s) {
  // Bits are rounded up to whole bytes: 7 one-bit gray pixels take 1 byte, 7 RGBA pixels of 16
  // bits take 56.
  const std::size_t rowBytes = (std::size_t(s.width) * Channels(s.colorType) * s.bitDepth + 7) / 8;
  Bytes samples(rowBytes * s.height);
  for (unsigned y = 0; y < s.height; ++y) {
    // Fills bytes, not pixels, so below 8 bits one value spans several pixels. Palette indexes
    // stay valid because the palette has an entry for every value of the depth.
    for (std::size_t i = 0; i < rowBytes; ++i) samples[y * rowBytes + i] = Pattern(unsigned(i), y, 1);
  }
  std::vector<png_bytep> rows(s.height);
  for (unsigned y = 0; y < s.height; ++y) rows[y] = samples.data() + y * rowBytes;
  Bytes out;
  // A partly written file is dropped, so an empty result is the sign of failure that AddPngSeeds
  // tests for.
  if (!EncodePngInto(&out, s, rows.data())) out.clear();
  return out;
}

std::string PngName(const PngShape& s) {
  // Indexed by the PNG colour type itself: 0, 2, 3, 4 and 6 exist, and the question marks fill 1
  // and 5. An interlaced 7 x 5 palette image of depth 4 is named palette4_7x5_interlaced.png.
  static const char* const kTypes[] = {"gray", "?", "rgb", "palette", "grayalpha", "?", "rgba"};
  return std::string(kTypes[s.colorType]) + std::to_string(s.bitDepth) + "_" + std::to_string(s.width) + "x" +
         std::to_string(s.height) + (s.interlaced ? "_interlaced" : "") + (s.trns ? "_trns" : "") +
         (s.sbit ? "_sbit" : "") + (s.extras ? "_chunks" : "") + ".png";
}

void AddPngSeeds(std::vector<Seed>& seeds, std::vector<Bytes>* forImages) {
  struct Type {
    int colorType;
    std::vector<int> depths;
  };
  const Type types[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_RGB, {8, 16}},   {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
      {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},     {PNG_COLOR_TYPE_RGBA, {8, 16}},
  };
  for (const Type& t : types) {
    for (int depth : t.depths) {
      for (bool interlaced : {false, true}) {
        // PNG forbids a transparency chunk in types with an alpha channel. Palette images lack the
        // alpha bit in their type, so they count as alphaless and do get one.
        const bool alphaless = !(t.colorType & PNG_COLOR_MASK_ALPHA);
        std::vector<PngShape> shapes = {{7, 5, t.colorType, depth, interlaced, false, false, false}};
        shapes.push_back({9, 3, t.colorType, depth, interlaced, false, true, false});
        if (alphaless) shapes.push_back({5, 6, t.colorType, depth, interlaced, true, false, false});
        if (!interlaced && depth == 8) shapes.push_back({1, 1, t.colorType, depth, false, alphaless, true, true});
        for (const PngShape& shape : shapes) {
          Bytes png = EncodePng(shape);
          if (png.empty()) continue;
          // Must copy before the bytes are moved into the seed below. Width 7 picks the plain
          // shape, one for each type, depth and interlacing.
          if (forImages && shape.width == 7) forImages->push_back(png);
          seeds.push_back({"png", PngName(shape), std::move(png), true});
        }
      }
    }
  }
  // Broken files: a cut-off image, a size the data does not have, no IDAT.
  Bytes good = EncodePng({16, 16, PNG_COLOR_TYPE_RGB, 8, false, false, false, false});
  Bytes cut(good.begin(), good.begin() + good.size() / 2);
  seeds.push_back({"png", "cut_in_half.png", cut, false});
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 of length, 4 of type, 13 of
  // data and 4 of checksum.
  Bytes signature(good.begin(), good.begin() + 33);
  seeds.push_back({"png", "header_only.png", signature, false});
}

// ---- JPEG ---------------------------------------------------------------------

struct JpegShape {
  int width, height, components;
  bool progressive;
  int subsampling;  // 1: 4:4:4, 2: 4:2:0 (colour files only)
  bool optimized;   // optimised Huffman tables
  int restart;      // restart interval in MCU rows, 0 for none
  bool arithmetic;  // arithmetic coding (when the library has it)
};

// The manager has to stay the first member: libjpeg hands back only a pointer to it, and
// JpegWriteFailed casts that to the whole struct to find the jump buffer.
struct JpegWriteError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. It may not return, as libjpeg
// does not expect to go on after an error.
[[noreturn]] void JpegWriteFailed(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegWriteError*>(cinfo->err)->jump, 1);
}

struct JpegJob {
  jpeg_compress_struct cinfo;
  JpegWriteError error;
  unsigned char* buffer;
  unsigned long size;
};

// Plain data only between setjmp and a libjpeg error.
bool EncodeJpegInto(JpegJob* job, const JpegShape& s, const std::uint8_t* samples) {
  // Fills in every handler, so the two replacements have to follow it.
  job->cinfo.err = jpeg_std_error(&job->error.manager);
  job->error.manager.error_exit = JpegWriteFailed;
  job->error.manager.output_message = [](j_common_ptr) {};
  // Set before the compressor is created, since creation can fail as well. Destroying it is then
  // still valid, because the caller zeroed the job and libjpeg skips an object without a memory
  // manager.
  if (setjmp(job->error.jump)) {
    jpeg_destroy_compress(&job->cinfo);
    return false;
  }
  jpeg_create_compress(&job->cinfo);
  // Starting from a null buffer, libjpeg allocates the output with malloc and enlarges it as
  // needed; EncodeJpeg frees it.
  jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
  job->cinfo.image_width = static_cast<JDIMENSION>(s.width);
  job->cinfo.image_height = static_cast<JDIMENSION>(s.height);
  job->cinfo.input_components = s.components;
  job->cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
  // Picks the file's colour space from in_color_space, which must therefore be set already. It
  // also resets the coding parameters, so the changes to sampling, restarts and progression come
  // after it.
  jpeg_set_defaults(&job->cinfo);
  jpeg_set_quality(&job->cinfo, 85, TRUE);
  if (s.components == 3) {
    // With 2, brightness has twice the resolution of the two chroma components in both directions
    // (4:2:0); with 1 all three are equal.
    job->cinfo.comp_info[0].h_samp_factor = job->cinfo.comp_info[0].v_samp_factor = s.subsampling;
    for (int c = 1; c < 3; ++c) job->cinfo.comp_info[c].h_samp_factor = job->cinfo.comp_info[c].v_samp_factor = 1;
  }
  job->cinfo.optimize_coding = s.optimized ? TRUE : FALSE;
  job->cinfo.restart_in_rows = s.restart;
  job->cinfo.arith_code = s.arithmetic ? TRUE : FALSE;
  if (s.progressive) jpeg_simple_progression(&job->cinfo);
  jpeg_start_compress(&job->cinfo, TRUE);
  const std::size_t stride = std::size_t(s.width) * s.components;
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + job->cinfo.next_scanline * stride);
    jpeg_write_scanlines(&job->cinfo, &row, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  jpeg_destroy_compress(&job->cinfo);
  return true;
}

Bytes EncodeJpeg(const JpegShape& s) {
  Bytes samples(std::size_t(s.width) * s.height * s.components);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < s.components; ++c) {
        samples[(std::size_t(y) * s.width + x) * s.components + c] = Pattern(x * 8, y * 8, c);
      }
    }
  }
  // Zeroing leaves the buffer null, so the free below is harmless when encoding fails before any
  // allocation.
  JpegJob job{};
  Bytes out;
  if (EncodeJpegInto(&job, s, samples.data())) out.assign(job.buffer, job.buffer + job.size);
  std::free(job.buffer);
  return out;
}

std::string JpegName(const JpegShape& s) {
  const char* kind = s.components == 1 ? "gray" : s.components == 4 ? "cmyk" : "rgb";
  return std::string(kind) + "_" + std::to_string(s.width) + "x" + std::to_string(s.height) +
         (s.progressive ? "_progressive" : "_baseline") + (s.subsampling == 2 ? "_420" : "") +
         (s.optimized ? "_optimized" : "") + (s.restart ? "_restart" : "") + (s.arithmetic ? "_arithmetic" : "") +
         ".jpg";
}

void AddJpegSeeds(std::vector<Seed>& seeds, std::vector<Bytes>* forImages) {
  std::vector<JpegShape> shapes;
  for (int components : {1, 3}) {
    for (bool progressive : {false, true}) {
      // 17 x 9 is one more than a multiple of 8 each way, so the last blocks are only partly
      // covered. Width 17 is also what marks an image for the rgb_image seeds below.
      shapes.push_back({17, 9, components, progressive, 1, false, 0, false});
      shapes.push_back({8, 8, components, progressive, 1, true, 1, false});
      if (components == 3) shapes.push_back({33, 17, components, progressive, 2, false, 0, false});
    }
  }
  shapes.push_back({1, 1, 3, false, 1, false, 0, false});
  shapes.push_back({16, 16, 3, false, 2, false, 0, true});
  shapes.push_back({16, 16, 3, true, 2, false, 0, true});
  for (const JpegShape& shape : shapes) {
    Bytes jpeg = EncodeJpeg(shape);
    if (jpeg.empty()) continue;  // arithmetic coding may be missing from the library
    if (forImages && shape.width == 17) forImages->push_back(jpeg);
    seeds.push_back({"jpeg", JpegName(shape), std::move(jpeg), true});
  }
  // CMYK is sized but not decoded; broken files fail without ending the run.
  const JpegShape cmyk{8, 8, 4, false, 1, false, 0, false};
  seeds.push_back({"jpeg", JpegName(cmyk), EncodeJpeg(cmyk), false});
  Bytes good = EncodeJpeg({64, 48, 3, false, 1, false, 0, false});  // half of it is scan data
  seeds.push_back({"jpeg", "cut_in_half.jpg", Bytes(good.begin(), good.begin() + good.size() / 2), true});
  // 40 bytes end inside the first quantization table, before the frame header that holds the image
  // size.
  seeds.push_back({"jpeg", "header_cut.jpg", Bytes(good.begin(), good.begin() + 40), false});
}

// ---- The RGB image pointer and the packers ------------------------------------------

void AddImagePointerSeeds(std::vector<Seed>& seeds, const std::vector<Bytes>& pngs, const std::vector<Bytes>& jpegs) {
  // Prefix: the extension selector (0 ".png", 1 ".jpg", 2 ".jpe", 5 ".jpeg"),
  // then four points.
  const auto prefix = [](std::uint8_t extension, std::int32_t x, std::int32_t y) {
    Bytes bytes{extension};
    // Only the first point is the caller's; the others are the origin, a negative x and the two
    // int limits. The whole prefix is 33 bytes.
    const std::int32_t points[4][2] = {{x, y}, {0, 0}, {-1, 3}, {2147483647, -2147483647 - 1}};
    for (const auto& p : points) {
      AppendLE32(bytes, p[0]);
      AppendLE32(bytes, p[1]);
    }
    return bytes;
  };
  // Runs on through both loops, so the JPEG names continue the numbering where the PNG names stop.
  int n = 0;
  for (const Bytes& png : pngs) {
    seeds.push_back({"rgb_image", "png_" + std::to_string(n++) + ".bin", Concat(prefix(0, 3, 2), png), true});
  }
  for (const Bytes& jpeg : jpegs) {
    seeds.push_back({"rgb_image", "jpeg_" + std::to_string(n++) + ".bin", Concat(prefix(1, 5, 4), jpeg), true});
  }
  if (!jpegs.empty()) {
    // The first JPEG is 17 x 9, so (16, 8) is its bottom right pixel.
    seeds.push_back({"rgb_image", "jpe.bin", Concat(prefix(2, 16, 8), jpegs[0]), true});
    seeds.push_back({"rgb_image", "jpeg_extension.bin", Concat(prefix(5, 1, 1), jpegs[0]), false});
  }
}

// The loader: a choice byte (format, level, file route), then the file.
void AddLoadSeeds(std::vector<Seed>& seeds, const std::vector<Bytes>& pngs, const std::vector<Bytes>& jpegs) {
  std::uint8_t choice = 0;
  int n = 0;
  const auto add = [&](const std::string& kind, const Bytes& file, bool accepted) {
    seeds.push_back({"load", kind + "_" + std::to_string(n++) + ".bin", Concat({choice}, file), accepted});
    choice = static_cast<std::uint8_t>(choice + 0x35);  // every format, level and route in turn
  };
  for (const Bytes& png : pngs) add("png", png, true);
  for (const Bytes& jpeg : jpegs) add("jpeg", jpeg, true);
  struct Kind {
    int width, height, bits;
    bool topDown;
  };
  for (const Kind& k : {Kind{3, 2, 24, false}, Kind{5, 3, 24, true}, Kind{7, 4, 32, false}, Kind{5, 3, 8, false},
                        Kind{3, 3, 16, true}, Kind{9, 2, 1, false}, Kind{6, 5, 4, false}}) {
    add("bmp", EncodeBmp(k.width, k.height, k.bits, k.topDown), true);
  }
  if (!jpegs.empty()) {
    // An EXIF block right after the start marker: orientation 6, a quarter
    // turn clockwise, in a little-endian TIFF header.
    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                        0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    Bytes turned(jpegs[0].begin(), jpegs[0].begin() + 2);
    turned.insert(turned.end(), {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)});
    turned.insert(turned.end(), exif.begin(), exif.end());
    turned.insert(turned.end(), jpegs[0].begin() + 2, jpegs[0].end());
    add("jpeg_exif", turned, true);
  }
  if (!pngs.empty()) add("png_cut", Bytes(pngs[0].begin(), pngs[0].begin() + std::ptrdiff_t(pngs[0].size() / 2)), false);
  add("text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, false);
  add("empty", Bytes{}, false);
}

void AddPackSeeds(std::vector<Seed>& seeds) {
  Bytes pixels;
  // 53 bytes: 17 whole three-byte pixels and 2 bytes left over.
  for (unsigned i = 0; i < 3 * 17 + 2; ++i) pixels.push_back(Pattern(i, i / 3, i % 3));
  // Mode 1: three signed bytes of channel widths.
  const std::uint8_t widths[][3] = {{5, 6, 5}, {5, 5, 5}, {8, 8, 8}, {4, 4, 4}, {1, 1, 1}, {10, 11, 11}, {0, 6, 5}};
  for (const auto& w : widths) {
    const std::string name = std::to_string(w[0]) + std::to_string(w[1]) + std::to_string(w[2]) + ".bin";
    // Only the 0, 6, 5 entry, with no bits for its first channel, carries false.
    seeds.push_back({"pack", name, Concat({1, w[0], w[1], w[2]}, pixels), w[0] != 0});
  }
  Bytes wide{0};
  // Added up in 32 bits, these widths would overflow.
  for (std::int32_t w : {2147483647, 2147483647, 8}) AppendLE32(wide, w);
  seeds.push_back({"pack", "huge_widths.bin", Concat(wide, pixels), false});
}

}  // namespace

const std::vector<std::string>& HarnessNames() {
  static const std::vector<std::string> names = {"bmp_rect", "bmp_header", "png", "jpeg", "rgb_image", "pack", "load"};
  return names;
}

std::vector<Seed> MakeSeedCorpus() {
  std::vector<Seed> seeds;
  std::vector<Bytes> pngs, jpegs;
  AddBmpSeeds(seeds);
  AddPngSeeds(seeds, &pngs);
  AddJpegSeeds(seeds, &jpegs);
  AddImagePointerSeeds(seeds, pngs, jpegs);
  AddLoadSeeds(seeds, pngs, jpegs);
  AddPackSeeds(seeds);
  return seeds;
}

}  // namespace kafx::fuzz
