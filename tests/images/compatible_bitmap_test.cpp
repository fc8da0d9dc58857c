/*
 * Tests loading part of a BMP file into a bitmap that matches a display, for each direct-colour
 * format and for a palette one. The packing functions are checked first on their own, with exact
 * words and with a plain loop as reference. The fixture then creates a memory device context in
 * the format under test, loads files through it and reads the bitmap's bytes back. Failures fall
 * into two groups: those met before the bitmap is made leave the object without a handle, and
 * later ones leave a blank bitmap attached. Live-object counts at the end of each fixture test
 * catch handles that were not released.
 */
#include "kafx/images/compatible_bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/test_app.h"
#include "kafx/images/detail/pixel_packing.h"
#include "kafx/platform/detail/gdi_diagnostics.h"
#include "support/image_writers.h"

namespace {

using Format = KaSurface::FORMAT;

// The palette format is absent because loading fails there; it has its own test near the end.
const Format kDisplayFormats[] = {KaSurface::RGB_565, KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS,
                                  KaSurface::RGB_24,  KaSurface::RGB_32,  KaSurface::RGB_32_NO_MASKS};

// The results become test name suffixes, so they may hold only letters, digits and underscores,
// and each must be unique.
const char* FormatName(Format f) {
  switch (f) {
    case KaSurface::PALETTE_8: return "palette8";
    case KaSurface::RGB_565: return "rgb565";
    case KaSurface::RGB_555: return "rgb555";
    case KaSurface::RGB_16_NO_MASKS: return "rgb16nomasks";
    case KaSurface::RGB_24: return "rgb24";
    case KaSurface::RGB_32: return "rgb32";
    case KaSurface::RGB_32_NO_MASKS: return "rgb32nomasks";
  }
  return "?";
}

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Packed = std::unique_ptr<unsigned char, FreeDeleter>;

// Two pixels stored as (b, g, r) = (0x10, 0x20, 0x30) and (0xFF, 0xFF, 0xFF).
const Bytes kTwoPixels = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF};

// Assembles words with the lowest byte first, whatever the host's byte order: the bytes 02 31 give
// 0x3102. Bytes at the end that don't fill a word are dropped.
std::vector<DWORD> Words(const unsigned char* p, unsigned size, int bytesPerWord) {
  std::vector<DWORD> words;
  for (unsigned i = 0; i + bytesPerWord <= size; i += bytesPerWord) {
    DWORD w = 0;
    for (int k = 0; k < bytesPerWord; ++k) w |= DWORD(p[i + k]) << (8 * k);
    words.push_back(w);
  }
  return words;
}

// Red takes the highest bits and blue the lowest. For 5-6-5 the first pixel's 0x30, 0x20 and 0x10
// shrink to 6, 8 and 2, and 6 << 11 | 8 << 5 | 2 is 0x3102. Channels wider than 8 bits are shifted
// up with zeros below, so at 10 bits 0xFF becomes 0x3FC and white is not all ones.
TEST(PackPixels, ExactWords) {
  struct Case {
    const char* name;
    bool wide;
    int red, green, blue;
    std::vector<DWORD> words;
  } cases[] = {
      {"5-6-5", false, 5, 6, 5, {0x3102, 0xFFFF}},
      {"5-5-5", false, 5, 5, 5, {0x1882, 0x7FFF}},
      {"8-8-8", true, 8, 8, 8, {0x00302010, 0x00FFFFFF}},
      {"4-4-4", false, 4, 4, 4, {0x0321, 0x0FFF}},
      {"10-10-10", true, 10, 10, 10, {0x0C020040, 0x3FCFF3FC}},
  };
  for (const Case& c : cases) {
    // Carries the input length in and the output length out, so it has to be set again for each
    // case.
    unsigned size = 6;
    Packed out(c.wide ? PackPixels32(kTwoPixels.data(), size, c.red, c.green, c.blue)
                      : PackPixels16(kTwoPixels.data(), size, c.red, c.green, c.blue));
    ASSERT_NE(out, nullptr) << c.name;
    EXPECT_EQ(size, c.wide ? 8u : 4u) << c.name;
    EXPECT_EQ(Words(out.get(), size, c.wide ? 4 : 2), c.words) << c.name;
  }
}

