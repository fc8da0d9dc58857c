#include "kafx/images/image_file.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#include "kafx/base/file_service.h"

namespace {

using Word = std::uint32_t;

void Fail(KaImageError* error, KaImageError::CODE code, const char* detail) {
  if (error) error->Set(code, detail);
}

// CANNOT_WRITE with the system's reason after ours, when it gave one.
void FailWriting(KaImageError* error, const char* what, int reason) {
  char detail[200];
  if (reason != 0) {
    std::snprintf(detail, sizeof detail, "%s: %s", what, std::strerror(reason));
  } else {
    std::snprintf(detail, sizeof detail, "%s", what);
  }
  Fail(error, KaImageError::CANNOT_WRITE, detail);
}

// Why the file service could not open path. The default service opens only
// regular files, so a directory, a device or a pipe is told apart from a
// name that is missing or unreadable, each with the system's reason.
void FailOpening(KaImageError* error, const char* path, int openReason) {
  char detail[200];
  struct stat info;
  if (::stat(path, &info) != 0) {
    std::snprintf(detail, sizeof detail, "the file cannot be opened: %s", std::strerror(errno));
    Fail(error, KaImageError::NOT_FOUND, detail);
  } else if (S_ISDIR(info.st_mode)) {
    Fail(error, KaImageError::NOT_A_FILE, "the name is a directory");
  } else if (!S_ISREG(info.st_mode)) {
    Fail(error, KaImageError::NOT_A_FILE, "the name is a device, a pipe or a socket, not a regular file");
  } else {
    std::snprintf(detail, sizeof detail, "the file cannot be opened: %s",
                  std::strerror(openReason != 0 ? openReason : EACCES));
    Fail(error, KaImageError::NOT_FOUND, detail);
  }
}

// ---- Where the bytes come from --------------------------------------------

// A file's stream or a block of memory, read front to back.
struct ByteSource {
  std::FILE* stream;
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;

  std::size_t Read(void* out, std::size_t n) {
    if (stream) return std::fread(out, 1, n, stream);
    const std::size_t take = n < size - pos ? n : size - pos;
    if (take) std::memcpy(out, data + pos, take);
    pos += take;
    return take;
  }
  // Skips n bytes; false when the data ends first.
  bool Skip(std::size_t n) {
    unsigned char scrap[512];
    while (n > 0) {
      const std::size_t step = n < sizeof scrap ? n : sizeof scrap;
      if (Read(scrap, step) != step) return false;
      n -= step;
    }
    return true;
  }
};

bool TooManyPixels(std::uint64_t width, std::uint64_t height) {
  return height != 0 && width > std::uint64_t(KaImageError::kMaxImagePixels) / height;
}

bool AllocateFor(KaSurface& out, std::uint64_t width, std::uint64_t height, KaImageError* error) {
  if (TooManyPixels(width, height)) {
    Fail(error, KaImageError::TOO_LARGE, "the image has more pixels than the loader's limit");
    return false;
  }
  if (!out.Allocate(int(width), int(height), KaSurface::RGB_32)) {
    Fail(error, KaImageError::TOO_LARGE, "out of memory for the image");
    return false;
  }
  return true;
}

// ---- PNG --------------------------------------------------------------------

struct PngLoad {
  png_structp png;
  png_infop info;
  ByteSource* source;
  KaSurface* out;
  png_bytep* rows;  // owned here while the image is read
  KaImageError::CODE code;
  char message[200];
};

[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
  auto* load = static_cast<PngLoad*>(png_get_error_ptr(png));
  if (load->code == KaImageError::NONE) load->code = KaImageError::CORRUPT;
  if (load->message[0] == '\0') std::snprintf(load->message, sizeof load->message, "libpng: %s", message);
  png_longjmp(png, 1);
}

// Warnings (an odd ancillary chunk, say) do not stop the load and are not
// printed.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* load = static_cast<PngLoad*>(png_get_io_ptr(png));
  if (load->source->Read(out, n) != n) {
    std::snprintf(load->message, sizeof load->message, "the file ends early");
    png_error(png, "the file ends early");
  }
}

