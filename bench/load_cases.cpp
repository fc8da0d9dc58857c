// Case 14: a 1920 x 1080 PNG and JPEG loaded into a 32-bit surface (words
// 0xAARRGGBB), and a 32-bit surface saved as PNG.
//   14-load-png, 14-load-jpeg: KaLoadImage against
//     direct      libpng or libjpeg-turbo called directly with the same
//                 output (bytes b, g, r, a) into a buffer of their own, then
//                 one copy into the surface: what kafx would cost if it
//                 decoded anywhere but into the surface itself;
//     stb_image   stbi_load with 4 channels, then the red-blue swap into the
//                 surface;
//     SDL2_image  IMG_Load, then SDL_ConvertSurfaceFormat to ARGB8888.
//   14-save-png: KaEncodePng against libpng called directly with its
//     defaults (zlib level 6, libpng's own filter choice, RGB), both into
//     memory so that the disk is not timed;
//   14-save-png-bytes: the size of each saved file, in KiB (in the column
//     of the figures: one untimed encode, reported as KiB "a second").
// Every peer's surface is checked against kafx's before it is timed. Peak
// memory of one load is measured in a fresh child process, as for case 7.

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
#include "kafx/images/image_file.h"

#ifdef KAFX_BENCH_STB
#include <stb_image.h>
#endif
#ifdef KAFX_BENCH_SDL2_IMAGE
#include <SDL_image.h>
#endif

namespace kafx_bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const AreaSize kSize{kWidth, kHeight};

std::string PngPath() { return OutputDirectory() + "/load.png"; }
std::string JpegPath() { return OutputDirectory() + "/load.jpg"; }

// A photo-like picture: gradients, hard-edged discs and a little noise.
KaSurface Picture() {
  KaSurface s;
  if (!s.Allocate(kWidth, kHeight, KaSurface::RGB_32)) std::abort();
  std::uint32_t noise = 7;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int((noise >> 16) & 15) - 8;
      int r = x * 255 / kWidth, g = y * 255 / kHeight, b = 128 + int(100 * std::sin((x - y) * 0.013));
      const int dx = (x % 200) - 100, dy = (y % 200) - 100;
      if (dx * dx + dy * dy < 70 * 70) std::swap(r, g);
      s.SetColor(x, y, KaColorFromRGB(BYTE(std::clamp(r + n, 0, 255)), BYTE(std::clamp(g + n, 0, 255)),
                                      BYTE(std::clamp(b + n, 0, 255))));
    }
  }
  return s;
}