// The four-at-a-time loop against the plain one, over every count up to a
// few groups (so every remainder) and the widths a display can have.
TEST(PackPixels, FastWordsEqualThePlainLoop) {
  std::vector<unsigned char> bgr(3 * 41);
  // A fixed seed gives the same bytes on each run, so a mismatch can be reproduced.
  std::uint32_t state = 7;
  for (unsigned char& b : bgr) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(state >> 24);
  }
  const int widths[][3] = {{8, 8, 8}, {8, 8, 16}, {10, 11, 11}, {8, 16, 8}};
  for (const auto& w : widths) {
    for (std::size_t pixels = 0; pixels <= 41; ++pixels) {
      // Both buffers have one spare word at the end, filled with 0xAA. As the whole vectors are
      // compared, a fast loop that writes one word too many is caught as well as one that computes
      // a wrong word.
      std::vector<unsigned char> plain(4 * pixels + 4, 0xAA), fast(4 * pixels + 4, 0xAA);
      kafx::detail::PackWords32Plain(bgr.data(), pixels, plain.data(), w[0], w[1], w[2]);
      kafx::detail::PackWords32(bgr.data(), pixels, fast.data(), w[0], w[1], w[2]);
      ASSERT_EQ(plain, fast) << w[0] << "-" << w[1] << "-" << w[2] << ", " << pixels << " pixels";
    }
  }
}

TEST(PackPixels, OnlyWholePixelsArePacked) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  // A trailing part of a pixel is ignored: 8 bytes hold 2 pixels, giving 4 bytes of 16-bit words
  // or 8 bytes of 32-bit ones. Under 3 bytes the result is an empty buffer, not null.
  for (unsigned given : {0u, 1u, 2u, 3u, 5u, 6u, 8u}) {
    unsigned size16 = given, size32 = given;
    Packed a(PackPixels16(data.data(), size16, 5, 6, 5));
    Packed b(PackPixels32(data.data(), size32, 8, 8, 8));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size16, given / 3 * 2) << given;
    EXPECT_EQ(size32, given / 3 * 4) << given;
  }
}

// The total alone does not decide: 9-5-2 adds up to exactly 16 and is still refused. 6-6-6 needs
// 18 bits of 16, 8-8-17 needs 33 of 32, and 7-8-8 is turned down for 32-bit words with only 23.
TEST(PackPixels, WidthsThatDoNotFitGiveNull) {
  struct Case {
    bool wide;
    int red, green, blue;
  } cases[] = {{false, 0, 0, 0}, {false, 9, 5, 2}, {false, 6, 6, 6}, {false, 5, -1, 5},
               {true, 0, 0, 0},  {true, 7, 8, 8},  {true, 8, 8, 17}, {true, 8, 40, 8}};
  for (const Case& c : cases) {
    unsigned size = 6;
    unsigned char* out = c.wide ? PackPixels32(kTwoPixels.data(), size, c.red, c.green, c.blue)
                                : PackPixels16(kTwoPixels.data(), size, c.red, c.green, c.blue);
    EXPECT_EQ(out, nullptr) << c.red << "-" << c.green << "-" << c.blue;
    // A refused call leaves the input length as it was, so the caller's count still describes the
    // data.
    EXPECT_EQ(size, 6u);
  }
  unsigned size = 6;
  EXPECT_EQ(PackPixels16(nullptr, size, 5, 6, 5), nullptr);
  // An output beyond 32-bit sizes is refused before a byte is read.
  size = UINT32_MAX;
  // UINT32_MAX bytes hold 1431655765 pixels, and four bytes for each would need 5726623060, more
  // than an unsigned can carry. Only six bytes really exist behind the pointer, so the refusal
  // must come before any reading.
  EXPECT_EQ(PackPixels32(kTwoPixels.data(), size, 8, 8, 8), nullptr);
  EXPECT_EQ(size, UINT32_MAX);
}

