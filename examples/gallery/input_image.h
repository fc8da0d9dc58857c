#pragma once

// Reading the gallery's --input image through the library's own readers:
// BMP files through GetImageDimensions and ExtractColorData, PNG and JPEG
// files through KaRGBImagePointer. The reader is chosen by the extension, as
// the library chooses it: .bmp, .png, .jpg or .jpe, in any case.

#include <string>

#include "kafx/kafx.h"

// The gallery works on images of at most this size; a larger input is
// reduced by a whole factor (each pixel the mean of a square of pixels), so
// that the pictures and contact sheets stay a sensible size.
constexpr int kMaxInputWidth = 320;
constexpr int kMaxInputHeight = 240;

// Fills image (RGB_32) with the file's pixels, reduced to the size above.
// False, with a message in error, when the file cannot be read.
bool LoadInputImage(const std::string& path, KaSurface& image, std::string& error);

// Writes image as an uncompressed bottom-up 24-bit BMP file, the kind
// KaCompatibleBitmap::LoadFromFile reads.
bool WriteBmp24(const std::string& path, const KaSurface& image, std::string& error);
