#include "kafx/images/detail/png_reader.h"

#include <png.h>

#include <cstdlib>

#include "kafx/base/file_service.h"
#include "kafx/images/detail/decode_limits.h"

namespace {

// Everything one read touches, kept outside the function that sets the
// recovery point so that its values are well defined after a jump.
struct PngJob {
  png_structp png;
  png_infop info;
  png_bytep* rows;  // owned here while the image is read
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colorType;
};

// The significant bits to shift by, or false when the sBIT chunk holds a
// value libpng cannot shift by: 0, or more than the samples have.
bool UsableSignificantBits(const png_color_8& stored, int colorType, int bitDepth, png_color_8* shift) {
  const int depth = colorType == PNG_COLOR_TYPE_PALETTE ? 8 : bitDepth;
  const auto usable = [depth](int bits) { return bits >= 1 && bits <= depth; };
  if (colorType & PNG_COLOR_MASK_COLOR) {
    if (!usable(stored.red) || !usable(stored.green) || !usable(stored.blue)) return false;
    *shift = stored;
  } else {
    // Gray is widened to RGB before the shift, so its value serves all three.
    if (!usable(stored.gray)) return false;
    shift->red = shift->green = shift->blue = shift->gray = stored.gray;
  }
  // Alpha is dropped before the shift.
  shift->alpha = static_cast<png_byte>(depth);
  return true;
}

// libpng's messages are not printed: an error returns to the recovery point
// and the call fails, a warning is dropped.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Reads the header of the stream, and with pixels the image (which must be
// expectWidth x expectHeight). The one function with a recovery point: it
// holds only plain data, so libpng's jump back skips no destructor.
bool RunPng(PngJob* job, std::FILE* stream, unsigned char* pixels, png_uint_32 expectWidth,
            png_uint_32 expectHeight) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  if (!job->png) return false;
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_read_struct(&job->png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(job->png))) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    std::free(job->rows);
    job->rows = nullptr;
    return false;
  }
  // Only the chunks the decode uses are read: IHDR, PLTE, tRNS, IDAT and
  // IEND (libpng always handles those) and sBIT. Every other chunk is
  // skipped unread. libpng reads some ancillary chunks whole into memory
  // before checking them, and its length cap only warns: a 75-byte file
  // claiming a 1.8 GiB sCAL chunk had that much allocated.
  static const png_byte kSignificantBits[] = {'s', 'B', 'I', 'T', '\0'};
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_AS_DEFAULT, kSignificantBits, 1);
  png_init_io(job->png, stream);
  png_set_sig_bytes(job->png, 0);
  png_read_info(job->png, job->info);
  png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType, nullptr, nullptr,
               nullptr);

  if (pixels) {
    // The buffer was sized from an earlier read of the header: if the file
    // has changed since, decoding would write past it.
    if (job->width != expectWidth || job->height != expectHeight) {
      png_destroy_read_struct(&job->png, &job->info, nullptr);
      return false;
    }
    png_set_strip_16(job->png);
    png_set_strip_alpha(job->png);
    png_set_packing(job->png);
    if (job->colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(job->png);
    if (job->colorType == PNG_COLOR_TYPE_GRAY && job->bitDepth < 8) png_set_expand(job->png);
    if (!(job->colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job->png);
    png_color_8p stored = nullptr;
    png_color_8 shift;
    if (png_get_valid(job->png, job->info, PNG_INFO_sBIT) && png_get_sBIT(job->png, job->info, &stored) &&
        stored && UsableSignificantBits(*stored, job->colorType, job->bitDepth, &shift)) {
      png_set_shift(job->png, &shift);
    }
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    // Whatever the file, the rows must now be 3 bytes a pixel.
    const std::size_t stride = std::size_t(job->width) * 3;
    if (png_get_rowbytes(job->png, job->info) != stride) {
      png_destroy_read_struct(&job->png, &job->info, nullptr);
      return false;
    }
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job->height));
    if (!job->rows) {
      png_destroy_read_struct(&job->png, &job->info, nullptr);
      return false;
    }
    for (png_uint_32 y = 0; y < job->height; ++y) job->rows[y] = pixels + y * stride;
    png_read_image(job->png, job->rows);
    std::free(job->rows);
    job->rows = nullptr;
    png_read_end(job->png, nullptr);
  }
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return true;
}

}  // namespace

bool ReadPng(const char* file, unsigned* width, unsigned* height, unsigned char* pixels) {
  const png_uint_32 expectWidth = width ? *width : 0;
  const png_uint_32 expectHeight = height ? *height : 0;
  KaFile f = KaWinApp::Current().GetFile(file, true, false);
  std::FILE* stream = f.GetStream();
  if (!stream) return false;
  PngJob job{};
  if (!RunPng(&job, stream, pixels, expectWidth, expectHeight)) return false;
  if (width) *width = job.width;
  if (height) *height = job.height;
  return true;
}

bool GetPngDimensions(const char* file, unsigned* width, unsigned* height) {
  return ReadPng(file, width, height, nullptr);
}

unsigned char* ExtractPngPixels(const char* file, unsigned* width, unsigned* height) {
  unsigned w = 0, h = 0;
  if (!ReadPng(file, &w, &h, nullptr)) return nullptr;
  const std::size_t bytes = kafx::detail::RgbBufferBytes(w, h);
  if (bytes == 0) return nullptr;
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
  if (!pixels) return nullptr;
  if (!ReadPng(file, &w, &h, pixels)) {
    std::free(pixels);
    return nullptr;
  }
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

unsigned char* ExtractPngPixels(const char* file) { return ExtractPngPixels(file, nullptr, nullptr); }