// Every test ends with nothing left alive in the device-context layer.
class CompatibleBitmapTest : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    KaGdiDiagnostics::Reset();
    ASSERT_TRUE(dc.CreateMemoryDC(8, 8, GetParam()));
  }
  void TearDown() override {
    // Released by hand because fixture members are destroyed only after TearDown, when the counts
    // below would already have seen this context as alive.
    dc.DeleteDC();
    KaGdiDiagnostics::Reset();
    EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
    EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), 0u);
    EXPECT_EQ(KaGdiDiagnostics::LiveGlobalBlocks(), 0u);
  }

  // The first call, with no buffer, only asks for the size; the second copies that many bytes. A
  // bitmap that reports nothing gives an empty vector.
  static Bytes BitmapBytes(const KaBitmap& bitmap) {
    const LONG n = bitmap.GetBitmapBits(0, nullptr);
    Bytes bytes(static_cast<std::size_t>(n > 0 ? n : 0));
    bitmap.GetBitmapBits(n, bytes.data());
    return bytes;
  }

  std::string Bmp(const std::string& name, int width, int height, int bits, bool topDown = false) {
    return dir.Write(name, EncodeBmp(width, height, bits, topDown));
  }

  ScratchDir dir;
  KaDeviceContext dc;
};

TEST_P(CompatibleBitmapTest, TwoPixelsGiveTheDisplaysExactWords) {
  BmpImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = kTwoPixels;
  const std::string path = dir.Write("two.bmp", EncodeBmp(image));
  KaCompatibleBitmap bitmap(&dc);
  ASSERT_TRUE(bitmap.LoadFromFile(path.c_str(), CRect(0, 0, 2, 1)));
  const Bytes bytes = BitmapBytes(bitmap);
  std::vector<DWORD> expected;
  int wordBytes = 0;
  // A 16-bit display without masks is expected to use 5-5-5, the same words as RGB_555. The 24-bit
  // display stores the file's bytes unpacked, so its branch compares them directly and returns.
  switch (GetParam()) {
    case KaSurface::RGB_565: expected = {0x3102, 0xFFFF}, wordBytes = 2; break;
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS: expected = {0x1882, 0x7FFF}, wordBytes = 2; break;
    case KaSurface::RGB_32:
    case KaSurface::RGB_32_NO_MASKS: expected = {0x00302010, 0x00FFFFFF}, wordBytes = 4; break;
    default: EXPECT_EQ(bytes, kTwoPixels); return;
  }
  ASSERT_EQ(bytes.size(), 2u * wordBytes);
  EXPECT_EQ(Words(bytes.data(), unsigned(bytes.size()), wordBytes), expected);
}

// A rectangle of an odd-width file lands pixel for pixel, top row first, each
// colour truncated as the display stores it.
TEST_P(CompatibleBitmapTest, RectangleLandsInPlace) {
  const std::string path = Bmp("p.bmp", 7, 4, 24);
  const CRect area(1, 1, 6, 4);
  KaCompatibleBitmap bitmap(&dc);
  ASSERT_TRUE(bitmap.LoadFromFile(path.c_str(), area));
  const KaSurface* s = bitmap.GetSurface();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Width(), 5);
  ASSERT_EQ(s->Height(), 3);
  // Rows follow each other without padding: 45 bytes at 24 bits, although each row is an odd 15
  // bytes long.
  EXPECT_EQ(BitmapBytes(bitmap).size(), std::size_t(5 * 3 * s->BytesPerPixel()));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Bitmap pixel (0, 0) is file pixel (1, 1). The pattern's byte 2 is red and goes into the
      // lowest byte of the colour value, while the file stores blue first.
      const int fx = x + area.left, fy = y + area.top;
      const DWORD color = DWORD(PatternByte(fx, fy, 2)) | DWORD(PatternByte(fx, fy, 1)) << 8 |
                          DWORD(PatternByte(fx, fy, 0)) << 16;
      ASSERT_EQ(s->GetValue(x, y), s->FromColor(color)) << "pixel " << x << ", " << y;
    }
}

