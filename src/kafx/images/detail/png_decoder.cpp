#include "kafx/images/detail/png_decoder.h"

#include <libdeflate.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kafx/images/detail/decode_limits.h"

namespace kafx::detail {
namespace {

using Word = std::uint32_t;

bool TooManyPixels(std::uint64_t width, std::uint64_t height) {
  return height != 0 && width > std::uint64_t(KaImageError::kMaxImagePixels) / height;
}

// ---- The libpng session -----------------------------------------------------

enum class Mode { HEADER, WORDS, RGB };

// Everything one session touches, kept outside the function that sets the
// recovery point so that its values are well defined after a jump.
struct PngJob {
  Mode mode;
  ByteSource* source;
  KaSurface* surface;     // WORDS: allocated by the session
  unsigned char* pixels;  // RGB: the caller's buffer
  png_uint_32 expectWidth, expectHeight;
  png_structp png;
  png_infop info;
  png_bytep* rows;  // owned here while the image is read
  PngHeader header;
  KaImageError::CODE code;
  char message[200];
};

[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job->code == KaImageError::NONE) job->code = KaImageError::CORRUPT;
  if (job->message[0] == '\0') std::snprintf(job->message, sizeof job->message, "libpng: %s", message);
  png_longjmp(png, 1);
}

// Warnings (an odd ancillary chunk, say) do not stop the read and are not
// printed.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->source->Read(out, n) != n) {
    std::snprintf(job->message, sizeof job->message, "the file ends early");
    png_error(png, "the file ends early");
  }
}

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

// Ends a session that has not failed in libpng's eyes but will not go on.
bool Stop(PngJob* job, KaImageError::CODE code, const char* message) {
  job->code = code;
  if (message) std::snprintf(job->message, sizeof job->message, "%s", message);
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return false;
}

