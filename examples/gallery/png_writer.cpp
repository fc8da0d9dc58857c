/*
 * Writes a surface as an 8-bit RGB PNG through libpng. WritePng unpacks the colours into one
 * buffer with a pointer to each row, opens the file and passes both to WriteRows, which makes the
 * libpng calls in order. WriteRows reports success or failure, and WritePng closes the file and
 * words the error.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// Everything libpng's error jump may cross is plain data: the stream, the
// libpng structures and the row pointers, all owned by the caller.
bool WriteRows(std::FILE* file, png_uint_32 width, png_uint_32 height, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Returns 0 when first called; a libpng error in the calls below jumps back here with another
  // value, so this must precede them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const KaSurface& surface, std::string& error) {
  if (surface.IsEmpty()) {
    error = "nothing to write";
    return false;
  }
  const int width = surface.Width();
  const int height = surface.Height();
  // Widened to size_t first, so that the product is not computed in int.
  std::vector<png_byte> pixels(std::size_t(width) * height * 3);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    png_bytep row = pixels.data() + std::size_t(y) * width * 3;
    rows[y] = row;
    for (int x = 0; x < width; ++x) {
      const DWORD color = surface.GetColor(x, y);  // 0x00BBGGRR
      row[3 * x + 0] = static_cast<png_byte>(color);
      row[3 * x + 1] = static_cast<png_byte>(color >> 8);
      row[3 * x + 2] = static_cast<png_byte>(color >> 16);
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = WriteRows(file, png_uint_32(width), png_uint_32(height), rows.data());
  // fclose stands first so that the file is closed even when writing failed; its own failure
  // counts too, as buffered data may be lost then.
  if (std::fclose(file) != 0 || !written) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
