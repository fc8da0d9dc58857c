// The PNG decoder's whole-buffer route against libpng (its reference) on
// every layout, filter and odd size, and on damaged files; the encoder's
// files as libpng reads them.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kafx/images/detail/byte_source.h"
#include "kafx/images/detail/png_decoder.h"
#include "kafx/images/detail/png_encoder.h"
#include "kafx/images/image_file.h"
#include "support/image_writers.h"

namespace {

using kafx::detail::ByteSource;
using kafx::detail::DecodePngWords;
using kafx::detail::PngRoute;

std::vector<std::uint32_t> WordsOf(const KaSurface& s) {
  std::vector<std::uint32_t> words;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) words.push_back(s.GetValue(x, y));
  }
  return words;
}

struct Decoded {
  bool ok;
  std::vector<std::uint32_t> words;
  int width, height;
  KaImageError error;
};

Decoded Decode(const Bytes& file, PngRoute route) {
  Decoded d{};
  ByteSource source = ByteSource::Memory(file.data(), file.size());
  KaSurface s;
  d.ok = DecodePngWords(source, s, &d.error, route);
  d.words = WordsOf(s);
  d.width = s.Width();
  d.height = s.Height();
  return d;
}

// "" when both routes agree on bytes; else what differs.
std::string CompareRoutes(const Bytes& file) {
  const Decoded fast = Decode(file, PngRoute::FASTEST), reference = Decode(file, PngRoute::LIBPNG);
  if (fast.ok != reference.ok) {
    return std::string("one route failed: ") + fast.error.Message + " / " + reference.error.Message;
  }
  if (!fast.ok) {
    if (fast.error.Code != reference.error.Code || std::string(fast.error.Message) != reference.error.Message) {
      return std::string("errors differ: ") + fast.error.Message + " / " + reference.error.Message;
    }
    return "";
  }
  if (fast.width != reference.width || fast.height != reference.height) return "sizes differ";
  for (std::size_t i = 0; i < fast.words.size(); ++i) {
    if (fast.words[i] != reference.words[i]) {
      char text[120];
      std::snprintf(text, sizeof text, "first difference at (%zu, %zu): 0x%08X, libpng 0x%08X", i % fast.width,
                    i / fast.width, unsigned(fast.words[i]), unsigned(reference.words[i]));
      return text;
    }
  }
  return "";
}

struct Layout {
  const char* name;
  int colorType;
  int depth;
  bool transparency;
};

PngImage Image(const Layout& layout, unsigned width, unsigned height, int filters, std::uint32_t seed) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.colorType = layout.colorType;
  image.bitDepth = layout.depth;
  image.filters = filters;
  const unsigned channels = layout.colorType == kPngRgb ? 3 : layout.colorType == kPngRgba ? 4
                          : layout.colorType == kPngGrayAlpha ? 2 : 1;
  const std::size_t rowBytes = (std::size_t(width) * channels * layout.depth + 7) / 8;
  // Smooth ramps with a little noise, so that every filter wins somewhere.
  for (unsigned y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < rowBytes; ++i) {
      seed = seed * 1664525u + 1013904223u;
      image.rows.push_back(static_cast<unsigned char>(i * 3 + y * 5 + ((seed >> 24) & 7)));
    }
  }
  if (layout.colorType == kPngPalette) {
    const unsigned entries = 1u << layout.depth;
    // One entry short of full: indices past the palette are in the data.
    for (unsigned i = 0; i + 1 < entries || entries == 2; ++i) {
      image.palette.insert(image.palette.end(), {static_cast<unsigned char>(i * 7), static_cast<unsigned char>(255 - i),
                                                 static_cast<unsigned char>(i * 13)});
      if (entries == 2 && i == 1) break;
    }
    if (layout.transparency) {
      for (unsigned i = 0; i < image.palette.size() / 3 / 2 + 1; ++i) image.trans.push_back(static_cast<unsigned char>(i * 40));
    }
  }
  return image;
}

const Layout kLayouts[] = {
    {"rgb8", kPngRgb, 8, false},          {"gray8", kPngGray, 8, false},
    {"gray-alpha8", kPngGrayAlpha, 8, false}, {"palette1", kPngPalette, 1, false},
    {"palette2", kPngPalette, 2, true},   {"palette4", kPngPalette, 4, false},
    {"palette4 tRNS", kPngPalette, 4, true}, {"palette8", kPngPalette, 8, false},
    {"palette8 tRNS", kPngPalette, 8, true}, {"rgba8 (libpng's)", kPngRgba, 8, false},
    {"rgb16 (libpng's)", kPngRgb, 16, false}, {"gray4 (libpng's)", kPngGray, 4, false},
};

