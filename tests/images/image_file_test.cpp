#include "kafx/images/image_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kafx/base/file_service.h"
#include "kafx/images/bmp_file.h"
#include "kafx/images/detail/jpeg_reader.h"
#include "kafx/images/detail/png_reader.h"
#include "support/image_writers.h"

namespace {

using Words = std::vector<std::uint32_t>;

// The surface's 32-bit words, row by row.
Words WordsOf(const KaSurface& s) {
  Words words;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) words.push_back(s.GetValue(x, y));
  }
  return words;
}

std::uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) { return a << 24 | r << 16 | g << 8 | b; }

void ExpectWords(const KaSurface& s, int width, int height, const Words& expected, const std::string& what) {
  ASSERT_EQ(s.Format(), KaSurface::RGB_32) << what;
  ASSERT_EQ(s.Width(), width) << what;
  ASSERT_EQ(s.Height(), height) << what;
  const Words got = WordsOf(s);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(got[i], expected[i]) << what << ": first difference at pixel (" << i % width << ", " << i / width << ")";
  }
}

PngImage Png(unsigned width, unsigned height, int colorType, int depth, Bytes rows) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.colorType = colorType;
  image.bitDepth = depth;
  image.rows = std::move(rows);
  return image;
}

struct PngCase {
  const char* name;
  PngImage image;
  Words expected;
};

class LoadTest : public ::testing::Test {
 protected:
  // Loads from the path and from memory; both must agree.
  bool LoadBoth(const std::string& path, KaSurface& out, KaImageError& error) {
    const bool fromPath = KaLoadImage(path.c_str(), out, &error);
    const Bytes bytes = ReadFileBytes(path);
    KaSurface fromMemory;
    KaImageError memoryError;
    const bool memory = KaLoadImageFromMemory(bytes.data(), bytes.size(), fromMemory, &memoryError);
    EXPECT_EQ(memory, fromPath) << path;
    EXPECT_EQ(memoryError.Code, error.Code) << memoryError.Message << " / " << error.Message;
    if (fromPath && memory) {
      EXPECT_EQ(WordsOf(fromMemory), WordsOf(out)) << path;
    }
    return fromPath;
  }

  ScratchDir dir;
};

// Every colour type and depth comes out as 0xAARRGGBB, alpha kept, opaque
// files with 0xFF.
TEST_F(LoadTest, PngEveryColourTypeKeepsAlpha) {
  PngImage palette = Png(3, 1, kPngPalette, 2, {0x1B});  // indices 0, 1, 2
  palette.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  palette.trans = {0x00, 0x80};
  PngImage interlaced = Png(9, 9, kPngRgba, 8, {});
  Words interlacedWords;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const unsigned char r = PatternByte(x, y, 0), g = PatternByte(x, y, 1), b = PatternByte(x, y, 2), a = PatternByte(x, y, 3);
      interlaced.rows.insert(interlaced.rows.end(), {r, g, b, a});
      interlacedWords.push_back(Argb(a, r, g, b));
    }
  }
  interlaced.interlaced = true;
  const PngCase cases[] = {
      {"rgb8", Png(2, 1, kPngRgb, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}),
       {Argb(0xFF, 0x11, 0x22, 0x33), Argb(0xFF, 0x44, 0x55, 0x66)}},
      {"rgb16", Png(1, 1, kPngRgb, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), {Argb(0xFF, 0x12, 0x56, 0x9A)}},
      {"rgba8", Png(2, 1, kPngRgba, 8, {1, 2, 3, 0x40, 4, 5, 6, 0x00}), {Argb(0x40, 1, 2, 3), Argb(0, 4, 5, 6)}},
      {"rgba16", Png(1, 1, kPngRgba, 16, {0xA0, 0, 0xB0, 0, 0xC0, 0, 0x7F, 0xFF}), {Argb(0x7F, 0xA0, 0xB0, 0xC0)}},
      {"gray1", Png(3, 1, kPngGray, 1, {0xA0}), {Argb(0xFF, 255, 255, 255), Argb(0xFF, 0, 0, 0), Argb(0xFF, 255, 255, 255)}},
      {"gray8", Png(2, 1, kPngGray, 8, {0x00, 0x7F}), {Argb(0xFF, 0, 0, 0), Argb(0xFF, 0x7F, 0x7F, 0x7F)}},
      {"gray16", Png(1, 1, kPngGray, 16, {0xC3, 0x01}), {Argb(0xFF, 0xC3, 0xC3, 0xC3)}},
      {"gray alpha", Png(1, 1, kPngGrayAlpha, 8, {0x40, 0x90}), {Argb(0x90, 0x40, 0x40, 0x40)}},
      {"palette with transparency", palette, {Argb(0, 10, 20, 30), Argb(0x80, 40, 50, 60), Argb(0xFF, 70, 80, 90)}},
      {"interlaced rgba", interlaced, interlacedWords},
  };
  for (const PngCase& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".png");
    ASSERT_TRUE(WritePng(path, c.image)) << c.name;
    KaSurface s;
    KaImageError error;
    ASSERT_TRUE(LoadBoth(path, s, error)) << c.name << ": " << error.Message;
    EXPECT_EQ(error.Code, KaImageError::NONE);
    ExpectWords(s, int(c.image.width), int(c.image.height), c.expected, c.name);
  }
}

