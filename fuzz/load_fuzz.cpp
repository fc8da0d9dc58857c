// The one-call loader, KaLoadImageFromMemory, over any bytes, into any
// format. Properties:
//   - a failure leaves the surface untouched and gives a code and a message;
//   - a load into any format equals the 32-bit load converted;
//   - a PNG decoded by the whole-buffer route equals libpng's decode;
//   - the 32-bit surface saved as PNG (alpha kept) and as BMP loads back as
//     the same pixels (the BMP without alpha);
//   - with the choice byte's top bit, the file loaded through the file
//     service gives what memory gives.
// Input: one choice byte (format, compression level, file route, and with
// bit 6 a PNG's chunk checksums made right, so that mutations reach what the
// chunks say), then the file.

#include <cstdint>
#include <cstring>
#include <vector>

#include <libdeflate.h>

#include "fuzz_support.h"
#include "kafx/images/detail/byte_source.h"
#include "kafx/images/detail/jpeg_decoder.h"
#include "kafx/images/detail/png_decoder.h"
#include "kafx/images/image_file.h"

namespace {

using kafx::detail::ByteSource;

std::uint32_t BE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t LE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The pixels the file's header claims, as cheaply as it can be read; 0 when
// it cannot be told (the load then fails before allocating).
std::uint64_t ClaimedPixels(const std::uint8_t* file, std::size_t size) {
  if (size >= 24 && file[0] == 0x89 && file[1] == 'P') return std::uint64_t(BE32(file + 16)) * BE32(file + 20);
  if (size >= 26 && file[0] == 'B' && file[1] == 'M') {
    const std::int64_t w = std::int32_t(LE32(file + 18)), h = std::int32_t(LE32(file + 22));
    return std::uint64_t(w < 0 ? -w : w) * std::uint64_t(h < 0 ? -h : h);
  }
  if (size >= 3 && file[0] == 0xFF && file[1] == 0xD8) {
    ByteSource source = ByteSource::Memory(file, size);
    unsigned w = 0, h = 0;
    return kafx::detail::DecodeJpegRgb(source, &w, &h, nullptr) ? std::uint64_t(w) * h : 0;
  }
  return 0;
}

// A copy of png with the CRC of every whole chunk rewritten.
std::vector<std::uint8_t> WithRightCrcs(const std::uint8_t* png, std::size_t size) {
  std::vector<std::uint8_t> fixed(png, png + size);
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::uint32_t length = BE32(&fixed[at]);
    if (length > size - at - 12) break;
    const std::uint32_t crc = libdeflate_crc32(0, &fixed[at + 4], 4 + std::size_t(length));
    for (int i = 0; i < 4; ++i) fixed[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return fixed;
}

bool SameWords(const KaSurface& a, const KaSurface& b, std::uint32_t orMask) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if ((a.GetValue(x, y) | orMask) != (b.GetValue(x, y) | orMask)) return false;
    }
  }
  return true;
}

}  // namespace

