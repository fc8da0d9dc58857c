#pragma once

// Writes a surface as an uncompressed bottom-up 24-bit BMP file, the kind
// ExtractColorData and KaCompatibleBitmap::LoadFromFile read. Header-only,
// shared by the example programs and their tests.

#include <cstdio>
#include <string>
#include <vector>

#include "kafx/kafx.h"

namespace kafx_examples {

// False, with a message in error, when the file cannot be written.
inline bool WriteBmp24(const std::string& path, const KaSurface& image, std::string& error) {
  const DWORD width = DWORD(image.Width());
  const DWORD height = DWORD(image.Height());
  const DWORD stride = (width * 3 + 3) / 4 * 4;  // rows padded to 4 bytes
  const DWORD offset = 14 + 40;
  std::vector<unsigned char> out;
  out.reserve(offset + std::size_t(stride) * height);
  auto u16 = [&out](unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto u32 = [&u16](DWORD v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  u32(offset + stride * height);
  u32(0);
  u32(offset);
  u32(40);
  u32(width);
  u32(height);  // positive: bottom-up
  u16(1);
  u16(24);
  u32(0);  // BI_RGB
  u32(stride * height);
  u32(2835);  // 72 dots per inch
  u32(2835);
  u32(0);
  u32(0);
  for (int y = int(height) - 1; y >= 0; --y) {
    for (DWORD x = 0; x < width; ++x) {
      const DWORD c = image.GetColor(int(x), y);  // 0x00BBGGRR
      out.push_back(static_cast<unsigned char>(c >> 16));
      out.push_back(static_cast<unsigned char>(c >> 8));
      out.push_back(static_cast<unsigned char>(c));
    }
    for (DWORD pad = width * 3; pad < stride; ++pad) out.push_back(0);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace kafx_examples
