#pragma once

// Writes a surface as an uncompressed bottom-up 24-bit BMP file, the kind
// ExtractColorData and KaCompatibleBitmap::LoadFromFile read, through the
// library's KaSaveBmp. Header-only, shared by the example programs and their
// tests.

#include <string>

#include "kafx/kafx.h"

namespace kafx_examples {

// False, with a message in error, when the file cannot be written.
inline bool WriteBmp24(const std::string& path, const KaSurface& image, std::string& error) {
  KaImageError failure;
  if (KaSaveBmp(path.c_str(), image, &failure)) return true;
  error = path + ": " + failure.Message;
  return false;
}

}  // namespace kafx_examples
