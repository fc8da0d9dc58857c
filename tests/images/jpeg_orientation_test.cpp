// JPEG files with an EXIF orientation load turned as viewers show them; the
// RGB reader keeps the stored picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <string>
#include <vector>

#include "kafx/images/detail/jpeg_decoder.h"
#include "kafx/images/detail/jpeg_reader.h"
#include "kafx/images/image_file.h"
#include "support/image_writers.h"

namespace {

// Six blocks of 8 x 8 pixels, stored as   A B C
//                                         D E F
constexpr int kBlock = 8;
const unsigned kColors[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};  // 0xRRGGBB

// The EXIF APP1 data of one orientation tag, little- or big-endian.
Bytes Exif(int orientation, bool little) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  const auto u16 = [&](unsigned v) {
    if (little) b.insert(b.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
    else b.insert(b.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
  };
  const auto u32 = [&](unsigned v) {
    if (little) { u16(v & 0xFFFF); u16(v >> 16); } else { u16(v >> 16); u16(v & 0xFFFF); }
  };
  b.insert(b.end(), little ? std::initializer_list<unsigned char>{'I', 'I'} : std::initializer_list<unsigned char>{'M', 'M'});
  u16(42);
  u32(8);  // the first IFD right after the header
  u16(2);  // two entries: another tag first, then the orientation
  u16(0x010F); u16(2); u32(4); u32(0);  // Make, an ASCII string (its value beside)
  u16(0x0112); u16(3); u32(1); u16(unsigned(orientation)); u16(0);
  u32(0);
  return b;
}

// A 24 x 16 JPEG of the six blocks at quality 100, with app1 when given.
Bytes BlocksJpeg(const Bytes& app1) {
  jpeg_compress_struct c;
  jpeg_error_mgr error;
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 3 * kBlock;
  c.image_height = 2 * kBlock;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  if (!app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
  std::vector<unsigned char> row(3 * kBlock * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < 3 * kBlock; ++x) {
      const unsigned rgb = kColors[int(c.next_scanline) / kBlock * 3 + x / kBlock];
      row[3 * x] = static_cast<unsigned char>(rgb >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(rgb >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(rgb);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

// The blocks as the surface shows them, a letter each, rows split by '/'.
std::string Blocks(const KaSurface& s) {
  std::string text;
  for (int by = 0; by < s.Height() / kBlock; ++by) {
    if (by) text += '/';
    for (int bx = 0; bx < s.Width() / kBlock; ++bx) {
      const unsigned word = s.GetValue(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2) & 0xFFFFFF;
      char letter = '?';
      for (int i = 0; i < 6; ++i) {
        int far = 0;
        for (int shift : {0, 8, 16}) far = std::max(far, std::abs(int((word >> shift) & 0xFF) - int((kColors[i] >> shift) & 0xFF)));
        if (far < 24) letter = char('A' + i);
      }
      text += letter;
    }
  }
  return text;
}

TEST(JpegOrientationTest, LoadsTurnedAsViewersShowIt) {
  const struct {
    int orientation;
    const char* shown;
  } cases[] = {
      {1, "ABC/DEF"}, {2, "CBA/FED"}, {3, "FED/CBA"}, {4, "DEF/ABC"},
      {5, "AD/BE/CF"}, {6, "DA/EB/FC"}, {7, "FC/EB/DA"}, {8, "CF/BE/AD"},
  };
  for (const auto& c : cases) {
    for (bool little : {true, false}) {
      const Bytes file = BlocksJpeg(Exif(c.orientation, little));
      KaSurface s;
      KaImageError error;
      ASSERT_TRUE(KaLoadImageFromMemory(file.data(), file.size(), s, &error)) << error.Message;
      EXPECT_EQ(Blocks(s), c.shown) << "orientation " << c.orientation << (little ? ", little-endian" : ", big-endian");
    }
  }
  // Without EXIF data, and with a value outside 1 to 8: as stored.
  for (const Bytes& app1 : {Bytes(), Exif(9, true), Exif(0, false)}) {
    const Bytes file = BlocksJpeg(app1);
    KaSurface s;
    ASSERT_TRUE(KaLoadImageFromMemory(file.data(), file.size(), s));
    EXPECT_EQ(Blocks(s), "ABC/DEF");
  }
}

// The RGB reader and the size query keep the stored picture.
TEST(JpegOrientationTest, RgbReaderKeepsTheStoredPicture) {
  ScratchDir dir;
  const std::string path = dir.Write("turned.jpg", BlocksJpeg(Exif(6, true)));
  unsigned w = 0, h = 0;
  ASSERT_TRUE(GetJpegDimensions(path.c_str(), &w, &h));
  EXPECT_EQ(w, 24u);
  EXPECT_EQ(h, 16u);
  unsigned char* pixels = ExtractJpegPixels(path.c_str());
  ASSERT_NE(pixels, nullptr);
  EXPECT_GT(pixels[0], 200);  // block A, red, at the top left
  EXPECT_LT(pixels[2], 50);
  std::free(pixels);
}

// Malformed EXIF data reads as no turn, never outside the marker.
TEST(JpegOrientationTest, MalformedExifIsNoTurn) {
  const Bytes good = Exif(6, true);
  EXPECT_EQ(kafx::detail::ExifOrientation(good.data(), good.size()), 6);
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    // Cut short: heap copies so the sanitizer sees any read past the end.
    std::vector<unsigned char> copy(good.begin(), good.begin() + std::ptrdiff_t(cut));
    const int orientation = kafx::detail::ExifOrientation(copy.data(), copy.size());
    EXPECT_EQ(orientation, cut >= good.size() - 4 ? 6 : 1) << "cut at " << cut;
  }
  Bytes farIfd = good;
  farIfd[10] = 0xF0;  // the IFD offset beyond the data
  EXPECT_EQ(kafx::detail::ExifOrientation(farIfd.data(), farIfd.size()), 1);
  Bytes manyEntries = good;
  manyEntries[14] = 0xFF;  // 255 entries claimed, two there
  manyEntries[28] = 0x00;  // and the orientation tag hidden
  EXPECT_EQ(kafx::detail::ExifOrientation(manyEntries.data(), manyEntries.size()), 1);
  Bytes wrongType = good;
  wrongType[30] = 4;  // a LONG, not a SHORT
  EXPECT_EQ(kafx::detail::ExifOrientation(wrongType.data(), wrongType.size()), 1);
}

}  // namespace