// Failures before the bitmap is made leave the object empty.
TEST_P(CompatibleBitmapTest, FailsWithoutMakingABitmap) {
  const std::string path = Bmp("p.bmp", 4, 4, 24);
  // The last area spans 2^32 - 1 columns, so right minus left does not fit in an int.
  struct Case {
    const char* what;
    const char* file;
    CRect area;
  } cases[] = {
      {"null file", nullptr, CRect(0, 0, 2, 2)},
      {"empty area", path.c_str(), CRect(1, 1, 1, 3)},
      {"inverted area", path.c_str(), CRect(3, 3, 1, 1)},
      {"area wider than 2^31", path.c_str(), CRect(INT32_MIN, 0, INT32_MAX, 1)},
  };
  for (const Case& c : cases) {
    KaCompatibleBitmap bitmap(&dc);
    EXPECT_FALSE(bitmap.LoadFromFile(c.file, c.area)) << c.what;
    EXPECT_EQ(bitmap.GetSafeHandle(), nullptr) << c.what;
  }
  KaCompatibleBitmap noDc;
  EXPECT_FALSE(noDc.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)));
  // A device context object that holds no handle must fail just like having no context at all.
  KaDeviceContext emptyDc;
  KaCompatibleBitmap emptyDcBitmap(&emptyDc);
  EXPECT_FALSE(emptyDcBitmap.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)));

  // Armed only now, so that the cases above fail for their own reasons and not because of the
  // injected refusal.
  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::CREATE_COMPATIBLE_BITMAP);
  KaCompatibleBitmap refused(&dc);
  EXPECT_FALSE(refused.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)));
  EXPECT_EQ(refused.GetSafeHandle(), nullptr);
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
}

// An object that already owns a bitmap keeps it: the second load fails without replacing the
// handle, altering a pixel or creating another bitmap.
TEST_P(CompatibleBitmapTest, LoadingIntoAHeldBitmapIsRefused) {
  const std::string path = Bmp("p.bmp", 4, 4, 24);
  KaCompatibleBitmap bitmap(&dc);
  ASSERT_TRUE(bitmap.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)));
  const HGDIOBJ held = bitmap.GetSafeHandle();
  const Bytes before = BitmapBytes(bitmap);
  EXPECT_FALSE(bitmap.LoadFromFile(path.c_str(), CRect(1, 1, 4, 4)));
  EXPECT_EQ(bitmap.GetSafeHandle(), held);
  EXPECT_EQ(BitmapBytes(bitmap), before);
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 1u);
}

// Files that give no usable pixels leave the blank bitmap attached.
TEST_P(CompatibleBitmapTest, BadFilesLeaveTheBlankBitmap) {
  // The 8-bit and 32-bit files are well formed, but only 24-bit pixels can be packed for a
  // display, so they count as unusable here.
  Bytes notBmp = EncodeBmp(4, 4, 24);
  notBmp[0] = 'X';
  const std::string paths[] = {
      dir.Path("missing.bmp"),
      dir.Path(""),
      dir.Write("text.bmp", Bytes{'t', 'e', 'x', 't'}),
      dir.Write("sig.bmp", notBmp),
      Bmp("td.bmp", 4, 4, 24, /*topDown=*/true),
      Bmp("eight.bmp", 4, 4, 8),
      Bmp("thirtytwo.bmp", 4, 4, 32),
      Bmp("small.bmp", 2, 2, 24),  // the area lies beyond it
  };
  for (const std::string& path : paths) {
    KaCompatibleBitmap bitmap(&dc);
    EXPECT_FALSE(bitmap.LoadFromFile(path.c_str(), CRect(0, 0, 3, 3))) << path;
    // The bitmap is created before the file is read, so a false result can still come with a valid
    // handle, and callers can't use the handle as a test for success.
    ASSERT_NE(bitmap.GetSafeHandle(), nullptr) << path;
    // Nine pixels, all zero: 18, 27 or 36 bytes depending on the format.
    EXPECT_EQ(BitmapBytes(bitmap), Bytes(std::size_t(9 * KaSurface::BytesPerPixel(GetParam())), 0)) << path;
  }
}