// The one function with a recovery point; it holds only plain data, so
// libpng's jump back skips no destructor. The eight signature bytes have
// been read already.
bool RunPngLoad(PngLoad* job) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, PngFailed, PngWarning);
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
  // Sizes are judged by the loader's own limit, with its own reason.
  png_set_user_limits(job->png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Only the chunks the decode needs are read (IHDR, PLTE, tRNS, IDAT, IEND);
  // libpng reads some ancillary chunks whole into memory before checking them.
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_read_fn(job->png, job, PngRead);
  png_set_sig_bytes(job->png, 8);
  png_read_info(job->png, job->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(job->png, job->info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  if (TooManyPixels(width, height)) {
    job->code = KaImageError::TOO_LARGE;
    std::snprintf(job->message, sizeof job->message, "%u x %u pixels is more than the loader's limit", width, height);
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }

  // Whatever the file, rows of bytes b, g, r, a: the surface's own words.
  const bool transparency = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
  png_set_expand(job->png);  // palette to RGB, gray to 8 bits, tRNS to alpha
  png_set_strip_16(job->png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job->png);
  png_set_bgr(job->png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != std::size_t(width) * 4) png_error(job->png, "unexpected row layout");

  job->code = KaImageError::TOO_LARGE;
  if (!job->out->Allocate(int(width), int(height), KaSurface::RGB_32)) {
    std::snprintf(job->message, sizeof job->message, "out of memory for the image");
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!job->rows) {
    std::snprintf(job->message, sizeof job->message, "out of memory for the image");
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  job->code = KaImageError::NONE;
  // libpng writes straight into the surface's rows.
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->out->Row(int(y));
  png_read_image(job->png, job->rows);
  png_read_end(job->png, nullptr);
  std::free(job->rows);
  job->rows = nullptr;
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return true;
}

bool LoadPng(ByteSource& source, KaSurface& out, KaImageError* error) {
  PngLoad job{};
  job.source = &source;
  job.out = &out;
  if (RunPngLoad(&job)) return true;
  if (job.code == KaImageError::NONE) job.code = KaImageError::TOO_LARGE;
  Fail(error, job.code, job.message[0] ? job.message : "libpng could not start");
  return false;
}

// ---- JPEG ---------------------------------------------------------------

struct JpegLoad {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr manager;
  std::jmp_buf recovery;
  KaSurface* out;
  KaImageError::CODE code;
  char message[JMSG_LENGTH_MAX + 16];
};

JpegLoad* JobOf(j_common_ptr cinfo) {
  return reinterpret_cast<JpegLoad*>(reinterpret_cast<char*>(cinfo) - offsetof(JpegLoad, cinfo));
}

void KeepJpegMessage(JpegLoad* job, j_common_ptr cinfo) {
  if (job->message[0] != '\0') return;
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  std::snprintf(job->message, sizeof job->message, "libjpeg: %s", text);
}

[[noreturn]] void JpegFailed(j_common_ptr cinfo) {
  JpegLoad* job = JobOf(cinfo);
  if (job->code == KaImageError::NONE) job->code = KaImageError::CORRUPT;
  KeepJpegMessage(job, cinfo);
  std::longjmp(job->recovery, 1);
}

// The warnings (level -1) that say pixel data is missing or damaged: libjpeg
// goes on and patches the picture with gray or garbage, so the load fails
// with the first of them. Others (junk between markers, an odd JFIF
// revision or Adobe transform code, a bad ICC marker) leave the pixels whole
// and are ignored, as are trace messages; nothing is printed.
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
  if (level >= 0 || !Damaging(cinfo->err->msg_code)) return;
  JpegLoad* job = JobOf(cinfo);
  KeepJpegMessage(job, cinfo);
  job->code = KaImageError::CORRUPT;
}

void JpegSilent(j_common_ptr) {}

// The one function with a recovery point; it holds only plain data.
bool RunJpegLoad(JpegLoad* job, ByteSource* source) {
  job->cinfo.err = jpeg_std_error(&job->manager);
  job->manager.error_exit = JpegFailed;
  job->manager.emit_message = JpegMessage;
  job->manager.output_message = JpegSilent;
  if (setjmp(job->recovery)) {
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  jpeg_create_decompress(&job->cinfo);
  if (source->stream) {
    jpeg_stdio_src(&job->cinfo, source->stream);
  } else {
    jpeg_mem_src(&job->cinfo, source->data, static_cast<unsigned long>(source->size));
  }
  jpeg_read_header(&job->cinfo, TRUE);
  if (job->code != KaImageError::NONE) std::longjmp(job->recovery, 1);
  const J_COLOR_SPACE space = job->cinfo.jpeg_color_space;
  if (space == JCS_CMYK || space == JCS_YCCK) {
    job->code = KaImageError::UNSUPPORTED;
    std::snprintf(job->message, sizeof job->message,
                  "a CMYK JPEG file (its colours need the file's colour profile)");
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  // libjpeg-turbo writes the surface's words itself: b, g, r and 0xFF.
  job->cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&job->cinfo);
  const JDIMENSION width = job->cinfo.output_width, height = job->cinfo.output_height;
  if (TooManyPixels(width, height)) {
    job->code = KaImageError::TOO_LARGE;
    std::snprintf(job->message, sizeof job->message, "%u x %u pixels is more than the loader's limit",
                  unsigned(width), unsigned(height));
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  if (!job->out->Allocate(int(width), int(height), KaSurface::RGB_32)) {
    job->code = KaImageError::TOO_LARGE;
    std::snprintf(job->message, sizeof job->message, "out of memory for the image");
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  jpeg_start_decompress(&job->cinfo);
  // Each scanline goes straight into its row of the surface, several at a
  // time where the decoder's output buffer holds several.
  JSAMPROW rows[16];
  while (job->cinfo.output_scanline < height) {
    const JDIMENSION first = job->cinfo.output_scanline;
    JDIMENSION n = height - first < 16 ? height - first : 16;
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = job->out->Row(int(first + i));
    if (jpeg_read_scanlines(&job->cinfo, rows, n) == 0) std::longjmp(job->recovery, 1);
    if (job->code != KaImageError::NONE) std::longjmp(job->recovery, 1);
  }
  jpeg_finish_decompress(&job->cinfo);
  const bool damaged = job->code != KaImageError::NONE;
  jpeg_destroy_decompress(&job->cinfo);
  return !damaged;
}

bool LoadJpeg(ByteSource& source, KaSurface& out, KaImageError* error) {
  // The decoder reads the file from its first byte.
  if (source.stream && std::fseek(source.stream, 0, SEEK_SET) != 0) {
    Fail(error, KaImageError::UNSUPPORTED, "the file's stream cannot be read from its start again");
    return false;
  }
  source.pos = 0;
  JpegLoad job{};
  job.out = &out;
  if (RunJpegLoad(&job, &source)) return true;
  if (job.code == KaImageError::NONE) job.code = KaImageError::CORRUPT;
  Fail(error, job.code, job.message[0] ? job.message : "libjpeg: the data ends early");
  return false;
}

// ---- BMP ------------------------------------------------------------------

std::uint32_t LE32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t LE16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// One channel of a bit-field pixel: its mask's bits, widened or narrowed to
// 8 by repeating or dropping low bits (5-bit 31 gives 255).
struct Channel {
  int shift = 0;
  int bits = 0;
  explicit Channel(std::uint32_t mask = 0) {
    if (mask == 0) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  Word Get(std::uint32_t pixel, Word none) const {
    if (bits == 0) return none;
    Word v = (pixel >> shift) & ((std::uint64_t(1) << bits) - 1);
    if (bits >= 8) return v >> (bits - 8);
    Word wide = 0;
    for (int have = 0; have < 8; have += bits) wide = (wide << bits) | v;
    // The repeated copies fill at least 8 bits; keep the top 8.
    int total = ((8 + bits - 1) / bits) * bits;
    return (wide >> (total - 8)) & 0xFF;
  }
};

bool LoadBmp(ByteSource& source, const unsigned char* signature, KaSurface& out, KaImageError* error) {
  // The 14-byte file header (its first 8 bytes already read), then the info
  // header of at least 40 bytes and up to the 124 of version 5.
  unsigned char head[14 + 124] = {};
  std::memcpy(head, signature, 8);
  if (source.Read(head + 8, 6 + 4) != 10) {
    Fail(error, KaImageError::CORRUPT, "the BMP headers are cut short");
    return false;
  }
  const std::uint32_t infoSize = LE32(head + 14);
  if (infoSize < 40) {
    Fail(error, KaImageError::UNSUPPORTED, "an OS/2 BMP file (an information header under 40 bytes)");
    return false;
  }
  const std::size_t kept = infoSize < 124 ? infoSize : 124;
  if (source.Read(head + 18, kept - 4) != kept - 4 || !source.Skip(infoSize - kept)) {
    Fail(error, KaImageError::CORRUPT, "the BMP headers are cut short");
    return false;
  }
  std::uint64_t consumed = 14 + std::uint64_t(infoSize);
  const std::uint32_t pixelOffset = LE32(head + 10);
  const std::int64_t width = std::int32_t(LE32(head + 18));
  const std::int64_t storedHeight = std::int32_t(LE32(head + 22));
  const unsigned bits = LE16(head + 28);
  const std::uint32_t compression = LE32(head + 30);
  const std::uint32_t colorsUsed = LE32(head + 46);
  const bool topDown = storedHeight < 0;
  const std::int64_t height = topDown ? -storedHeight : storedHeight;
  if (width <= 0 || height <= 0) {
    Fail(error, KaImageError::CORRUPT, "the BMP header gives no size");
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    Fail(error, KaImageError::UNSUPPORTED, "a BMP depth other than 1, 4, 8, 16, 24 or 32 bits");
    return false;
  }
  // 0: plain rows; 3 and 6: plain rows with channel masks.
  const bool bitFields = compression == 3 || compression == 6;
  if (compression != 0 && !(bitFields && (bits == 16 || bits == 32))) {
    Fail(error, KaImageError::UNSUPPORTED, "a compressed BMP file (run-length, JPEG or PNG inside)");
    return false;
  }

  // Masks: in the header from version 2 on, else right behind it.
  Channel red, green, blue, alpha;
  if (bitFields) {
    unsigned char masks[16] = {};
    const int wanted = compression == 6 ? 16 : 12;
    if (infoSize >= 52) {
      std::memcpy(masks, head + 54, infoSize >= 56 ? 16 : 12);
    } else {
      if (source.Read(masks, std::size_t(wanted)) != std::size_t(wanted)) {
        Fail(error, KaImageError::CORRUPT, "the BMP channel masks are cut short");
        return false;
      }
      consumed += std::size_t(wanted);
    }
    red = Channel(LE32(masks));
    green = Channel(LE32(masks + 4));
    blue = Channel(LE32(masks + 8));
    if (compression == 6 || infoSize >= 56) alpha = Channel(LE32(masks + 12));
  } else if (bits == 16) {
    red = Channel(0x7C00);
    green = Channel(0x03E0);
    blue = Channel(0x001F);
  }

  Word palette[256];
  for (Word& entry : palette) entry = 0xFF000000;
  if (bits <= 8) {
    const std::uint32_t most = 1u << bits;
    const std::uint32_t entries = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
    for (std::uint32_t i = 0; i < entries; ++i) {
      unsigned char quad[4];
      if (consumed + 4 > pixelOffset || source.Read(quad, 4) != 4) break;  // a short palette: the rest black
      consumed += 4;
      palette[i] = 0xFF000000 | Word(quad[2]) << 16 | Word(quad[1]) << 8 | quad[0];
    }
  }
  if (pixelOffset < consumed || !source.Skip(std::size_t(pixelOffset - consumed))) {
    Fail(error, KaImageError::CORRUPT, "the BMP pixel offset lies inside its headers or past its end");
    return false;
  }

  if (!AllocateFor(out, std::uint64_t(width), std::uint64_t(height), error)) return false;
  const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
  unsigned char* row = static_cast<unsigned char*>(std::malloc(stride));
  if (!row) {
    out.Release();
    Fail(error, KaImageError::TOO_LARGE, "out of memory for the image");
    return false;
  }
  const int w = int(width);
  for (std::int64_t stored = 0; stored < height; ++stored) {
    if (source.Read(row, stride) != stride) {
      std::free(row);
      out.Release();
      Fail(error, KaImageError::CORRUPT, "the BMP file ends inside its pixel rows (truncated)");
      return false;
    }
    Word* words = reinterpret_cast<Word*>(out.Row(int(topDown ? stored : height - 1 - stored)));
    switch (bits) {
      case 1:
      case 4:
      case 8: {
        const unsigned mask = (1u << bits) - 1;
        for (int x = 0; x < w; ++x) {
          const std::size_t bit = std::size_t(x) * bits;
          const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
          words[x] = palette[index];
        }
        break;
      }
      case 24:
        for (int x = 0; x < w; ++x) {
          const unsigned char* p = row + 3 * std::size_t(x);
          words[x] = 0xFF000000 | Word(p[2]) << 16 | Word(p[1]) << 8 | p[0];
        }
        break;
      case 32:
        if (!bitFields) {
          // The fourth byte of a plain 32-bit file is unused: opaque.
          for (int x = 0; x < w; ++x) words[x] = LE32(row + 4 * std::size_t(x)) | 0xFF000000;
          break;
        }
        [[fallthrough]];
      case 16:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t v = bits == 16 ? LE16(row + 2 * std::size_t(x)) : LE32(row + 4 * std::size_t(x));
          words[x] = alpha.Get(v, 0xFF) << 24 | red.Get(v, 0) << 16 | green.Get(v, 0) << 8 | blue.Get(v, 0);
        }
        break;
    }
  }
  std::free(row);
  return true;
}

// ---- Loading --------------------------------------------------------------

// A 32-bit picture in another format: each colour through FromColor.
bool Convert(KaSurface& picture, KaSurface::FORMAT format, KaImageError* error) {
  if (format == KaSurface::RGB_32) return true;
  KaSurface converted;
  if (!converted.Allocate(picture.Width(), picture.Height(), format)) {
    Fail(error, KaImageError::TOO_LARGE, "out of memory for the image");
    return false;
  }
  if (format == KaSurface::RGB_32_NO_MASKS) {
    for (int y = 0; y < picture.Height(); ++y) std::memcpy(converted.Row(y), picture.Row(y), std::size_t(picture.Width()) * 4);
  } else {
    for (int y = 0; y < picture.Height(); ++y) {
      const Word* words = reinterpret_cast<const Word*>(picture.Row(y));
      for (int x = 0; x < picture.Width(); ++x) {
        converted.SetValue(x, y, converted.FromColor(KaSurface::ColorFromWord(KaSurface::RGB_32, words[x])));
      }
    }
  }
  picture = std::move(converted);
  return true;
}

bool Load(ByteSource& source, KaSurface& surface, KaImageError* error, KaSurface::FORMAT format) {
  if (int(format) < KaSurface::PALETTE_8 || int(format) > KaSurface::RGB_32_NO_MASKS) {
    Fail(error, KaImageError::UNSUPPORTED, "no such surface format");
    return false;
  }
  unsigned char signature[8] = {};
  const std::size_t got = source.Read(signature, sizeof signature);
  if (got == 0) {
    Fail(error, KaImageError::NOT_AN_IMAGE, "the file is empty");
    return false;
  }
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  KaSurface picture;
  bool loaded = false;
  if (got == 8 && std::memcmp(signature, kPng, 8) == 0) {
    loaded = LoadPng(source, picture, error);
  } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
    loaded = LoadJpeg(source, picture, error);
  } else if (got >= 2 && signature[0] == 'B' && signature[1] == 'M') {
    if (got < 8) {
      Fail(error, KaImageError::CORRUPT, "the BMP headers are cut short");
      return false;
    }
    loaded = LoadBmp(source, signature, picture, error);
  } else {
    Fail(error, KaImageError::NOT_AN_IMAGE, "the file starts as no BMP, PNG or JPEG file does");
    return false;
  }
  if (!loaded || !Convert(picture, format, error)) return false;
  surface = std::move(picture);
  if (error) error->Set(KaImageError::NONE, nullptr);
  return true;
}

// ---- Saving ---------------------------------------------------------------

// Where encoded bytes go: a file, or a growing malloc block.
struct ByteSink {
  std::FILE* stream;
  unsigned char* data;
  std::size_t size;
  std::size_t capacity;
  bool failed;
  int reason;  // errno of a failed file write, else 0

  void Write(const void* bytes, std::size_t n) {
    if (failed) return;
    if (stream) {
      errno = 0;
      failed = std::fwrite(bytes, 1, n, stream) != n;
      if (failed) reason = errno;
      return;
    }
    if (n > capacity - size) {
      std::size_t grown = capacity ? capacity : 4096;
      while (grown - size < n) {
        if (grown > SIZE_MAX / 2) {
          failed = true;
          return;
        }
        grown *= 2;
      }
      auto* bigger = static_cast<unsigned char*>(std::realloc(data, grown));
      if (!bigger) {
        failed = true;
        return;
      }
      data = bigger;
      capacity = grown;
    }
    std::memcpy(data + size, bytes, n);
    size += n;
  }
};

bool Is32(const KaSurface& surface) {
  return surface.Format() == KaSurface::RGB_32 || surface.Format() == KaSurface::RGB_32_NO_MASKS;
}

// Row y of surface as bytes b, g, r (and a, when alpha is kept) for formats
// other than the 32-bit ones.
void ConvertRow(const KaSurface& surface, int y, unsigned char* out, int channels) {
  for (int x = 0; x < surface.Width(); ++x, out += channels) {
    const DWORD color = surface.ToColor(surface.GetValue(x, y));  // 0x00BBGGRR
    out[0] = BYTE(color >> 16);
    out[1] = BYTE(color >> 8);
    out[2] = BYTE(color);
    if (channels == 4) out[3] = 0xFF;
  }
}

struct PngSave {
  png_structp png;
  png_infop info;
  const KaSurface* surface;
  ByteSink* sink;
  KaPngSettings settings;
  unsigned char* row;  // owned here: one converted row
  char message[200];
};

[[noreturn]] void PngSaveFailed(png_structp png, png_const_charp message) {
  auto* save = static_cast<PngSave*>(png_get_error_ptr(png));
  if (save->message[0] == '\0') std::snprintf(save->message, sizeof save->message, "libpng: %s", message);
  png_longjmp(png, 1);
}

void PngWrite(png_structp png, png_bytep bytes, png_size_t n) {
  auto* save = static_cast<PngSave*>(png_get_io_ptr(png));
  save->sink->Write(bytes, n);
  if (save->sink->failed) png_error(png, "the data cannot be written");
}

void PngFlush(png_structp) {}

// The one function with a recovery point; it holds only plain data.
bool RunPngSave(PngSave* job) {
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, PngSaveFailed, PngWarning);
  if (!job->png) return false;
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_write_struct(&job->png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(job->png))) {
    png_destroy_write_struct(&job->png, &job->info);
    std::free(job->row);
    job->row = nullptr;
    return false;
  }
  const KaSurface& surface = *job->surface;
  const bool words = Is32(surface);
  const bool alpha = words && job->settings.Alpha;
  png_set_write_fn(job->png, job, PngWrite, PngFlush);
  // Any surface can be written: libpng's default refuses more than a
  // million pixels a side, which the loader reads.
  png_set_user_limits(job->png, 0x7FFFFFFF, 0x7FFFFFFF);
  int level = job->settings.Compression;
  png_set_compression_level(job->png, level < 0 ? 0 : level > 9 ? 9 : level);
  png_set_IHDR(job->png, job->info, png_uint_32(surface.Width()), png_uint_32(surface.Height()), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  // Rows are handed over as bytes b, g, r, x (the 32-bit words themselves,
  // without a copy) or b, g, r: libpng swaps them and drops the x byte.
  png_set_bgr(job->png);
  if (words && !alpha) png_set_filler(job->png, 0, PNG_FILLER_AFTER);
  if (!words) {
    job->row = static_cast<unsigned char*>(std::malloc(std::size_t(surface.Width()) * 3));
    if (!job->row) png_error(job->png, "out of memory for a row");
  }
  for (int y = 0; y < surface.Height(); ++y) {
    if (words) {
      png_write_row(job->png, surface.Row(y));
    } else {
      ConvertRow(surface, y, job->row, 3);
      png_write_row(job->png, job->row);
    }
  }
  png_write_end(job->png, job->info);
  std::free(job->row);
  job->row = nullptr;
  png_destroy_write_struct(&job->png, &job->info);
  return true;
}

bool CheckSavable(const KaSurface& surface, KaImageError* error) {
  if (surface.IsEmpty()) {
    Fail(error, KaImageError::UNSUPPORTED, "the surface has no pixels");
    return false;
  }
  return true;
}

bool EncodePngTo(const KaSurface& surface, ByteSink& sink, KaImageError* error, const KaPngSettings& settings) {
  PngSave job{};
  job.surface = &surface;
  job.sink = &sink;
  job.settings = settings;
  if (RunPngSave(&job) && !sink.failed) return true;
  if (sink.failed) {
    FailWriting(error, "the data cannot be written", sink.reason);
  } else {
    Fail(error, KaImageError::TOO_LARGE, job.message[0] ? job.message : "libpng could not start");
  }
  return false;
}

void PutLE(unsigned char* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool EncodeBmpTo(const KaSurface& surface, ByteSink& sink, KaImageError* error) {
  const std::uint64_t width = std::uint64_t(surface.Width()), height = std::uint64_t(surface.Height());
  const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
  const std::uint64_t total = 54 + stride * height;
  if (total > 0xFFFFFFFFu) {
    Fail(error, KaImageError::TOO_LARGE, "the image is too large for a BMP file (4 GiB)");
    return false;
  }
  unsigned char header[54] = {'B', 'M'};
  PutLE(header + 2, std::uint32_t(total), 4);
  PutLE(header + 10, 54, 4);
  PutLE(header + 14, 40, 4);
  PutLE(header + 18, std::uint32_t(width), 4);
  PutLE(header + 22, std::uint32_t(height), 4);  // positive: rows bottom-up
  PutLE(header + 26, 1, 2);
  PutLE(header + 28, 24, 2);
  PutLE(header + 34, std::uint32_t(stride * height), 4);
  PutLE(header + 38, 2835, 4);  // 72 dots per inch
  PutLE(header + 42, 2835, 4);
  sink.Write(header, sizeof header);
  unsigned char* row = static_cast<unsigned char*>(std::calloc(std::size_t(stride), 1));
  if (!row) {
    Fail(error, KaImageError::TOO_LARGE, "out of memory for a row");
    return false;
  }
  for (int y = surface.Height() - 1; y >= 0 && !sink.failed; --y) {
    if (Is32(surface)) {
      const BYTE* words = surface.Row(y);
      for (std::uint64_t x = 0; x < width; ++x) std::memcpy(row + 3 * x, words + 4 * x, 3);
    } else {
      ConvertRow(surface, y, row, 3);
    }
    sink.Write(row, std::size_t(stride));
  }
  std::free(row);
  if (sink.failed) {
    FailWriting(error, "the data cannot be written", sink.reason);
    return false;
  }
  return true;
}

// Runs encode into a new file at path; a file not written whole is removed.
template <class Encode>
bool SaveFile(const char* path, KaImageError* error, Encode encode) {
  if (!path) {
    Fail(error, KaImageError::CANNOT_WRITE, "no file name");
    return false;
  }
  errno = 0;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    FailWriting(error, "the file cannot be created", errno);
    return false;
  }
  ByteSink sink{file, nullptr, 0, 0, false, 0};
  bool ok = encode(sink);
  errno = 0;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    FailWriting(error, "the data cannot be written", errno);
  }
  // Only a regular file is removed: a device or a pipe stays.
  struct stat info;
  if (!ok && ::stat(path, &info) == 0 && S_ISREG(info.st_mode)) std::remove(path);
  return ok;
}

template <class Encode>
bool SaveMemory(std::vector<unsigned char>& out, KaImageError* error, Encode encode) {
  ByteSink sink{nullptr, nullptr, 0, 0, false, 0};
  bool ok = encode(sink);
  if (ok) {
    try {
      out.assign(sink.data, sink.data + sink.size);
    } catch (...) {
      ok = false;
      Fail(error, KaImageError::TOO_LARGE, "out of memory for the encoded file");
    }
  }
  std::free(sink.data);
  return ok;
}

}  // namespace

void KaImageError::Set(CODE code, const char* detail) {
  Code = code;
  if (code == NONE) {
    Message[0] = '\0';
    return;
  }
  if (detail && *detail) {
    std::snprintf(Message, sizeof Message, "%s: %s", Describe(code), detail);
  } else {
    std::snprintf(Message, sizeof Message, "%s", Describe(code));
  }
}

const char* KaImageError::Describe(CODE code) {
  switch (code) {
    case NONE: return "no error";
    case NOT_FOUND: return "not found";
    case NOT_AN_IMAGE: return "not an image";
    case UNSUPPORTED: return "unsupported";
    case TOO_LARGE: return "too large";
    case CORRUPT: return "corrupt or truncated";
    case CANNOT_WRITE: return "cannot write";
    case NOT_A_FILE: return "not a file";
  }
  return "unknown error";
}

bool KaLoadImage(const char* path, KaSurface& surface, KaImageError* error, KaSurface::FORMAT format) {
  if (!path) {
    Fail(error, KaImageError::NOT_FOUND, "no file name");
    return false;
  }
  errno = 0;
  KaFile file = KaWinApp::Current().GetFile(path, true, false);
  const int openReason = errno;
  std::FILE* stream = file.IsOpen() ? file.GetStream() : nullptr;
  if (!stream) {
    FailOpening(error, path, openReason);
    return false;
  }
  ByteSource source{stream, nullptr, 0, 0};
  return Load(source, surface, error, format);
}

bool KaLoadImageFromMemory(const void* data, std::size_t size, KaSurface& surface, KaImageError* error,
                           KaSurface::FORMAT format) {
  if (!data) size = 0;
  ByteSource source{nullptr, static_cast<const unsigned char*>(data), size, 0};
  return Load(source, surface, error, format);
}

bool KaSavePng(const char* path, const KaSurface& surface, KaImageError* error, const KaPngSettings& settings) {
  if (!CheckSavable(surface, error)) return false;
  return SaveFile(path, error, [&](ByteSink& sink) { return EncodePngTo(surface, sink, error, settings); });
}

bool KaEncodePng(const KaSurface& surface, std::vector<unsigned char>& out, KaImageError* error,
                 const KaPngSettings& settings) {
  if (!CheckSavable(surface, error)) return false;
  return SaveMemory(out, error, [&](ByteSink& sink) { return EncodePngTo(surface, sink, error, settings); });
}

bool KaSaveBmp(const char* path, const KaSurface& surface, KaImageError* error) {
  if (!CheckSavable(surface, error)) return false;
  return SaveFile(path, error, [&](ByteSink& sink) { return EncodeBmpTo(surface, sink, error); });
}

bool KaEncodeBmp(const KaSurface& surface, std::vector<unsigned char>& out, KaImageError* error) {
  if (!CheckSavable(surface, error)) return false;
  return SaveMemory(out, error, [&](ByteSink& sink) { return EncodeBmpTo(surface, sink, error); });
}
