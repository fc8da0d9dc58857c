#include "image_writers.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#include <stdlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  const char* base = std::getenv("KAFX_TEST_TMP");
  std::error_code error;
  // An empty variable counts as unset. The error_code overloads keep a filesystem failure from
  // throwing; it then shows as mkdtemp failing.
  fs::path parent = base && *base ? fs::path(base) : fs::temp_directory_path(error);
  fs::create_directories(parent, error);
  std::string templ = (parent / "kafx-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer. On
  // failure root_ stays empty, which tells the destructor there is nothing to remove.
  if (mkdtemp(templ.data())) root_ = templ;
}

ScratchDir::~ScratchDir() {
  if (root_.empty()) return;
  std::error_code error;
  fs::remove_all(root_, error);
}

std::string ScratchDir::Path(const std::string& name) const { return root_ + "/" + name; }

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = Path(name);
  WriteFileBytes(path, bytes);
  return path;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- BMP ---------------------------------------------------------------------

unsigned char PatternByte(int x, int y, int k) { return static_cast<unsigned char>(x * 37 + y * 101 + k * 13 + 5); }

// Overwrites in place and never grows the vector: offset + 2 bytes must already exist.
void PutLE16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<unsigned char>(value);
  bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

void PutLE32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

Bytes EncodeBmp(const BmpImage& image) {
  const int bits = image.bitsPerPixel;
  const int bpp = bits / 8;  // 0 below 8 bits: rows of packed palette indices
  // Packed pixels round up to whole bytes, then to a multiple of 4. At 5 pixels of 4 bits, 20 bits
  // take 3 bytes and the stride is 4.
  const std::size_t rowBytes = (std::size_t(image.width) * bits + 7) / 8;
  const std::size_t stride = (rowBytes + 3) / 4 * 4;
  const std::size_t paletteEntries = bits <= 8 ? std::size_t(1) << bits : 0;
  // With 4 bits the 16 palette entries take 64 bytes, so the pixels start at 118; from 16 bits up
  // there is no palette and they start at 54.
  const std::size_t pixelOffset = 54 + 4 * paletteEntries;
  const std::size_t fileSize = pixelOffset + stride * image.height;

  Bytes bytes(fileSize, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutLE32(bytes, 2, static_cast<std::uint32_t>(fileSize));
  PutLE32(bytes, kBmpPixelOffsetField, static_cast<std::uint32_t>(pixelOffset));
  PutLE32(bytes, 14, 40);
  PutLE32(bytes, kBmpWidthField, static_cast<std::uint32_t>(image.width));
  // The cast keeps the two's complement bits, so a top-down height of 2 is stored as 0xFFFFFFFE.
  PutLE32(bytes, kBmpHeightField, static_cast<std::uint32_t>(image.topDown ? -image.height : image.height));
  PutLE16(bytes, 26, 1);
  PutLE16(bytes, kBmpBitsField, static_cast<std::uint16_t>(bits));
  PutLE32(bytes, 34, static_cast<std::uint32_t>(stride * image.height));
  // A gray palette from black to white.
  for (std::size_t i = 0; i < paletteEntries; ++i) {
    // Dividing by the last index makes the ramp end exactly at 255: with 16 entries the step is
    // 17. The fourth byte of each entry keeps its initial 0.
    const auto gray = static_cast<unsigned char>(i * 255 / (paletteEntries - 1));
    bytes[54 + 4 * i] = bytes[55 + 4 * i] = bytes[56 + 4 * i] = gray;
  }
  for (int y = 0; y < image.height; ++y) {
    // y counts from the top of the image, stored from the start of the pixel data: in a bottom-up
    // file of 3 rows, y 0 lands in stored row 2.
    const int stored = image.topDown ? y : image.height - 1 - y;
    unsigned char* row = bytes.data() + pixelOffset + stride * stored;
    for (std::size_t i = 0; i < stride; ++i) {
      if (i >= rowBytes) {
        row[i] = 0xEE;
      } else if (!image.pixels.empty()) {
        // Supplied pixels must hold rowBytes * height bytes, as the source has no padding to skip.
        row[i] = image.pixels[rowBytes * y + i];
      } else if (bpp == 0) {
        // Several pixels share a byte here, so the byte index stands in for x; dividing by bpp
        // would divide by zero.
        row[i] = PatternByte(static_cast<int>(i), y, 0);
      } else {
        // At 24 bits, byte 7 of a row is byte 1 of pixel 2.
        row[i] = PatternByte(static_cast<int>(i) / bpp, y, static_cast<int>(i) % bpp);
      }
    }
  }
  return bytes;
}

Bytes EncodeBmp(int width, int height, int bitsPerPixel, bool topDown) {
  BmpImage image;
  image.width = width;
  image.height = height;
  image.bitsPerPixel = bitsPerPixel;
  image.topDown = topDown;
  return EncodeBmp(image);
}

// ---- PNG ---------------------------------------------------------------------

namespace {

// Everything between setjmp and a libpng error is plain data.
bool WritePngStream(std::FILE* out, const PngImage& image, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, out);
  if (image.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, image.filters);
  png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  const int entries = static_cast<int>(image.palette.size() / 3);
  for (int i = 0; i < entries && i < 256; ++i) {
    palette[i].red = image.palette[3 * i];
    palette[i].green = image.palette[3 * i + 1];
    palette[i].blue = image.palette[3 * i + 2];
  }
  if (entries > 0) png_set_PLTE(png, info, palette, entries);
  if (!image.trans.empty()) {
    png_set_tRNS(png, info, image.trans.data(), static_cast<int>(image.trans.size()), nullptr);
  }
  png_write_info_before_PLTE(png, info);
  if (!image.sbit.empty()) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("sBIT"), image.sbit.data(), image.sbit.size());
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const PngImage& image) {
  const std::size_t channels = image.colorType == kPngRgb ? 3 : image.colorType == kPngRgba ? 4
                             : image.colorType == kPngGrayAlpha ? 2 : 1;
  const std::size_t rowBytes = (image.width * channels * image.bitDepth + 7) / 8;
  // Checked before the file is opened, so short input creates nothing.
  if (image.rows.size() < rowBytes * image.height) return false;
  std::vector<png_bytep> rows(image.height);
  for (unsigned y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.rows.data() + y * rowBytes);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = WritePngStream(out, image, rows.data());
  // fclose comes first in the expression so that it runs even after a failed write; it also
  // reports data that could not be flushed.
  return std::fclose(out) == 0 && ok;
}

