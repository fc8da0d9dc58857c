/*
 * Turns an image file into a 32-bit surface small enough for the gallery, and writes a surface out
 * as a 24-bit BMP. LoadInputImage picks a reader by file extension; LoadBmp and LoadDecoded each
 * describe their raw bytes as Pixels, whatever the channel order, and pass them to the one Reduce,
 * which sets the final size. Functions answer false with a message in error when they fail.
 */
#include "input_image.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Lets unique_ptr release the buffer from ExtractColorData with free instead of its default
// delete.
struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

// Pixels as the readers give them: rows top-down, `stride` bytes a pixel,
// red, green and blue at the offsets given.
struct Pixels {
  // Not owned: the buffer must live until Reduce returns, which is why both loaders keep its owner
  // in a local.
  const unsigned char* data;
  unsigned width;
  unsigned height;
  unsigned stride;
  unsigned red;
  unsigned green;
  unsigned blue;
};

// Reduces by the smallest whole factor that fits the gallery's size, each
// output pixel the rounded mean of a factor x factor square.
bool Reduce(const Pixels& p, KaSurface& image, std::string& error) {
  // One factor serves both sides, so the proportions hold. With a limit of 1000, a width of 2500
  // would need factor 3 and give 833; the one column left over is dropped.
  unsigned factor = 1;
  while (p.width / factor > unsigned(kMaxInputWidth) || p.height / factor > unsigned(kMaxInputHeight)) ++factor;
  const int width = int(p.width / factor);
  const int height = int(p.height / factor);
  // Checked after reducing, so a very long, thin image can fail here although its file is larger
  // than 16 x 16.
  if (width < 16 || height < 16) {
    error = "the image is too small (the gallery needs at least 16 x 16 pixels)";
    return false;
  }
  if (!image.Allocate(width, height, KaSurface::RGB_32)) {
    error = "out of memory";
    return false;
  }
  const unsigned n = factor * factor;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned r = 0, g = 0, b = 0;
      for (unsigned j = 0; j < factor; ++j) {
        // The cast to size_t comes first so the whole offset is computed in that type; a large
        // image could overflow 32 bits.
        const unsigned char* row = p.data + (std::size_t(y) * factor + j) * p.width * p.stride;
        for (unsigned i = 0; i < factor; ++i) {
          const unsigned char* px = row + (std::size_t(x) * factor + i) * p.stride;
          r += px[p.red];
          g += px[p.green];
          b += px[p.blue];
        }
      }
      // Half of n is added to round to nearest: for factor 2, a sum of 10 gives (10 + 2) / 4 = 3.
      image.SetColor(x, y, DWORD((r + n / 2) / n) | DWORD((g + n / 2) / n) << 8 | DWORD((b + n / 2) / n) << 16);
    }
  }
  return true;
}

bool LoadBmp(const std::string& path, KaSurface& image, std::string& error) {
  unsigned width = 0;
  unsigned height = 0;
  GetImageDimensions(path.c_str(), &width, &height);
  // A top-down file reports its negative height as a large number; such
  // files, and sizes beyond the int range, have no data to extract.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    error = "not a bottom-up BMP file the library can read";
    return false;
  }
  unsigned size = 0;
  DWORD bits = 0;
  std::unique_ptr<unsigned char, FreeDeleter> data(
      ExtractColorData(path.c_str(), CRect(0, 0, int(width), int(height)), size, bits));
  if (!data) {
    error = bits ? "the BMP file's pixels cannot be read (" + std::to_string(bits) + " bits per pixel)"
                 : "not a BMP file";
    return false;
  }
  if (bits != 24 && bits != 32) {
    error = "only 24- and 32-bit BMP files are shown (this one has " + std::to_string(bits) + " bits per pixel)";
    return false;
  }
  const unsigned stride = bits / 8;
  // Reduce steps through rows with no padding between them, so the size must match exactly. At 24
  // bits and width 5 a row is 15 bytes; a buffer padded to 16 is refused.
  if (std::size_t(size) != std::size_t(width) * height * stride) {
    error = "the BMP file's pixels cannot be read";
    return false;
  }
  // BMP pixels are stored blue, green, red, so red is at offset 2.
  return Reduce(Pixels{data.get(), width, height, stride, 2, 1, 0}, image, error);
}

bool LoadDecoded(const std::string& path, KaSurface& image, std::string& error) {
  REF_PTR<KaRGBImagePointer> picture(new KaRGBImagePointer(path.c_str()));
  if (!picture->IsValid()) {
    error = "cannot read the image's header";
    return false;
  }
  const unsigned char* pixels = picture->GetPixels();
  if (!pixels) {
    error = "cannot decode the image";
    return false;
  }
  // Three bytes a pixel, red first. picture stays in scope until Reduce has read its pixels.
  return Reduce(Pixels{pixels, picture->GetWidth(), picture->GetHeight(), 3, 0, 1, 2}, image, error);
}

// Low byte first, as BMP files need whatever the machine's own byte order: 0x1234 is written as 34
// 12.
void PutU16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutU32(std::vector<unsigned char>& out, DWORD v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

}  // namespace

bool LoadInputImage(const std::string& path, KaSurface& image, std::string& error) {
  // The readers answer a default size for a file they cannot open; say
  // plainly when the file is not there.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) {
    error = "cannot open the file";
    return false;
  }
  std::fclose(probe);
  const KaString ext = ExtractFileExt(path.c_str());
  if (ext.equi(".bmp")) return LoadBmp(path, image, error);
  if (ext.equi(".png") || ext.equi(".jpg") || ext.equi(".jpe")) return LoadDecoded(path, image, error);
  error = "unknown extension \"" + ext.str() + "\" (the library reads .bmp, .png, .jpg and .jpe)";
  return false;
}

bool WriteBmp24(const std::string& path, const KaSurface& image, std::string& error) {
  const DWORD width = DWORD(image.Width());
  const DWORD height = DWORD(image.Height());
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) / 4 * 4 = 16.
  const DWORD stride = (width * 3 + 3) / 4 * 4;
  // The file header of 14 bytes and the info header of 40; the pixels follow at once, so the
  // fields written below must add up to exactly 54 bytes.
  const DWORD offset = 14 + 40;
  std::vector<unsigned char> out;
  out.reserve(offset + stride * height);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, offset + stride * height);
  PutU32(out, 0);
  PutU32(out, offset);
  PutU32(out, 40);
  PutU32(out, width);
  PutU32(out, height);  // positive: bottom-up
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);  // BI_RGB
  PutU32(out, stride * height);
  PutU32(out, 2835);  // 72 dots per inch
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  // The bottom row goes first, to agree with the positive height in the header.
  for (int y = int(height) - 1; y >= 0; --y) {
    for (DWORD x = 0; x < width; ++x) {
      const DWORD c = image.GetColor(int(x), y);  // 0x00BBGGRR
      out.push_back(static_cast<unsigned char>(c >> 16));
      out.push_back(static_cast<unsigned char>(c >> 8));
      out.push_back(static_cast<unsigned char>(c));
    }
    // Zero bytes up to the stride; without them later rows would be read shifted.
    for (DWORD pad = width * 3; pad < stride; ++pad) out.push_back(0);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose stands first in the test so the file is closed even after a short write.
  if (std::fclose(file) != 0 || !written) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