// Asks libpng for rows of the surface's words: b, g, r, a whatever the file.
bool RequestWords(PngJob* job) {
  const PngHeader& h = job->header;
  if (TooManyPixels(h.width, h.height)) {
    char text[120];
    std::snprintf(text, sizeof text, "%u x %u pixels is more than the loader's limit", unsigned(h.width),
                  unsigned(h.height));
    return Stop(job, KaImageError::TOO_LARGE, text);
  }
  const bool transparency = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
  png_set_expand(job->png);  // palette to RGB, gray to 8 bits, tRNS to alpha
  png_set_strip_16(job->png);
  if (!(h.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job->png);
  png_set_bgr(job->png);
  if (!(h.colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != std::size_t(h.width) * 4) png_error(job->png, "unexpected row layout");
  if (!job->surface->Allocate(int(h.width), int(h.height), KaSurface::RGB_32)) {
    return Stop(job, KaImageError::TOO_LARGE, "out of memory for the image");
  }
  return true;
}

// Asks libpng for 3 bytes a pixel, red first, into the caller's buffer.
bool RequestRgb(PngJob* job) {
  const PngHeader& h = job->header;
  // The buffer was sized from an earlier read of the header: if the file
  // has changed since, decoding would write past it.
  if (h.width != job->expectWidth || h.height != job->expectHeight) return Stop(job, KaImageError::CORRUPT, nullptr);
  png_set_strip_16(job->png);
  png_set_strip_alpha(job->png);
  png_set_packing(job->png);
  if (h.colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(job->png);
  if (h.colorType == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8) png_set_expand(job->png);
  if (!(h.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job->png);
  png_color_8p stored = nullptr;
  png_color_8 shift;
  if (png_get_valid(job->png, job->info, PNG_INFO_sBIT) && png_get_sBIT(job->png, job->info, &stored) && stored &&
      UsableSignificantBits(*stored, h.colorType, h.bitDepth, &shift)) {
    png_set_shift(job->png, &shift);
  }
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  // Whatever the file, the rows must now be 3 bytes a pixel.
  if (png_get_rowbytes(job->png, job->info) != std::size_t(h.width) * 3) return Stop(job, KaImageError::CORRUPT, nullptr);
  return true;
}

// The one function with a recovery point; it holds only plain data, so
// libpng's jump back skips no destructor.
bool RunPng(PngJob* job) {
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
    if (job->mode == Mode::WORDS) job->surface->Release();
    return false;
  }
  // The loader judges sizes by its own limit, with its own reason; the RGB
  // reader keeps libpng's (a million pixels a side).
  if (job->mode == Mode::WORDS) png_set_user_limits(job->png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Only the chunks the decode uses are read: IHDR, PLTE, tRNS, IDAT and
  // IEND (libpng always handles those), and sBIT for the RGB reader. Every
  // other chunk is skipped unread: libpng reads some ancillary chunks whole
  // into memory before checking them, and its length cap only warns (a
  // 75-byte file claiming a 1.8 GiB sCAL chunk had that much allocated).
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  if (job->mode == Mode::RGB) {
    static const png_byte kSignificantBits[] = {'s', 'B', 'I', 'T', '\0'};
    png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_AS_DEFAULT, kSignificantBits, 1);
  }
  png_set_read_fn(job->png, job, PngRead);
  png_set_sig_bytes(job->png, 0);
  png_read_info(job->png, job->info);
  PngHeader& h = job->header;
  png_get_IHDR(job->png, job->info, &h.width, &h.height, &h.bitDepth, &h.colorType, nullptr, nullptr, nullptr);
  if (job->mode == Mode::HEADER) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return true;
  }
  if (!(job->mode == Mode::WORDS ? RequestWords(job) : RequestRgb(job))) return false;

  job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h.height));
  if (!job->rows) {
    if (job->mode == Mode::WORDS) job->surface->Release();
    return Stop(job, KaImageError::TOO_LARGE, "out of memory for the image");
  }
  // libpng writes straight into the destination's rows.
  for (png_uint_32 y = 0; y < h.height; ++y) {
    job->rows[y] = job->mode == Mode::WORDS ? job->surface->Row(int(y)) : job->pixels + std::size_t(y) * h.width * 3;
  }
  png_read_image(job->png, job->rows);
  std::free(job->rows);
  job->rows = nullptr;
  png_read_end(job->png, nullptr);
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return true;
}

// ---- The whole-buffer route ---------------------------------------------------

enum class Whole {
  DONE,      // decoded into the surface
  NOT_MINE,  // a layout the route does not take
  FAILED,    // something is wrong: libpng is to say what
};

std::uint32_t BE32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}
constexpr std::uint32_t kIHDR = ChunkType("IHDR"), kPLTE = ChunkType("PLTE"), kTRNS = ChunkType("tRNS"),
                        kIDAT = ChunkType("IDAT"), kIEND = ChunkType("IEND");

