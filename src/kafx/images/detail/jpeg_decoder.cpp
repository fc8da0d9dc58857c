#include "kafx/images/detail/jpeg_decoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kafx/images/detail/decode_limits.h"

namespace kafx::detail {
namespace {

using Word = std::uint32_t;

enum class Mode { HEADER, WORDS, RGB };

// libjpeg's source manager over a stream-backed ByteSource (a memory block
// goes through jpeg_mem_src, without a copy).
struct StreamSource {
  jpeg_source_mgr manager;  // first: libjpeg's pointer to it is one to this
  ByteSource* source;
  JOCTET buffer[16384];
};

// Everything one session touches, kept outside the function that sets the
// recovery point so that its values are well defined after a jump.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr manager;
  std::jmp_buf recovery;
  StreamSource stream;
  Mode mode;
  ByteSource* source;
  KaSurface* surface;     // WORDS: the picture as stored
  unsigned char* pixels;  // RGB: owned here until the session succeeds
  JDIMENSION width, height;
  int orientation;
  KaImageError::CODE code;
  char message[JMSG_LENGTH_MAX + 16];
};

JpegJob* JobOf(j_common_ptr cinfo) {
  return reinterpret_cast<JpegJob*>(reinterpret_cast<char*>(cinfo) - offsetof(JpegJob, cinfo));
}

void KeepMessage(JpegJob* job, j_common_ptr cinfo) {
  if (job->message[0] != '\0') return;
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  std::snprintf(job->message, sizeof job->message, "libjpeg: %s", text);
}

[[noreturn]] void JpegFailed(j_common_ptr cinfo) {
  JpegJob* job = JobOf(cinfo);
  if (job->code == KaImageError::NONE) job->code = KaImageError::CORRUPT;
  KeepMessage(job, cinfo);
  std::longjmp(job->recovery, 1);
}

// The warnings (level -1) that say pixel data is missing or damaged: libjpeg
// goes on and patches the picture with gray or garbage, so a load fails
// with the first of them. Others (junk between markers, an odd JFIF
// revision or Adobe transform code, a bad ICC marker) leave the pixels whole
// and are ignored, as are trace messages. The RGB reader lets decoding go on
// after any warning. Nothing is printed.
bool Damaging(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void JpegMessage(j_common_ptr cinfo, int level) {
  JpegJob* job = JobOf(cinfo);
  if (job->mode != Mode::WORDS || level >= 0 || !Damaging(cinfo->err->msg_code)) return;
  KeepMessage(job, cinfo);
  job->code = KaImageError::CORRUPT;
}

void JpegSilent(j_common_ptr) {}

void StreamStart(j_decompress_ptr) {}
void StreamEnd(j_decompress_ptr) {}

// As libjpeg's own file source: at the end of the data, a warning and a
// made-up end marker, so that a truncated file decodes what it has.
boolean StreamFill(j_decompress_ptr cinfo) {
  auto* stream = reinterpret_cast<StreamSource*>(cinfo->src);
  std::size_t got = stream->source->Read(stream->buffer, sizeof stream->buffer);
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    stream->buffer[0] = 0xFF;
    stream->buffer[1] = JPEG_EOI;
    got = 2;
  }
  stream->manager.next_input_byte = stream->buffer;
  stream->manager.bytes_in_buffer = got;
  return TRUE;
}

void StreamSkip(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* manager = cinfo->src;
  if (count <= 0) return;
  while (std::size_t(count) > manager->bytes_in_buffer) {
    count -= long(manager->bytes_in_buffer);
    StreamFill(cinfo);
  }
  manager->next_input_byte += count;
  manager->bytes_in_buffer -= std::size_t(count);
}

void UseSource(JpegJob* job) {
  ByteSource& source = *job->source;
  if (source.Data()) {
    jpeg_mem_src(&job->cinfo, source.Data() + source.Position(),
                 static_cast<unsigned long>(source.Size() - source.Position()));
    return;
  }
  StreamSource& stream = job->stream;
  stream.source = &source;
  stream.manager.init_source = StreamStart;
  stream.manager.fill_input_buffer = StreamFill;
  stream.manager.skip_input_data = StreamSkip;
  stream.manager.resync_to_restart = jpeg_resync_to_restart;
  stream.manager.term_source = StreamEnd;
  stream.manager.bytes_in_buffer = 0;
  stream.manager.next_input_byte = nullptr;
  job->cinfo.src = &stream.manager;
}

// The orientation of the first APP1 marker that holds EXIF data.
int OrientationOf(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      return ExifOrientation(m->data, m->data_length);
    }
  }
  return 1;
}