// A BMP of each depth, stored either way up, against the words its bytes
// describe (the writer's gray palettes and patterned rows).
TEST_F(LoadTest, BmpEveryDepthBothWaysUp) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    for (bool topDown : {false, true}) {
      const std::string what = std::to_string(bits) + " bits" + (topDown ? ", top-down" : "");
      const int width = 7, height = 3;
      const Bytes file = EncodeBmp(width, height, bits, topDown);
      const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
      const std::size_t offset = file[10] | file[11] << 8;
      Words expected;
      for (int y = 0; y < height; ++y) {
        const unsigned char* row = file.data() + offset + stride * std::size_t(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
          if (bits <= 8) {
            const unsigned index = (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
            const unsigned gray = index * 255 / ((1u << bits) - 1);
            expected.push_back(Argb(0xFF, gray, gray, gray));
          } else if (bits == 16) {
            const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
            const auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
            expected.push_back(Argb(0xFF, widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31)));
          } else {
            const unsigned char* p = row + x * (bits / 8);
            expected.push_back(Argb(0xFF, p[2], p[1], p[0]));
          }
        }
      }
      const std::string path = dir.Write("image.bmp", file);
      KaSurface s;
      KaImageError error;
      ASSERT_TRUE(LoadBoth(path, s, error)) << what << ": " << error.Message;
      ExpectWords(s, width, height, expected, what);
    }
  }
}

