#include "kafx/images/image_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#include "kafx/base/file_service.h"
#include "kafx/images/detail/bmp_codec.h"
#include "kafx/images/detail/byte_source.h"
#include "kafx/images/detail/jpeg_decoder.h"
#include "kafx/images/detail/png_decoder.h"
#include "kafx/images/detail/png_encoder.h"

namespace kafx {

namespace {

using kafx::detail::ByteSink;
using kafx::detail::ByteSource;
using Word = std::uint32_t;

// A null error is allowed everywhere and means that the caller wants no reason, so failure paths
// call this without testing it first.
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

// ---- Loading --------------------------------------------------------------

// A 32-bit picture in another format: each colour through FromColor.
bool Convert(KaSurface& picture, KaSurface::FORMAT format, KaImageError* error) {
  // The decoders already deliver this format, so the picture is left in place without a copy.
  if (format == KaSurface::RGB_32) return true;
  KaSurface converted;
  if (!converted.Allocate(picture.Width(), picture.Height(), format)) {
    Fail(error, KaImageError::TOO_LARGE, "out of memory for the image");
    return false;
  }
  // Both formats hold the same 32-bit words, so whole rows are copied and the fourth byte is
  // preserved.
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
  // picture is replaced only when the conversion is complete.
  picture = std::move(converted);
  return true;
}

// The decoder chosen by the first bytes, each reading the source from its
// first byte.
bool Load(ByteSource& source, KaSurface& surface, KaImageError* error, KaSurface::FORMAT format) {
  if (int(format) < KaSurface::PALETTE_8 || int(format) > KaSurface::RGB_32_NO_MASKS) {
    Fail(error, KaImageError::UNSUPPORTED, "no such surface format");
    return false;
  }
  unsigned char signature[8] = {};
  const std::size_t got = source.Peek(signature, sizeof signature);
  if (got == 0) {
    Fail(error, KaImageError::NOT_AN_IMAGE, "the file is empty");
    return false;
  }
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  KaSurface picture;
  bool loaded = false;
  if (got == 8 && std::memcmp(signature, kPng, 8) == 0) {
    loaded = kafx::detail::DecodePngWords(source, picture, error);
  } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
    loaded = kafx::detail::DecodeJpegWords(source, picture, error);
  } else if (got >= 2 && signature[0] == 'B' && signature[1] == 'M') {
    loaded = kafx::detail::DecodeBmpWords(source, picture, error);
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

bool CheckSavable(const KaSurface& surface, KaImageError* error) {
  if (surface.IsEmpty()) {
    Fail(error, KaImageError::UNSUPPORTED, "the surface has no pixels");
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
  bool ok;
  {
    ByteSink sink = ByteSink::File(file);
    ok = encode(sink);
  }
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
  ByteSink sink = ByteSink::Memory();
  if (!encode(sink)) return false;
  try {
    out.assign(sink.Data(), sink.Data() + sink.Size());
  } catch (...) {
    Fail(error, KaImageError::TOO_LARGE, "out of memory for the encoded file");
    return false;
  }
  return true;
}

}  // namespace

// Message becomes the description plus the detail, as in "corrupt or truncated: the BMP headers
// are cut short", cut to the size of Message if needed. The text is copied, so detail may point
// into a job that is about to end. For NONE the detail is ignored.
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
  ByteSource source = ByteSource::File(stream);
  return Load(source, surface, error, format);
}

bool KaLoadImageFromMemory(const void* data, std::size_t size, KaSurface& surface, KaImageError* error,
                           KaSurface::FORMAT format) {
  ByteSource source = ByteSource::Memory(data, size);
  return Load(source, surface, error, format);
}

bool KaLoadImage(const char* path, KaSurface& surface, KaSurface::FORMAT format) {
  return KaLoadImage(path, surface, nullptr, format);
}

bool KaLoadImageFromMemory(const void* data, std::size_t size, KaSurface& surface, KaSurface::FORMAT format) {
  return KaLoadImageFromMemory(data, size, surface, nullptr, format);
}

bool KaSavePng(const char* path, const KaSurface& surface, KaImageError* error, const KaPngSettings& settings) {
  if (!CheckSavable(surface, error)) return false;
  return SaveFile(path, error, [&](ByteSink& sink) { return kafx::detail::EncodePng(surface, sink, error, settings); });
}

bool KaEncodePng(const KaSurface& surface, std::vector<unsigned char>& out, KaImageError* error,
                 const KaPngSettings& settings) {
  if (!CheckSavable(surface, error)) return false;
  return SaveMemory(out, error, [&](ByteSink& sink) { return kafx::detail::EncodePng(surface, sink, error, settings); });
}

bool KaSaveBmp(const char* path, const KaSurface& surface, KaImageError* error) {
  if (!CheckSavable(surface, error)) return false;
  return SaveFile(path, error, [&](ByteSink& sink) { return kafx::detail::EncodeBmp(surface, sink, error); });
}

bool KaEncodeBmp(const KaSurface& surface, std::vector<unsigned char>& out, KaImageError* error) {
  if (!CheckSavable(surface, error)) return false;
  return SaveMemory(out, error, [&](ByteSink& sink) { return kafx::detail::EncodeBmp(surface, sink, error); });
}

}  // namespace kafx
