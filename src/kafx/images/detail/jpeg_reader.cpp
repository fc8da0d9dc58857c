#include "kafx/images/detail/jpeg_reader.h"

#include "kafx/base/file_service.h"
#include "kafx/images/detail/byte_source.h"
#include "kafx/images/detail/jpeg_decoder.h"

namespace kafx {

bool GetJpegDimensions(const char* file, unsigned* width, unsigned* height) {
  KaFile f = KaWinApp::Current().GetFile(file, true, false);
  std::FILE* stream = f.GetStream();
  if (!stream) return false;
  kafx::detail::ByteSource source = kafx::detail::ByteSource::File(stream);
  return kafx::detail::DecodeJpegRgb(source, width, height, nullptr);
}

unsigned char* ExtractJpegPixels(const char* file, unsigned* width, unsigned* height) {
  if (!file) return nullptr;
  KaFile f = KaWinApp::Current().GetFile(file, true, false);
  std::FILE* stream = f.GetStream();
  if (!stream) return nullptr;
  kafx::detail::ByteSource source = kafx::detail::ByteSource::File(stream);
  unsigned char* pixels = nullptr;
  if (!kafx::detail::DecodeJpegRgb(source, width, height, &pixels)) return nullptr;
  return pixels;
}

unsigned char* ExtractJpegPixels(const char* file) { return ExtractJpegPixels(file, nullptr, nullptr); }

}  // namespace kafx