// libpng's own caps on a chunk's length, which it enforces as errors: 8 MB
// for any chunk but IDAT, and for IDAT what the image could need.
constexpr std::uint32_t kChunkMost = 8000000;
std::uint64_t IdatMost(std::uint64_t width, std::uint64_t height, int channels, int depth) {
  const std::uint64_t rowFactor = width * std::uint64_t(channels) * (depth > 8 ? 2 : 1) + 1;
  std::uint64_t limit = height > 0xFFFFFFFFu / rowFactor ? 0x7FFFFFFFu : height * rowFactor;
  const std::uint64_t factor = rowFactor > 32566 ? 32566 : rowFactor;
  limit += 6 + 5 * (limit / factor + 1);
  if (limit > 0x7FFFFFFFu) limit = 0x7FFFFFFFu;
  return limit < kChunkMost ? kChunkMost : limit;
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads n bytes of a chunk's data into out and checks its CRC (which
// follows the data) over the type and the data.
bool ReadChecked(ByteSource& source, const unsigned char* type, unsigned char* out, std::size_t n) {
  unsigned char crc[4];
  if (source.Read(out, n) != n || source.Read(crc, 4) != 4) return false;
  return libdeflate_crc32(libdeflate_crc32(0, type, 4), out, n) == BE32(crc);
}

// The compressed image data of every IDAT chunk, one run of bytes: in place
// in a memory source while it is one chunk, else gathered at the free front
// of the surface (before the filtered rows) while it fits there, else on
// the heap.
class Gathered {
 public:
  Gathered(unsigned char* front, std::size_t frontSize, std::size_t hint)
      : front_(front), frontSize_(frontSize), hint_(hint) {}
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  ~Gathered() {
    if (onHeap_) std::free(room_);
  }

  const unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0 && !room_; }

  // A chunk read in place.
  void Borrow(const unsigned char* data, std::size_t size) {
    data_ = data;
    size_ = size;
  }
  // Room for n more bytes, counted once written with Add; null when
  // memory runs out.
  unsigned char* Extend(std::size_t n) {
    if (!room_ && size_ <= frontSize_) {
      if (size_) std::memcpy(front_, data_, size_);
      room_ = front_;
      data_ = front_;
      capacity_ = frontSize_;
    }
    if (!room_ || n > capacity_ - size_) {
      if (n > SIZE_MAX / 4 - size_) return nullptr;
      const std::size_t want = size_ + n;
      std::size_t grown = capacity_ * 2 > want ? capacity_ * 2 : want;
      // The rest of the file is a bound on the data still to come.
      if (hint_ >= want && !onHeap_) grown = hint_;
      if (grown < 65536) grown = 65536;
      auto* bigger = static_cast<unsigned char*>(onHeap_ ? std::realloc(room_, grown) : std::malloc(grown));
      if (!bigger) return nullptr;
      if (!onHeap_ && size_) std::memcpy(bigger, data_, size_);
      room_ = bigger;
      data_ = bigger;
      capacity_ = grown;
      onHeap_ = true;
    }
    return room_ + size_;
  }
  void Add(std::size_t n) { size_ += n; }

 private:
  unsigned char* front_;
  std::size_t frontSize_;
  std::size_t hint_;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  unsigned char* room_ = nullptr;
  std::size_t capacity_ = 0;
  bool onHeap_ = false;
};

// Reads an IDAT chunk's data (length bytes) after what is gathered, a piece
// at a time so that memory grows only as data arrives, and checks its CRC.
// NOT_MINE when memory runs out.
Whole GatherChunk(ByteSource& source, const unsigned char* type, std::uint32_t length, Gathered& gathered) {
  const unsigned char* borrowed = source.Data() ? source.Data() + source.Position() : nullptr;
  unsigned char crc[4];
  if (borrowed && gathered.Empty()) {
    if (!source.Skip(length) || source.Read(crc, 4) != 4) return Whole::FAILED;
    if (libdeflate_crc32(libdeflate_crc32(0, type, 4), borrowed, length) != BE32(crc)) return Whole::FAILED;
    gathered.Borrow(borrowed, length);
    return Whole::DONE;
  }
  std::uint32_t sum = libdeflate_crc32(0, type, 4);
  for (std::uint32_t left = length; left > 0;) {
    const std::uint32_t piece = left < (1u << 20) ? left : (1u << 20);
    unsigned char* to = gathered.Extend(piece);
    if (!to) return Whole::NOT_MINE;
    if (source.Read(to, piece) != piece) return Whole::FAILED;
    sum = libdeflate_crc32(sum, to, piece);
    gathered.Add(piece);
    left -= piece;
  }
  if (source.Read(crc, 4) != 4 || sum != BE32(crc)) return Whole::FAILED;
  return Whole::DONE;
}