namespace {

void PutBE32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

}  // namespace

// Data shorter than the signature and IHDR together is left unchanged.
void SetPngSize(Bytes& png, std::uint32_t width, std::uint32_t height) {
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
  if (png.size() < 33) return;
  PutBE32(png, 16, width);
  PutBE32(png, 20, height);
  // The CRC covers the chunk's type and its 13 data bytes, 17 from offset 12, so it must be
  // computed after both sizes are in.
  PutBE32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
}

// ---- JPEG --------------------------------------------------------------------

namespace {

// manager must stay the first member: libjpeg keeps only a pointer to it, which JpegWriteFailed
// casts back to reach jump.
struct JpegWriteError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default ends the process.
void JpegWriteFailed(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegWriteError*>(cinfo->err)->jump, 1); }

struct JpegWriter {
  jpeg_compress_struct cinfo;
  JpegWriteError error;
};

bool WriteJpegStream(JpegWriter* w, std::FILE* out, int width, int height, int components, const unsigned char* samples) {
  w->cinfo.err = jpeg_std_error(&w->error.manager);
  // Has to follow jpeg_std_error, which fills in the default handlers.
  w->error.manager.error_exit = JpegWriteFailed;
  if (setjmp(w->error.jump)) {
    jpeg_destroy_compress(&w->cinfo);
    return false;
  }
  jpeg_create_compress(&w->cinfo);
  jpeg_stdio_dest(&w->cinfo, out);
  w->cinfo.image_width = static_cast<JDIMENSION>(width);
  w->cinfo.image_height = static_cast<JDIMENSION>(height);
  w->cinfo.input_components = components;
  w->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  // Derives the file's colour space and component table from in_color_space, so that is set
  // before, and quality and sampling after.
  jpeg_set_defaults(&w->cinfo);
  jpeg_set_quality(&w->cinfo, 100, TRUE);
  for (int c = 0; c < w->cinfo.num_components; ++c) {
    w->cinfo.comp_info[c].h_samp_factor = 1;
    w->cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&w->cinfo, TRUE);
  while (w->cinfo.next_scanline < w->cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + std::size_t(w->cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&w->cinfo, &row, 1);
  }
  jpeg_finish_compress(&w->cinfo);
  jpeg_destroy_compress(&w->cinfo);
  return true;
}

}  // namespace

bool WriteJpeg(const std::string& path, int width, int height, int components, const Bytes& samples) {
  if (samples.size() < std::size_t(width) * height * components) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  // Held here and passed by pointer, so its contents survive the longjmp. Zeroing it lets the
  // cleanup run even if creation fails early.
  JpegWriter writer{};
  const bool ok = WriteJpegStream(&writer, out, width, height, components, samples.data());
  return std::fclose(out) == 0 && ok;
}

bool SetJpegSize(Bytes& jpeg, std::uint16_t width, std::uint16_t height) {
  // FF C0..C2 length(2) precision(1) height(2) width(2).
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
      // Height comes before width in the marker, the reverse of the parameters. Only the first
      // match is changed.
      jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
      jpeg[i + 6] = static_cast<unsigned char>(height);
      jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
      jpeg[i + 8] = static_cast<unsigned char>(width);
      return true;
    }
  }
  return false;
}
