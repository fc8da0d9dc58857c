#include "kafx/images/detail/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>

#include "kafx/base/file_service.h"
#include "kafx/images/detail/decode_limits.h"

namespace {

// libjpeg's error manager with a way back: its fatal error jumps to the
// recovery point of RunJpeg instead of ending the process. Warnings keep
// the standard manager's course (decoding goes on) but, like every message,
// are not printed.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf recovery;
};

void PrintNothing(j_common_ptr) {}

[[noreturn]] void ReturnToRecoveryPoint(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->recovery, 1);
}

// Everything one decompression touches, kept outside the function that sets
// the recovery point so that its values are well defined after a jump.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError error;
  unsigned width;
  unsigned height;
  unsigned char* pixels;  // owned here until the job succeeds
};

// Reads the header of the stream (and with decode, the pixels) into job.
// The one function with a recovery point: it holds only plain data, so a jump
// back skips no destructor.
bool RunJpeg(JpegJob* job, std::FILE* stream, bool decode) {
  job->cinfo.err = jpeg_std_error(&job->error.manager);
  job->error.manager.error_exit = ReturnToRecoveryPoint;
  job->error.manager.output_message = PrintNothing;
  if (setjmp(job->error.recovery)) {
    jpeg_destroy_decompress(&job->cinfo);
    std::free(job->pixels);
    job->pixels = nullptr;
    return false;
  }
  jpeg_create_decompress(&job->cinfo);
  jpeg_stdio_src(&job->cinfo, stream);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  // Gray files are widened to RGB by libjpeg itself; every other parameter
  // stays at its default (full size, RGB out of YCbCr).
  if (decode && job->cinfo.jpeg_color_space == JCS_GRAYSCALE) job->cinfo.out_color_space = JCS_RGB;
  // The output size without starting decompression (which, for progressive
  // files, would decode every scan just to report it).
  jpeg_calc_output_dimensions(&job->cinfo);
  const JDIMENSION width = job->cinfo.output_width;
  const JDIMENSION height = job->cinfo.output_height;
  if (!decode) {
    job->width = width;
    job->height = height;
    jpeg_destroy_decompress(&job->cinfo);
    return true;
  }

  const std::size_t bytes = kafx::detail::RgbBufferBytes(width, height);
  if (job->cinfo.out_color_components != 3 || bytes == 0) {
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  job->pixels = static_cast<unsigned char*>(std::malloc(bytes));
  if (!job->pixels) {
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  jpeg_start_decompress(&job->cinfo);
  // Each scanline is written straight into its place in the buffer.
  const std::size_t stride = std::size_t(width) * 3;
  while (job->cinfo.output_scanline < height) {
    JSAMPROW row = job->pixels + std::size_t(job->cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) {
      jpeg_destroy_decompress(&job->cinfo);
      std::free(job->pixels);
      job->pixels = nullptr;
      return false;
    }
  }
  jpeg_finish_decompress(&job->cinfo);
  jpeg_destroy_decompress(&job->cinfo);
  job->width = width;
  job->height = height;
  return true;
}

}  // namespace

bool GetJpegDimensions(const char* file, unsigned* width, unsigned* height) {
  KaFile f = KaWinApp::Current().GetFile(file, true, false);
  std::FILE* stream = f.GetStream();
  if (!stream) return false;
  JpegJob job{};
  if (!RunJpeg(&job, stream, false)) return false;
  if (width) *width = job.width;
  if (height) *height = job.height;
  return true;
}

unsigned char* ExtractJpegPixels(const char* file, unsigned* width, unsigned* height) {
  if (!file) return nullptr;
  KaFile f = KaWinApp::Current().GetFile(file, true, false);
  std::FILE* stream = f.GetStream();
  if (!stream) return nullptr;
  JpegJob job{};
  if (!RunJpeg(&job, stream, true)) return nullptr;
  if (width) *width = job.width;
  if (height) *height = job.height;
  return job.pixels;
}

unsigned char* ExtractJpegPixels(const char* file) { return ExtractJpegPixels(file, nullptr, nullptr); }