// Undoes the row filters of one row (the filter byte taken off) into cur,
// given the row above (zeros for the first); bpp is the bytes a pixel,
// at least 1.
bool Unfilter(int filter, const unsigned char* in, const unsigned char* prev, unsigned char* cur, std::size_t n,
              std::size_t bpp) {
  switch (filter) {
    case 0:
      std::memcpy(cur, in, n);
      return true;
    case 1:
      for (std::size_t i = 0; i < bpp && i < n; ++i) cur[i] = in[i];
      for (std::size_t i = bpp; i < n; ++i) cur[i] = std::uint8_t(in[i] + cur[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < n; ++i) cur[i] = std::uint8_t(in[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < bpp && i < n; ++i) cur[i] = std::uint8_t(in[i] + (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i) cur[i] = std::uint8_t(in[i] + ((cur[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < bpp && i < n; ++i) cur[i] = std::uint8_t(in[i] + prev[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        cur[i] = std::uint8_t(in[i] + predictor);
      }
      return true;
    default:
      return false;
  }
}

// One unfiltered row into the surface's words.
void ExpandRow(const unsigned char* row, Word* words, std::uint32_t width, int colorType, int depth,
               const Word* palette) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
      for (std::uint32_t x = 0; x < width; ++x, row += 3) {
        words[x] = 0xFF000000u | Word(row[0]) << 16 | Word(row[1]) << 8 | row[2];
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      for (std::uint32_t x = 0; x < width; ++x) words[x] = 0xFF000000u | Word(row[x]) * 0x010101u;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (std::uint32_t x = 0; x < width; ++x, row += 2) words[x] = Word(row[1]) << 24 | Word(row[0]) * 0x010101u;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      if (depth == 8) {
        for (std::uint32_t x = 0; x < width; ++x) words[x] = palette[row[x]];
      } else {
        // Indices packed from the high bits of each byte down.
        const unsigned mask = (1u << depth) - 1, perByte = 8u / unsigned(depth);
        for (std::uint32_t x = 0; x < width; ++x) {
          const unsigned shift = 8u - unsigned(depth) * (x % perByte + 1);
          words[x] = palette[(row[x / perByte] >> shift) & mask];
        }
      }
      break;
  }
}

// What the whole-buffer route knows of a file once its header is read.
struct WholeImage {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0, channels = 0;
  std::size_t rowBytes = 0;  // of a filtered row, its filter byte not counted
  std::size_t filtered = 0;  // of all filtered rows, filter bytes counted
  Word palette[256];         // palette files: the words of each index
};

// The signature and IHDR; NOT_MINE for a layout the route does not take.
Whole ReadHeader(ByteSource& source, WholeImage& image) {
  // The signature, then IHDR: its length, type, 13 bytes and CRC.
  unsigned char head[8 + 8 + 13 + 4];
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (source.Read(head, sizeof head) != sizeof head || std::memcmp(head, kSignature, 8) != 0) return Whole::FAILED;
  if (BE32(head + 8) != 13 || BE32(head + 12) != kIHDR) return Whole::FAILED;
  if (libdeflate_crc32(0, head + 12, 4 + 13) != BE32(head + 29)) return Whole::FAILED;
  const unsigned char* ihdr = head + 16;
  image.width = BE32(ihdr);
  image.height = BE32(ihdr + 4);
  image.depth = ihdr[8];
  image.colorType = ihdr[9];
  if (image.width == 0 || image.height == 0 || image.width > 0x7FFFFFFFu || image.height > 0x7FFFFFFFu) {
    return Whole::FAILED;
  }
  if (ihdr[10] != 0 || ihdr[11] != 0) return Whole::FAILED;
  if (ihdr[12] != 0 || TooManyPixels(image.width, image.height)) return Whole::NOT_MINE;
  const int depth = image.depth;
  switch (image.colorType) {
    case PNG_COLOR_TYPE_RGB: image.channels = depth == 8 ? 3 : 0; break;
    case PNG_COLOR_TYPE_GRAY: image.channels = depth == 8 ? 1 : 0; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: image.channels = depth == 8 ? 2 : 0; break;
    case PNG_COLOR_TYPE_PALETTE: image.channels = depth == 1 || depth == 2 || depth == 4 || depth == 8 ? 1 : 0; break;
  }
  if (image.channels == 0) return Whole::NOT_MINE;
  // A filtered row is never longer than a row of words here (at most 3
  // bytes a pixel and the filter byte, against 4 bytes a pixel).
  image.rowBytes = (std::size_t(image.width) * std::size_t(image.channels * depth) + 7) / 8;
  image.filtered = (image.rowBytes + 1) * image.height;
  for (Word& entry : image.palette) entry = 0xFF000000u;
  return Whole::DONE;
}

// Every chunk after IHDR up to IEND: the palette and its transparency into
// image, the compressed data into gathered; ancillary chunks skipped.
Whole ReadChunks(ByteSource& source, WholeImage& image, Gathered& gathered) {
  std::uint32_t paletteSize = 0;
  bool sawPalette = false, sawData = false, dataEnded = false;
  const bool indexed = image.colorType == PNG_COLOR_TYPE_PALETTE;
  const std::uint64_t idatMost = IdatMost(image.width, image.height, image.channels, image.depth);
  for (;;) {
    unsigned char chunk[8];
    if (source.Read(chunk, 8) != 8) return Whole::FAILED;
    const std::uint32_t length = BE32(chunk), type = BE32(chunk + 4);
    const unsigned char* typeBytes = chunk + 4;
    if (length > 0x7FFFFFFFu || !IsLetter(chunk[4]) || !IsLetter(chunk[5]) || !IsLetter(chunk[6]) ||
        !IsLetter(chunk[7])) {
      return Whole::FAILED;
    }
    if (type == kIDAT) {
      if (dataEnded || (indexed && !sawPalette) || length > idatMost) return Whole::FAILED;
      sawData = true;
      const Whole read = GatherChunk(source, typeBytes, length, gathered);
      if (read != Whole::DONE) return read;
      continue;
    }
    if (sawData) dataEnded = true;
    if (type == kIEND) {
      unsigned char crc[4];
      if (!sawData || length != 0 || source.Read(crc, 4) != 4) return Whole::FAILED;
      return libdeflate_crc32(0, typeBytes, 4) == BE32(crc) ? Whole::DONE : Whole::FAILED;
    }
    if (length > kChunkMost) return Whole::FAILED;
    if (type == kPLTE) {
      unsigned char entries[256 * 3];
      if (sawPalette || sawData || length == 0 || length % 3 != 0 || length > sizeof entries) return Whole::FAILED;
      if (!(image.colorType & PNG_COLOR_MASK_COLOR)) return Whole::FAILED;
      if (indexed && length / 3 > (1u << image.depth)) return Whole::FAILED;
      if (!ReadChecked(source, typeBytes, entries, length)) return Whole::FAILED;
      sawPalette = true;
      // An RGB file's palette is only a suggestion.
      if (!indexed) continue;
      paletteSize = length / 3;
      for (std::uint32_t i = 0; i < paletteSize; ++i) {
        image.palette[i] = 0xFF000000u | Word(entries[3 * i]) << 16 | Word(entries[3 * i + 1]) << 8 | entries[3 * i + 2];
      }
      continue;
    }
    if (type == kTRNS) {
      // A colour key (gray or RGB files) is libpng's business.
      if (!indexed) return Whole::NOT_MINE;
      unsigned char alpha[256];
      if (!sawPalette || sawData || length == 0 || length > paletteSize) return Whole::FAILED;
      if (!ReadChecked(source, typeBytes, alpha, length)) return Whole::FAILED;
      for (std::uint32_t i = 0; i < length; ++i) image.palette[i] = (image.palette[i] & 0x00FFFFFFu) | Word(alpha[i]) << 24;
      continue;
    }
    // Any other critical chunk (a second IHDR, one unknown) is an error;
    // ancillary chunks are skipped unread, as libpng is asked to.
    if (!(chunk[4] & 0x20)) return Whole::FAILED;
    if (!source.Skip(std::size_t(length) + 4)) return Whole::FAILED;
  }
}

// Inflates the data into rows (image.filtered bytes at the tail of out),
// then unfilters each row into a side buffer and widens it into its words:
// those end no later than the next filtered row starts.
Whole DecodeRows(const WholeImage& image, const Gathered& gathered, KaSurface& out, unsigned char* rows) {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return Whole::NOT_MINE;
  std::size_t produced = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress(inflater, gathered.Data(), gathered.Size(), rows, image.filtered, &produced);
  libdeflate_free_decompressor(inflater);
  if (result != LIBDEFLATE_SUCCESS || produced != image.filtered) return Whole::FAILED;

  const std::size_t n = image.rowBytes;
  unsigned char* lines = static_cast<unsigned char*>(std::calloc(2, n));
  if (!lines) return Whole::NOT_MINE;
  unsigned char* prev = lines;
  unsigned char* cur = lines + n;
  const std::size_t bits = std::size_t(image.channels * image.depth);
  const std::size_t bpp = bits >= 8 ? bits / 8 : 1;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const unsigned char* in = rows + std::size_t(y) * (n + 1);
    if (!Unfilter(in[0], in + 1, prev, cur, n, bpp)) {
      std::free(lines);
      return Whole::FAILED;
    }
    ExpandRow(cur, reinterpret_cast<Word*>(out.Row(int(y))), image.width, image.colorType, image.depth, image.palette);
    std::swap(prev, cur);
  }
  std::free(lines);
  return Whole::DONE;
}

Whole DecodeWhole(ByteSource& source, KaSurface& out) {
  WholeImage image;
  const Whole header = ReadHeader(source, image);
  if (header != Whole::DONE) return header;
  if (!out.Allocate(int(image.width), int(image.height), KaSurface::RGB_32)) return Whole::NOT_MINE;
  // The filtered rows go to the tail of the surface, the gathered data in
  // front of them while it fits.
  const std::size_t surfaceBytes = std::size_t(image.width) * 4 * image.height;
  unsigned char* rows = out.Bits() + (surfaceBytes - image.filtered);
  // A file's length bounds what is still to come; a memory block may hold
  // more than the file, so its gathered data grows by doubling.
  Gathered gathered(out.Bits(), surfaceBytes - image.filtered, source.Data() ? 0 : source.RemainingHint());
  const Whole chunks = ReadChunks(source, image, gathered);
  if (chunks != Whole::DONE) return chunks;
  return DecodeRows(image, gathered, out, rows);
}

bool RunSession(PngJob& job, KaImageError* error) {
  if (RunPng(&job)) return true;
  if (job.code == KaImageError::NONE) job.code = KaImageError::TOO_LARGE;
  if (error) error->Set(job.code, job.message[0] ? job.message : "libpng could not start");
  return false;
}

}  // namespace

bool DecodePngWords(ByteSource& source, KaSurface& out, KaImageError* error, PngRoute route) {
  KaSurface picture;
  if (route == PngRoute::FASTEST && source.Seekable()) {
    if (DecodeWhole(source, picture) == Whole::DONE) {
      out = std::move(picture);
      return true;
    }
    picture.Release();
    if (!source.Rewind()) {
      if (error) error->Set(KaImageError::CORRUPT, "the file's stream cannot be read again from its start");
      return false;
    }
  }
  PngJob job{};
  job.mode = Mode::WORDS;
  job.source = &source;
  job.surface = &picture;
  if (!RunSession(job, error)) return false;
  out = std::move(picture);
  return true;
}

bool DecodePngRgb(ByteSource& source, PngHeader* header, unsigned char* pixels, std::uint32_t expectWidth,
                  std::uint32_t expectHeight) {
  PngJob job{};
  job.mode = pixels ? Mode::RGB : Mode::HEADER;
  job.source = &source;
  job.pixels = pixels;
  job.expectWidth = expectWidth;
  job.expectHeight = expectHeight;
  if (!RunPng(&job)) return false;
  if (header) *header = job.header;
  return true;
}

}  // namespace kafx::detail