bool Stop(JpegJob* job, KaImageError::CODE code, const char* message) {
  job->code = code;
  if (message) std::snprintf(job->message, sizeof job->message, "%s", message);
  jpeg_destroy_decompress(&job->cinfo);
  return false;
}

// Reads every scanline into rows of the destination, up to 16 a call (as
// many as the decoder's output buffer may hold).
void ReadRows(JpegJob* job) {
  const JDIMENSION height = job->cinfo.output_height;
  const std::size_t stride = std::size_t(job->cinfo.output_width) * 3;
  JSAMPROW rows[16];
  while (job->cinfo.output_scanline < height) {
    const JDIMENSION first = job->cinfo.output_scanline;
    const JDIMENSION n = height - first < 16 ? height - first : 16;
    for (JDIMENSION i = 0; i < n; ++i) {
      rows[i] = job->mode == Mode::WORDS ? job->surface->Row(int(first + i)) : job->pixels + (first + i) * stride;
    }
    if (jpeg_read_scanlines(&job->cinfo, rows, n) == 0) std::longjmp(job->recovery, 1);
    if (job->code != KaImageError::NONE) std::longjmp(job->recovery, 1);
  }
}

// The one function with a recovery point; it holds only plain data, so a
// jump back skips no destructor.
bool RunJpeg(JpegJob* job) {
  job->cinfo.err = jpeg_std_error(&job->manager);
  job->manager.error_exit = JpegFailed;
  job->manager.emit_message = JpegMessage;
  job->manager.output_message = JpegSilent;
  if (setjmp(job->recovery)) {
    jpeg_destroy_decompress(&job->cinfo);
    std::free(job->pixels);
    job->pixels = nullptr;
    if (job->mode == Mode::WORDS) job->surface->Release();
    return false;
  }
  jpeg_create_decompress(&job->cinfo);
  UseSource(job);
  if (job->mode == Mode::WORDS) jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return Stop(job, KaImageError::CORRUPT, nullptr);
  if (job->code != KaImageError::NONE) std::longjmp(job->recovery, 1);
  const J_COLOR_SPACE space = job->cinfo.jpeg_color_space;
  if (job->mode == Mode::WORDS) {
    if (space == JCS_CMYK || space == JCS_YCCK) {
      return Stop(job, KaImageError::UNSUPPORTED, "a CMYK JPEG file (its colours need the file's colour profile)");
    }
    // libjpeg-turbo writes the surface's words itself: b, g, r and 0xFF.
    job->cinfo.out_color_space = JCS_EXT_BGRA;
    job->orientation = OrientationOf(&job->cinfo);
  } else if (space == JCS_GRAYSCALE) {
    // Gray files are widened to RGB by libjpeg itself.
    job->cinfo.out_color_space = JCS_RGB;
  }
  // The output size without starting decompression (which, for progressive
  // files, would decode every scan just to report it).
  jpeg_calc_output_dimensions(&job->cinfo);
  job->width = job->cinfo.output_width;
  job->height = job->cinfo.output_height;
  if (job->mode == Mode::HEADER) {
    jpeg_destroy_decompress(&job->cinfo);
    return true;
  }
  if (job->mode == Mode::WORDS) {
    if (job->height != 0 && job->width > std::uint64_t(KaImageError::kMaxImagePixels) / job->height) {
      char text[120];
      std::snprintf(text, sizeof text, "%u x %u pixels is more than the loader's limit", unsigned(job->width),
                    unsigned(job->height));
      return Stop(job, KaImageError::TOO_LARGE, text);
    }
    if (!job->surface->Allocate(int(job->width), int(job->height), KaSurface::RGB_32)) {
      return Stop(job, KaImageError::TOO_LARGE, "out of memory for the image");
    }
  } else {
    const std::size_t bytes = RgbBufferBytes(job->width, job->height);
    if (job->cinfo.out_color_components != 3 || bytes == 0) return Stop(job, KaImageError::UNSUPPORTED, nullptr);
    job->pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!job->pixels) return Stop(job, KaImageError::TOO_LARGE, nullptr);
  }
  jpeg_start_decompress(&job->cinfo);
  ReadRows(job);
  jpeg_finish_decompress(&job->cinfo);
  if (job->code != KaImageError::NONE) std::longjmp(job->recovery, 1);
  jpeg_destroy_decompress(&job->cinfo);
  return true;
}