bool WriteJpegFile(const std::string& path, const KaSurface& picture) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr error;
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;  // the surface's words
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = picture.Row(int(c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// The test files, written on first use.
bool FilesWritten() {
  static const bool written = [] {
    const KaSurface picture = Picture();
    return KaSavePng(PngPath().c_str(), picture) && WriteJpegFile(JpegPath(), picture);
  }();
  return written;
}

// What a load gives: a surface, and for SDL2_image the SDL surface under it.
struct Loaded {
  KaSurface surface;
#ifdef KAFX_BENCH_SDL2_IMAGE
  SDL_Surface* sdl = nullptr;
  ~Loaded() { SDL_FreeSurface(sdl); }
#endif
};

// Each row of a w x h buffer of 32-bit words into the surface.
void CopyInto(KaSurface& out, const unsigned char* pixels, int w, int h) {
  if (!out.Allocate(w, h, KaSurface::RGB_32)) return;
  for (int y = 0; y < h; ++y) std::memcpy(out.Row(y), pixels + std::size_t(y) * w * 4, std::size_t(w) * 4);
}

// ---- Direct: the libraries with the same output, then one copy ------------

// The file is 8-bit RGB: the transformations kafx asks for reduce to the
// swap and the filler here.
bool DirectPng(const char* path, Loaded& loaded) {
  KaSurface& out = loaded.surface;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  unsigned char* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  pixels = static_cast<unsigned char*>(std::malloc(std::size_t(w) * h * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + std::size_t(y) * w * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  std::fclose(f);
  CopyInto(out, pixels, int(w), int(h));
  std::free(pixels);
  return true;
}

bool DirectJpeg(const char* path, Loaded& loaded) {
  KaSurface& out = loaded.surface;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  jpeg_decompress_struct d;
  jpeg_error_mgr error;
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  const std::size_t stride = std::size_t(d.output_width) * 4;
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(stride * d.output_height));
  // Up to 16 rows a call, as kafx reads them.
  JSAMPROW rows[16];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = pixels + stride * (d.output_scanline + i);
    jpeg_read_scanlines(&d, rows, n);
  }
  const int w = int(d.output_width), h = int(d.output_height);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  CopyInto(out, pixels, w, h);
  std::free(pixels);
  return true;
}

#ifdef KAFX_BENCH_STB
// Bytes r, g, b, a become the words 0xAARRGGBB.
bool Stb(const char* path, Loaded& loaded) {
  KaSurface& out = loaded.surface;
  int w = 0, h = 0, n = 0;
  unsigned char* rgba = stbi_load(path, &w, &h, &n, 4);
  if (!rgba) return false;
  if (out.Allocate(w, h, KaSurface::RGB_32)) {
    for (int y = 0; y < h; ++y) {
      const unsigned char* p = rgba + std::size_t(y) * w * 4;
      std::uint32_t* row = Pixels32(out, y);
      for (int x = 0; x < w; ++x, p += 4) {
        row[x] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      }
    }
  }
  stbi_image_free(rgba);
  return !out.IsEmpty();
}
#endif

#ifdef KAFX_BENCH_SDL2_IMAGE
// IMG_Load's surface (RGB24 for these files) converted to ARGB8888, whose
// words are the surface's: wrapped, not copied, and freed with the load.
bool Sdl(const char* path, Loaded& out) {
  SDL_Surface* loaded = IMG_Load(path);
  if (!loaded) return false;
  out.sdl = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  return out.sdl &&
         out.surface.Wrap(out.sdl->pixels, out.sdl->w, out.sdl->h, out.sdl->pitch, KaSurface::RGB_32);
}
#endif

struct Loader {
  const char* kase;
  const char* implementation;
  std::function<bool(const char*, Loaded&)> load;
  bool png;
};

bool Kafx(const char* path, Loaded& out) { return KaLoadImage(path, out.surface); }

const std::vector<Loader>& Loaders() {
  static const std::vector<Loader> loaders = {
      {"14-load-png", "kafx", Kafx, true},
      {"14-load-png", "direct", DirectPng, true},
#ifdef KAFX_BENCH_STB
      {"14-load-png", "stb_image", Stb, true},
#endif
#ifdef KAFX_BENCH_SDL2_IMAGE
      {"14-load-png", "SDL2_image", Sdl, true},
#endif
      {"14-load-jpeg", "kafx", Kafx, false},
      {"14-load-jpeg", "direct", DirectJpeg, false},
#ifdef KAFX_BENCH_STB
      {"14-load-jpeg", "stb_image", Stb, false},
#endif
#ifdef KAFX_BENCH_SDL2_IMAGE
      {"14-load-jpeg", "SDL2_image", Sdl, false},
#endif
  };
  return loaders;
}

// "" when b's words match a's: exactly, or for a JPEG decoder of its own
// (stb_image rounds its IDCT and upsampling its own way) within a stated
// tolerance.
std::string CompareLoads(const KaSurface& a, const KaSurface& b, bool exact) {
  if (a.IsEmpty() || b.IsEmpty()) return "load failed";
  if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
  if (exact) return CompareExact(Pixels32(a), a.Pitch() / 4, Pixels32(b), b.Pitch() / 4, kWidth, kHeight);
  std::int64_t far = 0;
  double sum = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t p = Pixels32(a, y)[x], q = Pixels32(b, y)[x];
      if ((p >> 24) != (q >> 24)) return "alpha differs from kafx's";
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        sum += d;
        far += d > 16;
      }
    }
  }
  const double mean = sum / (3.0 * kSize.Pixels());
  if (mean > 2.0 || far > 3 * kSize.Pixels() / 1000) {
    char text[128];
    std::snprintf(text, sizeof text, "pixels differ from kafx's: mean %.2f, %lld channels off by more than 16", mean,
                  static_cast<long long>(far));
    return text;
  }
  return "";
}

// ---- Saving -------------------------------------------------------------

struct Memory {
  std::vector<unsigned char> bytes;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Memory*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + n);
}
void NoFlush(png_structp) {}

// libpng with KaEncodePng's settings: RGB at zlib level 6, the rows given as
// the surface's words with the swap and the filler dropped by libpng.
bool DirectSave(const KaSurface& s, Memory& out) {
  out.bytes.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, png_uint_32(s.Width()), png_uint_32(s.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < s.Height(); ++y) png_write_row(png, s.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}


bool loadRan = false;

}  // namespace