bool FuzzLoad(const std::uint8_t* data, std::size_t size) {
  kafx::fuzz::InputReader in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::uint8_t* file = in.Rest();
  const std::size_t fileSize = in.RestSize();
  std::vector<std::uint8_t> fixed;
  if ((choice & 0x40) && fileSize >= 8 && file[0] == 0x89) {
    fixed = WithRightCrcs(file, fileSize);
    file = fixed.data();
  }
  if (ClaimedPixels(file, fileSize) > kafx::fuzz::kDecodePixelLimit) return false;

  // A surface that must survive a failed load as it was.
  KaSurface picture;
  KAFX_FUZZ_CHECK(picture.Allocate(2, 2, KaSurface::RGB_565));
  picture.SetValue(1, 1, 0x1234);
  const BYTE* before = picture.Bits();
  KaImageError error;
  const bool loaded = KaLoadImageFromMemory(file, fileSize, picture, &error);
  if (!loaded) {
    KAFX_FUZZ_CHECK(picture.Bits() == before && picture.Format() == KaSurface::RGB_565 &&
                    picture.GetValue(1, 1) == 0x1234);
    KAFX_FUZZ_CHECK(error.Code != KaImageError::NONE && error.Message[0] != '\0');
    KAFX_FUZZ_CHECK(std::memchr(error.Message, '\0', sizeof error.Message) != nullptr);
  } else {
    KAFX_FUZZ_CHECK(error.Code == KaImageError::NONE && picture.Format() == KaSurface::RGB_32);
    KAFX_FUZZ_CHECK(std::int64_t(picture.Width()) * picture.Height() <= KaImageError::kMaxImagePixels);
    KAFX_FUZZ_CHECK(kafx::fuzz::Addressable(picture.Bits(), std::size_t(picture.Pitch()) * picture.Height()));
  }

  // PNG: the whole-buffer route against libpng alone.
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (fileSize >= 8 && std::memcmp(file, kPng, 8) == 0) {
    ByteSource source = ByteSource::Memory(file, fileSize);
    KaSurface reference;
    KaImageError referenceError;
    const bool referenceLoaded =
        kafx::detail::DecodePngWords(source, reference, &referenceError, kafx::detail::PngRoute::LIBPNG);
    KAFX_FUZZ_CHECK(referenceLoaded == loaded);
    KAFX_FUZZ_CHECK(!loaded || SameWords(reference, picture, 0));
    KAFX_FUZZ_CHECK(loaded || (referenceError.Code == error.Code && std::strcmp(referenceError.Message, error.Message) == 0));
  }

  // The same file through the file service.
  if (choice & 0x80) {
    const char* path = kafx::fuzz::WriteScratch(file, fileSize, ".img");
    KaSurface fromFile;
    KaImageError fileError;
    const bool fileLoaded = KaLoadImage(path, fromFile, &fileError);
    KAFX_FUZZ_CHECK(fileLoaded == loaded);
    KAFX_FUZZ_CHECK(fileError.Code == error.Code);
    KAFX_FUZZ_CHECK(!loaded || SameWords(fromFile, picture, 0));
  }

  // Another format: the 32-bit load converted, or the same failure.
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8,        KaSurface::RGB_565, KaSurface::RGB_555,
                                       KaSurface::RGB_16_NO_MASKS, KaSurface::RGB_24,  KaSurface::RGB_32_NO_MASKS};
  const KaSurface::FORMAT format = formats[(choice & 0x7F) % 6];
  KaSurface converted;
  KaImageError convertedError;
  const bool convertedLoaded = KaLoadImageFromMemory(file, fileSize, converted, &convertedError, format);
  KAFX_FUZZ_CHECK(convertedLoaded == loaded);
  if (!loaded) {
    KAFX_FUZZ_CHECK(convertedError.Code == error.Code);
    return false;
  }
  KAFX_FUZZ_CHECK(converted.Format() == format && converted.Width() == picture.Width() &&
                  converted.Height() == picture.Height());
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const DWORD word = picture.GetValue(x, y);
      const DWORD want = format == KaSurface::RGB_32_NO_MASKS
                             ? word
                             : converted.FromColor(KaSurface::ColorFromWord(KaSurface::RGB_32, word));
      KAFX_FUZZ_CHECK(converted.GetValue(x, y) == want);
    }
  }

  // Saved and loaded back: PNG with alpha at any level, BMP without.
  KaPngSettings settings;
  settings.Alpha = true;
  settings.Compression = choice % 10;
  std::vector<unsigned char> png, bmp;
  KAFX_FUZZ_CHECK(KaEncodePng(picture, png, nullptr, settings));
  KaSurface back;
  KAFX_FUZZ_CHECK(KaLoadImageFromMemory(png.data(), png.size(), back));
  KAFX_FUZZ_CHECK(SameWords(back, picture, 0));
  KAFX_FUZZ_CHECK(KaEncodeBmp(picture, bmp));
  KAFX_FUZZ_CHECK(KaLoadImageFromMemory(bmp.data(), bmp.size(), back));
  KAFX_FUZZ_CHECK(SameWords(back, picture, 0xFF000000u));
  return true;
}

KAFX_FUZZ_ENTRY(FuzzLoad)