// The picture as a viewer shows it: stored (w x h) turned by orientation
// 2 to 8 into out (h x w for 5 to 8).
bool Turn(const KaSurface& stored, int orientation, KaSurface& out) {
  const int w = stored.Width(), h = stored.Height();
  const bool across = orientation >= 5;
  if (!out.Allocate(across ? h : w, across ? w : h, KaSurface::RGB_32)) return false;
  for (int y = 0; y < out.Height(); ++y) {
    Word* row = reinterpret_cast<Word*>(out.Row(y));
    for (int x = 0; x < out.Width(); ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                   // mirrored
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;   // half a turn
        case 4: sy = h - 1 - y; break;                   // mirrored upside down
        case 5: sx = y; sy = x; break;                   // transposed
        case 6: sx = y; sy = h - 1 - x; break;           // a quarter turn clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;   // transversed
        case 8: sx = w - 1 - y; sy = x; break;           // a quarter turn anticlockwise
      }
      row[x] = reinterpret_cast<const Word*>(stored.Row(sy))[sx];
    }
  }
  return true;
}

}  // namespace

int ExifOrientation(const unsigned char* data, std::size_t size) {
  // "Exif\0\0", then a TIFF header: byte order, 42, offset of the first IFD.
  if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const std::size_t n = size - 6;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return 1;
  }
  const auto u16 = [&](std::size_t at) {
    return little ? unsigned(tiff[at] | tiff[at + 1] << 8) : unsigned(tiff[at] << 8 | tiff[at + 1]);
  };
  const auto u32 = [&](std::size_t at) {
    return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                  : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
  };
  if (u16(2) != 42) return 1;
  const std::uint64_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 1;
  const unsigned entries = u16(std::size_t(ifd));
  for (unsigned i = 0; i < entries; ++i) {
    const std::uint64_t at = ifd + 2 + 12 * std::uint64_t(i);
    if (at > n || n - at < 12) return 1;
    // Tag 0x0112, one SHORT held in the first two bytes of the value field.
    if (u16(std::size_t(at)) != 0x0112) continue;
    if (u16(std::size_t(at) + 2) != 3 || u32(std::size_t(at) + 4) != 1) return 1;
    const unsigned value = u16(std::size_t(at) + 8);
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

bool DecodeJpegWords(ByteSource& source, KaSurface& out, KaImageError* error) {
  KaSurface stored;
  JpegJob job{};
  job.mode = Mode::WORDS;
  job.source = &source;
  job.surface = &stored;
  job.orientation = 1;
  if (!RunJpeg(&job)) {
    if (job.code == KaImageError::NONE) job.code = KaImageError::CORRUPT;
    if (error) error->Set(job.code, job.message[0] ? job.message : "libjpeg: the data ends early");
    return false;
  }
  if (job.orientation == 1) {
    out = std::move(stored);
    return true;
  }
  KaSurface turned;
  if (!Turn(stored, job.orientation, turned)) {
    if (error) error->Set(KaImageError::TOO_LARGE, "out of memory for the image");
    return false;
  }
  out = std::move(turned);
  return true;
}

bool DecodeJpegRgb(ByteSource& source, unsigned* width, unsigned* height, unsigned char** pixels) {
  JpegJob job{};
  job.mode = pixels ? Mode::RGB : Mode::HEADER;
  job.source = &source;
  if (!RunJpeg(&job)) return false;
  if (width) *width = job.width;
  if (height) *height = job.height;
  if (pixels) *pixels = job.pixels;
  return true;
}

}  // namespace kafx::detail