void RegisterLoadCases() {
#ifndef KAFX_BENCH_SDL2_IMAGE
  Note("SDL2_image (libsdl2-image-dev) not found: the SDL2_image loading cases are skipped");
#endif
  for (const Loader& l : Loaders()) {
    Register(l.kase, kSize.Name(), l.implementation, [&l](benchmark::State& state) {
      loadRan = true;
      if (!FilesWritten()) {
        state.SkipWithError(("cannot write the test images into " + OutputDirectory()).c_str());
        return;
      }
      const std::string path = l.png ? PngPath() : JpegPath();
      std::string mismatch;
      if (std::strcmp(l.implementation, "kafx") != 0) {
        Loaded ours, theirs;
        (void)KaLoadImage(path.c_str(), ours.surface);
        l.load(path.c_str(), theirs);
        mismatch = CompareLoads(ours.surface, theirs.surface, l.png || std::strcmp(l.implementation, "direct") == 0);
      }
      TimeUnlessMismatch(state, mismatch, kSize.Pixels(), [&] {
        Loaded loaded;
        l.load(path.c_str(), loaded);
        benchmark::DoNotOptimize(loaded.surface.Bits());
      });
    });
  }
  Note("case 14: every load checked against kafx's surface: PNG and direct libjpeg-turbo bit for bit, the JPEG "
       "decoders of stb_image and SDL2_image within a mean of 2 levels and 0.1% of channels more than 16 apart; "
       "kafx's saved file loads back as the picture; 14-save-png-bytes shows each saved file's size in KiB in the "
       "Mpx/s column");

  const auto save = [](bool direct) {
    return [direct](benchmark::State& state) {
      const KaSurface picture = Picture();
      std::vector<unsigned char> ours;
      Memory theirs;
      std::string mismatch;
      if (!KaEncodePng(picture, ours) || !DirectSave(picture, theirs)) mismatch = "a save failed";
      KaSurface back;
      if (mismatch.empty() && (!KaLoadImageFromMemory(ours.data(), ours.size(), back) ||
                               !CompareExact(Pixels32(back), back.Pitch() / 4, Pixels32(picture),
                                             picture.Pitch() / 4, kWidth, kHeight, 0x00FFFFFF)
                                    .empty())) {
        mismatch = "the saved file does not load back as the picture";
      }
      TimeUnlessMismatch(state, mismatch, kSize.Pixels(), [&] {
        if (direct) {
          DirectSave(picture, theirs);
          benchmark::DoNotOptimize(theirs.bytes.data());
        } else {
          (void)KaEncodePng(picture, ours);
          benchmark::DoNotOptimize(ours.data());
        }
      });
    };
  };
  Register("14-save-png", kSize.Name(), "kafx", save(false));
  Register("14-save-png", kSize.Name(), "libpng direct", save(true));
  // The size rides in the figures' column: one encode a run, timed by hand
  // as one second, with KiB x 10^6 items.
  const auto bytes = [](bool direct) {
    return [direct](benchmark::State& state) {
      const KaSurface picture = Picture();
      std::vector<unsigned char> ours;
      Memory theirs;
      std::size_t size = 0;
      for (auto _ : state) {
        if (direct ? !DirectSave(picture, theirs) : !KaEncodePng(picture, ours)) {
          state.SkipWithError("the save failed");
          return;
        }
        size = direct ? theirs.bytes.size() : ours.size();
        state.SetIterationTime(1.0);
      }
      state.SetItemsProcessed(std::int64_t(double(state.iterations()) * double(size) / 1024.0 * 1e6));
    };
  };
  Register("14-save-png-bytes", kSize.Name(), "kafx", bytes(false))->UseManualTime();
  Register("14-save-png-bytes", kSize.Name(), "libpng direct", bytes(true))->UseManualTime();
}

void FinishLoadCases() {
  if (!loadRan || !FilesWritten()) return;
  Extra("Peak memory of one 1920x1080 load into a 32-bit surface (rise of the peak resident size of a fresh "
        "process; the surface alone is 8100 KiB):");
  for (const Loader& l : Loaders()) {
    const long peak = ChildPeakKiB("--load-peak-memory", std::string(l.kase) + ":" + l.implementation, l.png ? PngPath() : JpegPath());
    char line[160];
    std::snprintf(line, sizeof line, "  %-12s %-12s %8ld KiB", l.kase, l.implementation, peak);
    Extra(line);
  }
}

int RunLoadPeakMemoryChild(const std::string& implementation, const std::string& file) {
  for (const Loader& l : Loaders()) {
    if (implementation != std::string(l.kase) + ":" + l.implementation) continue;
    return PrintPeakRise([&] {
      Loaded loaded;
      return l.load(file.c_str(), loaded);
    });
  }
  return 2;
}

}  // namespace kafx_bench
