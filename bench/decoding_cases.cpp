// Case 7: decoding a 1920 x 1080 PNG and JPEG (written here, with libpng and
// libjpeg, into the output directory) to 3-byte RGB pixels:
// ExtractPngPixels and ExtractJpegPixels against libpng and libjpeg called
// directly into one buffer (the limit: kafx reads through them) and against
// stb_image. Peak memory of one decode is measured in a fresh child process
// (its maximum resident size less that of a child that decodes nothing).

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// libjpeg's header needs the standard I/O declarations first.
#include <jpeglib.h>

#include "cases.h"
#include "fixtures.h"
#include "kafx/images/detail/jpeg_reader.h"
#include "kafx/images/detail/png_reader.h"

#ifdef KAFX_BENCH_STB
#include <stb_image.h>
#endif

namespace kafx_bench {
namespace {

// Compare reads kWidth * kHeight * 3 bytes from both buffers, so each decoder has to return
// tightly packed RGB of this size: 1920 * 1080 * 3 = 6,220,800 bytes, the 6075 KiB quoted by
// FinishDecodingCases.
constexpr int kWidth = 1920, kHeight = 1080;
const AreaSize kSize{kWidth, kHeight};

std::string PngPath() { return OutputDirectory() + "/decode.png"; }
std::string JpegPath() { return OutputDirectory() + "/decode.jpg"; }

// Something a game would load: smooth gradients, hard-edged discs and a
// little noise, so that neither codec has it too easy.
std::vector<unsigned char> Picture() {
  std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
  // A fixed seed gives the same picture on every run, so figures from different runs compare the
  // same work.
  std::uint32_t noise = 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The unsigned product wraps modulo 2^32, which the generator relies on; signed arithmetic
      // would overflow.
      noise = noise * 1103515245u + 12345u;
      // Bits 16 to 19 give 0 to 15, so n runs from -8 to 7. The same n goes to all three channels,
      // which varies brightness rather than hue.
      const int n = int((noise >> 16) & 15) - 8;
      int r = x * 255 / kWidth, g = y * 255 / kHeight, b = 128 + int(100 * std::sin((x + y) * 0.01));
      const int dx = (x % 240) - 120, dy = (y % 240) - 120;
      // The picture is tiled in 240 x 240 squares with a disc of radius 80 at the centre of each.
      // Swapping red and blue inside it makes the hard edge: (200, 120) has dx = 80, dy = 0, and
      // 6400 < 6400 fails, so it lies just outside.
      if (dx * dx + dy * dy < 80 * 80) std::swap(r, b);
      unsigned char* p = &rgb[(std::size_t(y) * kWidth + x) * 3];
      // The noise can leave the byte range: at x = 1919 red is 254, and 254 + 7 = 261 would wrap
      // to 5 without the clamp.
      p[0] = static_cast<unsigned char>(std::clamp(r + n, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(g + n, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(b + n, 0, 255));
    }
  }
  return rgb;
}

// Writes the picture as 8-bit RGB without interlacing, the layout DirectPng depends on when it
// sizes its rows. Returns false when the file cannot be opened, written or closed.
bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must stand before the calls that write.
  // Destroying the write struct does not close the file, hence the separate fclose.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgb[std::size_t(y) * kWidth * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what stdio still buffers, so a full disk may show only in its result.
  return std::fclose(f) == 0;
}

bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr error;
  // The error manager must be in place before jpeg_create_compress, which already reports through
  // it. The standard one exits the process on a fatal error, so false comes only from fopen or
  // fclose.
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, which is why it is set first. They also reset the
  // quantisation tables, so the quality has to follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline itself; the loop needs no counter of its own.
  while (c.next_scanline < c.image_height) {
    // JSAMPROW is not const, though the compressor only reads the row.
    JSAMPROW row = const_cast<unsigned char*>(&rgb[std::size_t(c.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// libpng straight into one buffer: the file is 8-bit RGB, so no
// transformation is needed.
unsigned char* DirectPng(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Both pointers change after setjmp. Without volatile their values would be indeterminate once
  // libpng jumps back, and the error branch frees them. If the error comes before the allocations
  // they are still null, which free accepts.
  unsigned char* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    std::fclose(f);
    return nullptr;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  pixels = static_cast<unsigned char*>(std::malloc(std::size_t(w) * h * 3));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  // All row pointers lead into one block, so png_read_image leaves the picture contiguous, as
  // Compare expects.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + std::size_t(y) * w * 3;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Only the table of row pointers is freed here; the pixels pass to the caller, who releases them
  // with std::free.
  std::free(rows);
  std::fclose(f);
  return pixels;
}

// Decodes into one malloc block that the caller frees. Null means that the file could not be
// opened; a fatal libjpeg error ends the process through the standard error manager.
unsigned char* DirectJpeg(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  jpeg_decompress_struct d;
  jpeg_error_mgr error;
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  // The output size and component count are final only after jpeg_start_decompress. For a colour
  // JPEG decoded to RGB the stride is 1920 * 3 = 5760 bytes.
  const std::size_t stride = std::size_t(d.output_width) * d.output_components;
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(stride * d.output_height));
  while (d.output_scanline < d.output_height) {
    // output_scanline is advanced by jpeg_read_scanlines, so each pass aims at the next row of the
    // block.
    JSAMPROW row = pixels + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return pixels;
}

#ifdef KAFX_BENCH_STB
// The last argument asks for three channels whatever the file holds, which keeps the buffer the
// same shape as the other decoders'. Null on failure.
unsigned char* Stb(const char* path) {
  int w = 0, h = 0, n = 0;
  return stbi_load(path, &w, &h, &n, 3);
}
#endif

// One decoder under test. decode returns a buffer the caller releases with std::free, or null on
// failure; png selects which of the two test files it is given.
struct Decoder {
  const char* kase;
  const char* implementation;
  std::function<unsigned char*(const char*)> decode;
  bool png;
};

// The list is static because the registered benchmarks keep references to its entries until they
// run. The child process looks its decoder up in the same list, so the names match on both sides.
const std::vector<Decoder>& Decoders() {
  static const std::vector<Decoder> decoders = {
      {"7-png", "kafx", [](const char* p) { return ExtractPngPixels(p); }, true},
      {"7-png", "libpng direct", DirectPng, true},
#ifdef KAFX_BENCH_STB
      {"7-png", "stb_image", Stb, true},
#endif
      {"7-jpeg", "kafx", [](const char* p) { return ExtractJpegPixels(p); }, false},
      {"7-jpeg", "libjpeg-turbo direct", DirectJpeg, false},
#ifdef KAFX_BENCH_STB
      {"7-jpeg", "stb_image", Stb, false},
#endif
  };
  return decoders;
}

// "" when b matches a: exactly, or for stb's JPEG decoder (its own IDCT and
// chroma upsampling) within a stated tolerance.
std::string Compare(const unsigned char* a, const unsigned char* b, bool exact) {
  if (!a || !b) return "decode failed";
  const std::size_t n = std::size_t(kWidth) * kHeight * 3;
  std::size_t far = 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Widening to int keeps the difference signed: 3 - 5 is -2, and its absolute value 2.
    const int d = std::abs(int(a[i]) - int(b[i]));
    if (exact && d != 0) return "pixels differ from kafx's at byte " + std::to_string(i);
    sum += d;
    if (d > 16) ++far;
  }
  const double mean = sum / double(n);
  // n / 1000 is 6220 here, so up to 6220 bytes may be more than 16 levels apart, provided the mean
  // difference is at most 2.
  if (mean > 2.0 || far > n / 1000) {
    char text[128];
    std::snprintf(text, sizeof text, "pixels differ from kafx's: mean %.2f, %zu bytes off by more than 16", mean, far);
    return text;
  }
  return "";
}


// The test images, written on first use (so that a run filtered to other
// cases does not pay for them).
bool FilesWritten() {
  // The initialiser runs once, so a failure is remembered and not retried. The JPEG is not
  // attempted when the PNG fails.
  static const bool written = [] {
    const std::vector<unsigned char> picture = Picture();
    return WritePng(PngPath(), picture) && WriteJpeg(JpegPath(), picture);
  }();
  return written;
}

// Set as soon as a decoding benchmark starts, so that FinishDecodingCases starts no child
// processes in a run whose filter left this case out.
bool decodingRan = false;

}  // namespace

void RegisterDecodingCases() {
#ifndef KAFX_BENCH_STB
  Note("stb_image (libstb-dev) not found: the stb_image decoding cases are skipped");
#endif
  for (const Decoder& d : Decoders()) {
    Register(d.kase, kSize.Name(), d.implementation, [&d](benchmark::State& state) {
      decodingRan = true;
      if (!FilesWritten()) {
        state.SkipWithError(("cannot write the test images into " + OutputDirectory()).c_str());
        return;
      }
      const std::string path = d.png ? PngPath() : JpegPath();
      // Each peer is compared with kafx's output before the timing starts; kafx is the reference
      // and needs no check.
      if (std::strcmp(d.implementation, "kafx") != 0) {
        unsigned char* ours = d.png ? ExtractPngPixels(path.c_str()) : ExtractJpegPixels(path.c_str());
        unsigned char* theirs = d.decode(path.c_str());
        // PNG is lossless, so its decoders must agree exactly. Only stb_image on JPEG gets the
        // tolerance.
        const bool exact = d.png || std::strcmp(d.implementation, "stb_image") != 0;
        const std::string mismatch = Compare(ours, theirs, exact);
        std::free(ours);
        std::free(theirs);
        if (!mismatch.empty()) {
          state.SkipWithError(mismatch.c_str());
          return;
        }
      }
      for (auto _ : state) {
        unsigned char* pixels = d.decode(path.c_str());
        benchmark::DoNotOptimize(pixels);
        // Freeing inside the loop keeps memory flat and makes allocation and release part of the
        // time for every decoder alike.
        std::free(pixels);
      }
      state.SetItemsProcessed(state.iterations() * kSize.Pixels());
    });
  }
  Note("case 7: direct libpng and libjpeg-turbo output checked bit for bit against kafx's, stb_image's PNG as "
       "well; stb_image's JPEG decoder rounds its own way: mean difference at most 2 levels and at most 0.1% of "
       "bytes more than 16 apart");
}

void FinishDecodingCases() {
  if (!decodingRan || !FilesWritten()) return;
  Extra("Peak memory of one 1920x1080 decode (rise of the peak resident size of a fresh process; the RGB output "
        "alone is 6075 KiB):");
  for (const Decoder& d : Decoders()) {
    // Implementation names repeat across the two formats, so the child is told both parts, as in
    // "7-png:kafx". A failed measurement prints as -1.
    const long peak = ChildPeakKiB("--peak-memory", std::string(d.kase) + ":" + d.implementation, d.png ? PngPath() : JpegPath());
    char line[160];
    std::snprintf(line, sizeof line, "  %-8s %-22s %8ld KiB", d.kase, d.implementation, peak);
    Extra(line);
  }
}

int RunPeakMemoryChild(const std::string& implementation, const std::string& file) {
  for (const Decoder& d : Decoders()) {
    if (implementation != std::string(d.kase) + ":" + d.implementation) continue;
    return PrintPeakRise([&] {
      unsigned char* pixels = d.decode(file.c_str());
      const bool decoded = pixels != nullptr;
      // Freeing before the peak is read does no harm: the high-water mark does not fall when
      // memory is released.
      std::free(pixels);
      return decoded;
    });
  }
  // No decoder has that name. Any non-zero exit status makes ChildPeakKiB report -1.
  return 2;
}

}  // namespace kafx_bench