TEST_P(CompatibleBitmapTest, DisplaysThatCannotTakeThePixels) {
  const std::string path = Bmp("p.bmp", 4, 4, 24);
  // Another depth than 16, 24 or 32 bits.
  ASSERT_TRUE(KaGdiDiagnostics::OverrideDeviceCaps(dc, BITSPIXEL, 15));
  KaCompatibleBitmap odd(&dc);
  EXPECT_FALSE(odd.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)));
  EXPECT_NE(odd.GetSafeHandle(), nullptr);
  // The channel widths cannot be found (the query's block is refused; a
  // 24-bit display needs no query, so it still loads).
  KaGdiDiagnostics::Reset();
  // Set again after the reset with a depth the loader supports, so that the refused block is the
  // only thing left that can make it fail.
  KaGdiDiagnostics::OverrideDeviceCaps(dc, BITSPIXEL, GetParam() == KaSurface::RGB_24 ? 24 : 16);
  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::GLOBAL_ALLOC);
  KaCompatibleBitmap unknown(&dc);
  EXPECT_EQ(unknown.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)), GetParam() == KaSurface::RGB_24);
  EXPECT_NE(unknown.GetSafeHandle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Displays, CompatibleBitmapTest, ::testing::ValuesIn(kDisplayFormats),
                         [](const ::testing::TestParamInfo<Format>& info) { return FormatName(info.param); });

// The bitmap is made for the output handle and the channel widths are that
// handle's, so its depth chooses the packing too, whatever the attribute
// handle (here 5-6-5) would say: 32-bit words, never 16-bit ones.
TEST(CompatibleBitmapAttributeDc, PacksForTheOutputHandle) {
  ScratchDir dir;
  BmpImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = kTwoPixels;
  const std::string path = dir.Write("two.bmp", EncodeBmp(image));
  {
    KaDeviceContext display, attributes;
    ASSERT_TRUE(display.CreateMemoryDC(8, 8, KaSurface::RGB_32_NO_MASKS));
    ASSERT_TRUE(attributes.CreateMemoryDC(8, 8, KaSurface::RGB_565));
    // From here the object has two handles of different depth, and code that asks the attribute
    // handle would see 16 bits a pixel.
    display.SetAttribDC(attributes.m_hDC);
    KaCompatibleBitmap bitmap(&display);
    ASSERT_TRUE(bitmap.LoadFromFile(path.c_str(), CRect(0, 0, 2, 1)));
    const LONG n = bitmap.GetBitmapBits(0, nullptr);
    // Two pixels of four bytes. The inner scope ends before the live count is taken, so the bitmap
    // has been released by then.
    ASSERT_EQ(n, 8);
    Bytes bytes(8);
    bitmap.GetBitmapBits(n, bytes.data());
    EXPECT_EQ(Words(bytes.data(), 8, 4), (std::vector<DWORD>{0x00302010, 0x00FFFFFF}));
  }
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
}

TEST(CompatibleBitmapPalette, PaletteDisplayLeavesTheBlankBitmap) {
  ScratchDir dir;
  const std::string path = dir.Write("p.bmp", EncodeBmp(4, 4, 24));
  {
    KaDeviceContext dc;
    ASSERT_TRUE(dc.CreateMemoryDC(8, 8, KaSurface::PALETTE_8));
    KaCompatibleBitmap bitmap(&dc);
    // The palette display gets its bitmap, but the 24-bit pixels are not converted to palette
    // entries, so the load fails with the handle in place.
    EXPECT_FALSE(bitmap.LoadFromFile(path.c_str(), CRect(0, 0, 2, 2)));
    EXPECT_NE(bitmap.GetSafeHandle(), nullptr);
  }
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
}

}  // namespace