TEST(PngDecoderTest, WholeBufferRouteEqualsLibpng) {
  ScratchDir dir;
  const int filterSets[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                            PNG_ALL_FILTERS};
  std::uint32_t seed = 1;
  for (const Layout& layout : kLayouts) {
    for (unsigned width : {1u, 2u, 3u, 7u, 33u}) {
      for (unsigned height : {1u, 6u}) {
        for (int filters : filterSets) {
          const std::string path = dir.Path("image.png");
          ASSERT_TRUE(WritePng(path, Image(layout, width, height, filters, ++seed))) << layout.name;
          const Bytes file = ReadFileBytes(path);
          const std::string difference = CompareRoutes(file);
          EXPECT_EQ(difference, "") << layout.name << ", " << width << " x " << height << ", filters " << filters;
          EXPECT_TRUE(Decode(file, PngRoute::FASTEST).ok) << layout.name;
        }
      }
    }
  }
}

// Image data in many IDAT chunks, gathered at the front of the surface or,
// when it does not fit there (noise barely compresses), on the heap; from
// memory and from a file.
TEST(PngDecoderTest, ManyDataChunksFromMemoryAndFile) {
  ScratchDir dir;
  for (bool noise : {false, true}) {
    PngImage image;
    image.width = 301;
    image.height = 97;
    std::uint32_t seed = 9;
    for (unsigned i = 0; i < image.width * image.height * 3; ++i) {
      seed = seed * 1664525u + 1013904223u;
      image.rows.push_back(static_cast<unsigned char>(noise ? seed >> 24 : (i / 3 % 301) + ((seed >> 28) & 1)));
    }
    const std::string path = dir.Path("chunks.png");
    ASSERT_TRUE(WritePng(path, image));
    const Bytes file = ReadFileBytes(path);
    EXPECT_EQ(CompareRoutes(file), "") << (noise ? "noise" : "ramps");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ByteSource source = ByteSource::File(stream);
    KaSurface fromFile;
    KaImageError error;
    EXPECT_TRUE(DecodePngWords(source, fromFile, &error)) << error.Message;
    std::fclose(stream);
    EXPECT_EQ(WordsOf(fromFile), Decode(file, PngRoute::LIBPNG).words);
  }
}

// Rewrites the CRC of every whole chunk, so that damage reaches what the
// chunks say rather than stopping at their checksums.
void FixCrcs(Bytes& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                                 std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    if (length > png.size() - at - 12) break;
    const std::uint32_t crc = libdeflate_crc32(0, &png[at + 4], 4 + std::size_t(length));
    for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

// Damaged copies, their checksums made right or not: the route never
// accepts what libpng refuses, never gives other pixels, and fails with
// libpng's own reason.
TEST(PngDecoderTest, DamagedFilesAsLibpngJudgesThem) {
  ScratchDir dir;
  std::vector<Bytes> seeds;
  for (const Layout& layout : kLayouts) {
    ASSERT_TRUE(WritePng(dir.Path("seed.png"), Image(layout, 13, 5, PNG_ALL_FILTERS, 3)));
    seeds.push_back(ReadFileBytes(dir.Path("seed.png")));
  }
  std::uint32_t state = 77;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int loaded = 0;
  for (const Bytes& seed : seeds) {
    for (int round = 0; round < 1000; ++round) {
      Bytes bytes = seed;
      if (round % 3 == 0) {
        bytes.resize(next() % bytes.size());
      } else {
        for (int k = 0; k <= round % 4; ++k) bytes[8 + next() % (bytes.size() - 8)] = static_cast<unsigned char>(next());
        if (round % 3 == 2) FixCrcs(bytes);
      }
      const std::string difference = CompareRoutes(bytes);
      ASSERT_EQ(difference, "") << "seed " << &seed - seeds.data() << ", round " << round;
      loaded += Decode(bytes, PngRoute::FASTEST).ok;
    }
  }
  EXPECT_GT(loaded, 0);
}

// What the encoder writes, libpng reads back as the surface, at every level.
TEST(PngEncoderTest, LibpngReadsWhatIsWritten) {
  for (int level : {0, 1, 6, 9}) {
    for (bool alpha : {false, true}) {
      KaSurface s;
      ASSERT_TRUE(s.Allocate(29, 7, KaSurface::RGB_32));
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 29; ++x) s.SetValue(x, y, std::uint32_t(x * 9 + y) << 24 | std::uint32_t(x * 0x030507 + y * 0x112233));
      }
      KaPngSettings settings;
      settings.Compression = level;
      settings.Alpha = alpha;
      std::vector<unsigned char> png;
      ASSERT_TRUE(KaEncodePng(s, png, nullptr, settings));
      const Decoded back = Decode(png, PngRoute::LIBPNG);
      ASSERT_TRUE(back.ok) << back.error.Message;
      const std::vector<std::uint32_t> words = WordsOf(s);
      for (std::size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(back.words[i], alpha ? words[i] : words[i] | 0xFF000000u) << "level " << level << ", pixel " << i;
      }
    }
  }
}

}  // namespace