// A 32-bit bit-field BMP (version 3 header, 56 bytes) keeps its alpha mask.
TEST_F(LoadTest, BmpBitFieldsKeepAlpha) {
  Bytes file(14 + 56 + 8, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLE32(file, 10, 14 + 56);
  PutLE32(file, 14, 56);
  PutLE32(file, 18, 2);
  PutLE32(file, 22, 1);
  PutLE16(file, 26, 1);
  PutLE16(file, 28, 32);
  PutLE32(file, 30, 3);
  // Masks red, green, blue, alpha: the word 0xRRGGBBAA.
  PutLE32(file, 54, 0xFF000000);
  PutLE32(file, 58, 0x00FF0000);
  PutLE32(file, 62, 0x0000FF00);
  PutLE32(file, 66, 0x000000FF);
  PutLE32(file, 70, 0x11223344);
  PutLE32(file, 74, 0xAABBCC00);
  KaSurface s;
  KaImageError error;
  ASSERT_TRUE(LoadBoth(dir.Write("fields.bmp", file), s, error)) << error.Message;
  ExpectWords(s, 2, 1, {Argb(0x44, 0x11, 0x22, 0x33), Argb(0x00, 0xAA, 0xBB, 0xCC)}, "bit fields");
}

// JPEG: the pixels libjpeg gives the RGB reader, as opaque words.
TEST_F(LoadTest, JpegGrayAndRgbAsTheRgbReaderDecodesThem) {
  for (int components : {1, 3}) {
    Bytes samples;
    for (int i = 0; i < 24 * 16 * components; ++i) samples.push_back(static_cast<unsigned char>(i * 7));
    const std::string path = dir.Path("image" + std::to_string(components) + ".jpg");
    ASSERT_TRUE(WriteJpeg(path, 24, 16, components, samples));
    unsigned width = 0, height = 0;
    unsigned char* rgb = ExtractJpegPixels(path.c_str(), &width, &height);
    ASSERT_NE(rgb, nullptr);
    Words expected;
    for (unsigned i = 0; i < width * height; ++i) expected.push_back(Argb(0xFF, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    std::free(rgb);
    KaSurface s;
    KaImageError error;
    ASSERT_TRUE(LoadBoth(path, s, error)) << error.Message;
    ExpectWords(s, 24, 16, expected, components == 1 ? "gray" : "rgb");
  }
}

// Into other formats each colour goes through FromColor.
TEST_F(LoadTest, IntoEveryFormat) {
  const PngImage image = Png(3, 1, kPngRgba, 8, {0xF8, 0x10, 0x08, 0x80, 0x00, 0xFC, 0x00, 0xFF, 0x12, 0x34, 0x56, 0x00});
  const std::string path = dir.Path("image.png");
  ASSERT_TRUE(WritePng(path, image));
  const DWORD colors[] = {0x000810F8, 0x0000FC00, 0x00563412};  // 0x00BBGGRR
  for (KaSurface::FORMAT format : {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                   KaSurface::RGB_16_NO_MASKS, KaSurface::RGB_24, KaSurface::RGB_32_NO_MASKS}) {
    KaSurface s, fromMemory;
    ASSERT_TRUE(KaLoadImage(path.c_str(), s, format)) << format;
    ASSERT_EQ(s.Format(), format);
    const Bytes bytes = ReadFileBytes(path);
    ASSERT_TRUE(KaLoadImageFromMemory(bytes.data(), bytes.size(), fromMemory, format));
    EXPECT_EQ(fromMemory.Format(), format);
    EXPECT_EQ(WordsOf(fromMemory), WordsOf(s));
    for (int x = 0; x < 3; ++x) {
      const DWORD want = format == KaSurface::RGB_32_NO_MASKS ? (DWORD(image.rows[4 * x + 3]) << 24 | s.FromColor(colors[x]))
                                                             : s.FromColor(colors[x]);
      EXPECT_EQ(s.GetValue(x, 0), want) << "format " << format << ", pixel " << x;
    }
  }
}

// Files that cannot be loaded: each its own error, the surface untouched,
// nothing printed, by the loader or by the older readers on the same files.
TEST_F(LoadTest, BadFilesEachGiveTheirOwnError) {
  const std::string good = dir.Path("good.png");
  PngImage image = Png(64, 64, kPngRgb, 8, Bytes(64 * 64 * 3));
  for (std::size_t i = 0; i < image.rows.size(); ++i) image.rows[i] = static_cast<unsigned char>(i * 31 / 7);
  ASSERT_TRUE(WritePng(good, image));
  const Bytes png = ReadFileBytes(good);
  Bytes corrupt = png;
  corrupt[png.size() / 2] ^= 0x5A;  // inside the image data: its CRC fails
  Bytes truncatedPng(png.begin(), png.begin() + std::ptrdiff_t(png.size() * 2 / 3));
  Bytes huge = png;
  SetPngSize(huge, 30000, 30000);

  const std::string jpegPath = dir.Path("good.jpg");
  ASSERT_TRUE(WriteJpeg(jpegPath, 64, 64, 3, Bytes(64 * 64 * 3, 0x80)));
  const Bytes jpeg = ReadFileBytes(jpegPath);
  Bytes truncatedJpeg(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2));
  const std::string cmykPath = dir.Path("cmyk.jpg");
  ASSERT_TRUE(WriteJpeg(cmykPath, 8, 8, 4, Bytes(8 * 8 * 4, 0x40)));
  Bytes bmp = EncodeBmp(5, 4, 24);
  Bytes truncatedBmp(bmp.begin(), bmp.end() - 9);
  Bytes rle = bmp;
  PutLE32(rle, 30, 1);
  Bytes hugeJpeg = jpeg;
  ASSERT_TRUE(SetJpegSize(hugeJpeg, 65000, 65000));

  struct Case {
    const char* name;
    std::string path;
    KaImageError::CODE code;
  };
  const Case cases[] = {
      {"corrupt png", dir.Write("corrupt.png", corrupt), KaImageError::CORRUPT},
      {"truncated png", dir.Write("truncated.png", truncatedPng), KaImageError::CORRUPT},
      {"truncated jpeg", dir.Write("truncated.jpg", truncatedJpeg), KaImageError::CORRUPT},
      {"truncated bmp", dir.Write("truncated.bmp", truncatedBmp), KaImageError::CORRUPT},
      {"cmyk jpeg", cmykPath, KaImageError::UNSUPPORTED},
      {"run-length bmp", dir.Write("rle.bmp", rle), KaImageError::UNSUPPORTED},
      {"huge png", dir.Write("huge.png", huge), KaImageError::TOO_LARGE},
      {"huge jpeg", dir.Write("huge.jpg", hugeJpeg), KaImageError::TOO_LARGE},
      {"empty", dir.Write("empty.png", {}), KaImageError::NOT_AN_IMAGE},
      {"text named png", dir.Write("text.png", {'h', 'e', 'l', 'l', 'o', '\n'}), KaImageError::NOT_AN_IMAGE},
      {"missing", dir.Path("missing.png"), KaImageError::NOT_FOUND},
      {"directory", dir.Path(""), KaImageError::NOT_A_FILE},
  };
  for (const Case& c : cases) {
    KaSurface s;
    ASSERT_TRUE(s.Allocate(2, 2, KaSurface::RGB_565));
    s.SetValue(1, 1, 0x1234);
    const BYTE* bits = s.Bits();
    KaImageError error;
    ::testing::internal::CaptureStderr();
    const bool loaded = KaLoadImage(c.path.c_str(), s, &error);
    // The older readers on the same file print nothing either.
    unsigned w = 0, h = 0;
    std::free(ExtractPngPixels(c.path.c_str()));
    std::free(ExtractJpegPixels(c.path.c_str()));
    GetPngDimensions(c.path.c_str(), &w, &h);
    GetJpegDimensions(c.path.c_str(), &w, &h);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_EQ(error.Code, c.code) << c.name << ": " << error.Message;
    EXPECT_EQ(std::string(error.Message).rfind(KaImageError::Describe(c.code), 0), 0u) << error.Message;
    EXPECT_EQ(printed, "") << c.name;
    EXPECT_EQ(s.Bits(), bits) << c.name;
    EXPECT_EQ(s.Format(), KaSurface::RGB_565) << c.name;
    EXPECT_EQ(s.GetValue(1, 1), 0x1234u) << c.name;
  }
  KaSurface s;
  KaImageError error;
  EXPECT_FALSE(KaLoadImage(dir.Path("").c_str(), s, &error));
  EXPECT_STREQ(error.Message, "not a file: the name is a directory");
  EXPECT_FALSE(KaLoadImage(dir.Path("missing.png").c_str(), s, &error));
  EXPECT_STREQ(error.Message, (std::string("not found: the file cannot be opened: ") + std::strerror(ENOENT)).c_str());
}

// libpng's and libjpeg's own words reach the message.
TEST_F(LoadTest, DecoderMessagesReachTheError) {
  const std::string path = dir.Path("good.png");
  ASSERT_TRUE(WritePng(path, Png(8, 8, kPngRgb, 8, Bytes(8 * 8 * 3, 0x33))));
  Bytes png = ReadFileBytes(path);
  png[30] ^= 0x01;  // IHDR's CRC
  KaSurface s;
  KaImageError error;
  EXPECT_FALSE(KaLoadImageFromMemory(png.data(), png.size(), s, &error));
  EXPECT_STREQ(error.Message, "corrupt or truncated: libpng: IHDR: CRC error");
  const unsigned char notJpeg[] = {0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(KaLoadImageFromMemory(notJpeg, sizeof notJpeg, s, &error));
  EXPECT_EQ(error.Code, KaImageError::CORRUPT);
  EXPECT_NE(std::string(error.Message).find("libjpeg: "), std::string::npos) << error.Message;
}

// libjpeg's warnings about damaged pixel data fail the load; junk between
// markers (the pixels whole) does not.
TEST_F(LoadTest, JpegWarningsThatDamagePixelsFail) {
  const std::string path = dir.Path("image.jpg");
  Bytes samples;
  for (int i = 0; i < 64 * 64 * 3; ++i) samples.push_back(static_cast<unsigned char>(i * 13));
  ASSERT_TRUE(WriteJpeg(path, 64, 64, 3, samples));
  const Bytes jpeg = ReadFileBytes(path);
  KaSurface clean, s;
  ASSERT_TRUE(KaLoadImageFromMemory(jpeg.data(), jpeg.size(), clean));
  Bytes junk = jpeg;
  junk.insert(junk.end() - 2, {0x00, 0x01, 0x02});  // before the end marker
  KaImageError error;
  EXPECT_TRUE(KaLoadImageFromMemory(junk.data(), junk.size(), s, &error)) << error.Message;
  EXPECT_EQ(WordsOf(s), WordsOf(clean));
  Bytes marker = jpeg;
  marker.insert(marker.begin() + std::ptrdiff_t(jpeg.size() / 2), {0xFF, 0xD0});  // a restart marker in the data
  EXPECT_FALSE(KaLoadImageFromMemory(marker.data(), marker.size(), s, &error));
  EXPECT_EQ(error.Code, KaImageError::CORRUPT);
  EXPECT_NE(std::string(error.Message).find("Corrupt JPEG data"), std::string::npos) << error.Message;
}

// A file service whose streams cannot seek (a pipe from cat): every kind
// still loads, as it does from a plain file.
class PipeApp : public KaWinApp {
 public:
  PipeApp() { KaWinApp::SetCurrent(this); }
  PipeApp(const PipeApp&) = delete;
  PipeApp& operator=(const PipeApp&) = delete;
  ~PipeApp() override { KaWinApp::SetCurrent(nullptr); }

  KaFile GetFile(const char* name, bool, bool) const override {
    struct Pipe : KaOpenFile {
      std::FILE* stream;
      explicit Pipe(const std::string& command) : stream(popen(command.c_str(), "r")) {}
      ~Pipe() override {
        if (stream) pclose(stream);
      }
      bool IsOpen() const override { return stream != nullptr; }
      std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        return std::fread(buffer, size, count, stream);
      }
      std::FILE* GetStream() override { return stream; }
    };
    return KaFile(new Pipe(std::string("cat '") + name + "'"));
  }
};

TEST_F(LoadTest, StreamsThatCannotSeekLoadAlike) {
  PngImage palette = Png(5, 3, kPngPalette, 8, Bytes(15, 1));
  palette.palette = {9, 8, 7, 6, 5, 4};
  const std::string files[] = {dir.Write("a.bmp", EncodeBmp(7, 3, 24)), dir.Path("b.png"), dir.Path("c.png"),
                               dir.Path("d.jpg")};
  ASSERT_TRUE(WritePng(files[1], Png(4, 3, kPngRgb, 8, Bytes(36, 0x42))));
  ASSERT_TRUE(WritePng(files[2], palette));
  ASSERT_TRUE(WriteJpeg(files[3], 16, 8, 3, Bytes(16 * 8 * 3, 0x77)));
  std::vector<Words> plain;
  for (const std::string& path : files) {
    KaSurface s;
    ASSERT_TRUE(KaLoadImage(path.c_str(), s)) << path;
    plain.push_back(WordsOf(s));
  }
  PipeApp app;
  for (std::size_t i = 0; i < std::size(files); ++i) {
    KaSurface s;
    KaImageError error;
    ASSERT_TRUE(KaLoadImage(files[i].c_str(), s, &error)) << files[i] << ": " << error.Message;
    EXPECT_EQ(WordsOf(s), plain[i]) << files[i];
  }
}

// The kind comes from the bytes: a PNG named .jpg and a JPEG named .bmp load.
TEST_F(LoadTest, KindFromTheBytesNotTheName) {
  ASSERT_TRUE(WritePng(dir.Path("png.jpg"), Png(2, 2, kPngRgb, 8, Bytes(12, 0x44))));
  ASSERT_TRUE(WriteJpeg(dir.Path("jpeg.bmp"), 8, 8, 3, Bytes(8 * 8 * 3, 0x44)));
  dir.Write("bmp.jpeg", EncodeBmp(3, 3, 24));
  for (const char* name : {"png.jpg", "jpeg.bmp", "bmp.jpeg"}) {
    KaSurface s;
    KaImageError error;
    EXPECT_TRUE(KaLoadImage(dir.Path(name).c_str(), s, &error)) << name << ": " << error.Message;
  }
}

// Damaged copies of files of every kind (bytes changed, cut short, headers
// made to lie): each load answers, with a reason when it fails, reads
// nothing outside the bytes given (the sanitizer build checks) and prints
// nothing.
TEST_F(LoadTest, DamagedFilesAnswerWithoutHarm) {
  std::vector<Bytes> seeds;
  for (int bits : {1, 4, 8, 16, 24, 32}) seeds.push_back(EncodeBmp(9, 5, bits, bits % 3 == 0));
  PngImage palette = Png(5, 3, kPngPalette, 4, Bytes(9, 0x12));
  palette.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  palette.trans = {0x40};
  PngImage interlaced = Png(11, 7, kPngRgba, 16, Bytes(11 * 7 * 8, 0x5A));
  interlaced.interlaced = true;
  for (const PngImage& image : {palette, interlaced, Png(6, 4, kPngGrayAlpha, 8, Bytes(48, 0x77))}) {
    ASSERT_TRUE(WritePng(dir.Path("seed.png"), image));
    seeds.push_back(ReadFileBytes(dir.Path("seed.png")));
  }
  for (int components : {1, 3}) {
    ASSERT_TRUE(WriteJpeg(dir.Path("seed.jpg"), 16, 9, components, Bytes(16 * 9 * components, 0x99)));
    seeds.push_back(ReadFileBytes(dir.Path("seed.jpg")));
  }
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int loaded = 0, refused = 0;
  ::testing::internal::CaptureStderr();
  for (const Bytes& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      Bytes bytes = seed;
      switch (round % 4) {
        case 0:  // a few bytes changed anywhere
          for (int k = 0; k < 1 + round % 3; ++k) bytes[next() % bytes.size()] = static_cast<unsigned char>(next());
          break;
        case 1:  // cut short
          bytes.resize(next() % bytes.size());
          break;
        case 2:  // a header field: large, small or negative
          bytes[next() % std::min<std::size_t>(bytes.size(), 80)] = (round & 8) ? 0xFF : 0x80;
          break;
        default:  // changed and cut short
          bytes[next() % bytes.size()] ^= static_cast<unsigned char>(1 + next() % 255);
          bytes.resize(bytes.size() - next() % (bytes.size() / 2));
      }
      KaSurface s;
      KaImageError error;
      const KaSurface::FORMAT format = round % 5 == 0 ? KaSurface::RGB_565 : KaSurface::RGB_32;
      if (KaLoadImageFromMemory(bytes.data(), bytes.size(), s, &error, format)) {
        ++loaded;
        ASSERT_FALSE(s.IsEmpty());
        EXPECT_LE(std::int64_t(s.Width()) * s.Height(), KaImageError::kMaxImagePixels);
        EXPECT_EQ(error.Code, KaImageError::NONE);
      } else {
        ++refused;
        ASSERT_TRUE(s.IsEmpty());
        ASSERT_NE(error.Code, KaImageError::NONE);
        ASSERT_NE(error.Message[0], '\0');
      }
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 1000);
}

// ---- Saving ---------------------------------------------------------------------

// A surface with every channel value somewhere, in a given format.
KaSurface Patterned(KaSurface::FORMAT format, int width = 37, int height = 11) {
  KaSurface s;
  s.Allocate(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) s.SetColor(x, y, KaColorFromRGB(BYTE(x * 7 + y), BYTE(y * 23 + x * 3), BYTE(255 - x * 5)));
  }
  return s;
}

class SaveTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

// Saved and loaded again, every format gives back its colours; PNG and BMP,
// to a file and to memory.
TEST_F(SaveTest, RoundTripKeepsTheColoursOfEveryFormat) {
  for (KaSurface::FORMAT format : {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                   KaSurface::RGB_16_NO_MASKS, KaSurface::RGB_24, KaSurface::RGB_32,
                                   KaSurface::RGB_32_NO_MASKS}) {
    const KaSurface original = Patterned(format);
    for (bool png : {true, false}) {
      const std::string path = dir.Path(png ? "out.png" : "out.bmp");
      KaImageError error;
      ASSERT_TRUE(png ? KaSavePng(path.c_str(), original, &error) : KaSaveBmp(path.c_str(), original, &error))
          << error.Message;
      std::vector<unsigned char> memory;
      ASSERT_TRUE(png ? KaEncodePng(original, memory) : KaEncodeBmp(original, memory));
      EXPECT_EQ(memory, ReadFileBytes(path)) << "format " << format;
      KaSurface back;
      ASSERT_TRUE(KaLoadImage(path.c_str(), back, &error)) << error.Message;
      for (int y = 0; y < original.Height(); ++y) {
        for (int x = 0; x < original.Width(); ++x) {
          ASSERT_EQ(back.GetColor(x, y), original.GetColor(x, y))
              << (png ? "png" : "bmp") << ", format " << format << ", pixel (" << x << ", " << y << ")";
          ASSERT_EQ(back.GetValue(x, y) >> 24, 0xFFu) << "saved opaque";
        }
      }
    }
  }
}

// The BMP saved is the kind the BMP reader and the compatible bitmap take.
TEST_F(SaveTest, BmpIsReadByExtractColorData) {
  const KaSurface original = Patterned(KaSurface::RGB_32, 5, 3);
  const std::string path = dir.Path("out.bmp");
  ASSERT_TRUE(KaSaveBmp(path.c_str(), original));
  unsigned size = 0;
  DWORD bits = 0;
  unsigned char* data = ExtractColorData(path.c_str(), CRect(0, 0, 5, 3), size, bits);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(bits, 24u);
  ASSERT_EQ(size, 45u);
  for (int i = 0; i < 15; ++i) {
    const DWORD c = original.GetColor(i % 5, i / 5);
    EXPECT_EQ(DWORD(data[3 * i]) | DWORD(data[3 * i + 1]) << 8 | DWORD(data[3 * i + 2]) << 16,
              KaSurface::WordFromColor(KaSurface::RGB_24, c));
  }
  std::free(data);
}

// With Alpha set, the top byte of 32-bit words is saved and loads back.
TEST_F(SaveTest, PngAlphaWhenAsked) {
  KaSurface s;
  ASSERT_TRUE(s.Allocate(3, 2, KaSurface::RGB_32));
  const DWORD words[] = {0x00112233, 0x80445566, 0xFF778899, 0x7FAABBCC, 0x01000000, 0xFEFFFFFF};
  for (int i = 0; i < 6; ++i) s.SetValue(i % 3, i / 3, words[i]);
  KaPngSettings settings;
  settings.Alpha = true;
  settings.Compression = 9;
  std::vector<unsigned char> png;
  ASSERT_TRUE(KaEncodePng(s, png, nullptr, settings));
  KaSurface back;
  ASSERT_TRUE(KaLoadImageFromMemory(png.data(), png.size(), back));
  EXPECT_EQ(WordsOf(back), Words(words, words + 6));
}

// Wider or taller than a million pixels (libpng's default limit on both
// sides) saves and loads back: the library writes whatever it reads.
TEST_F(SaveTest, PngBeyondAMillionPixelsWide) {
  for (const auto& size : {std::pair<int, int>{1000001, 1}, std::pair<int, int>{1, 1000001}}) {
    KaSurface s;
    ASSERT_TRUE(s.Allocate(size.first, size.second, KaSurface::RGB_32));
    s.SetValue(size.first - 1, size.second - 1, 0x00123456);
    std::vector<unsigned char> png;
    KaImageError error;
    ASSERT_TRUE(KaEncodePng(s, png, &error)) << size.first << " x " << size.second << ": " << error.Message;
    KaSurface back;
    ASSERT_TRUE(KaLoadImageFromMemory(png.data(), png.size(), back, &error)) << error.Message;
    ASSERT_EQ(back.Width(), size.first);
    ASSERT_EQ(back.Height(), size.second);
    EXPECT_EQ(back.GetValue(size.first - 1, size.second - 1), 0xFF123456u);
    EXPECT_EQ(back.GetValue(0, 0), 0xFF000000u);
  }
}

TEST_F(SaveTest, FailuresSayWhy) {
  KaSurface empty;
  KaImageError error;
  std::vector<unsigned char> out{1, 2, 3};
  EXPECT_FALSE(KaSavePng(dir.Path("empty.png").c_str(), empty, &error));
  EXPECT_EQ(error.Code, KaImageError::UNSUPPORTED);
  EXPECT_FALSE(KaEncodeBmp(empty, out, &error));
  EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3}));
  const KaSurface s = Patterned(KaSurface::RGB_565);
  EXPECT_FALSE(KaSavePng(dir.Path("no/such/folder/out.png").c_str(), s, &error));
  EXPECT_EQ(error.Code, KaImageError::CANNOT_WRITE);
  // The system's own reason follows ours.
  EXPECT_STREQ(error.Message, (std::string("cannot write: the file cannot be created: ") + std::strerror(ENOENT)).c_str());
  EXPECT_FALSE(KaSaveBmp(dir.Path("").c_str(), s, &error));
  EXPECT_EQ(error.Code, KaImageError::CANNOT_WRITE);
  EXPECT_NE(std::string(error.Message).find(std::strerror(EISDIR)), std::string::npos) << error.Message;
  // A device that takes no data: the reason of the failed write, and the
  // device is left alone.
  if (FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    EXPECT_FALSE(KaSavePng("/dev/full", s, &error));
    EXPECT_EQ(error.Code, KaImageError::CANNOT_WRITE);
    EXPECT_NE(std::string(error.Message).find(std::strerror(ENOSPC)), std::string::npos) << error.Message;
  }
  EXPECT_FALSE(KaSaveBmp(nullptr, s, &error));
  EXPECT_EQ(error.Code, KaImageError::CANNOT_WRITE);
}

}  // namespace
