#include "kafx/base/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kafx/platform/detail/gdi_diagnostics.h"

namespace {

using KaGdiDiagnostics::CREATE_COMPATIBLE_BITMAP;
using KaGdiDiagnostics::GET_DIBITS;
using KaGdiDiagnostics::GLOBAL_ALLOC;

// Each test starts with no armed failure and must release all it made.
class PixelFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { KaGdiDiagnostics::Reset(); }
  void TearDown() override {
    KaGdiDiagnostics::Reset();
    EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
    EXPECT_EQ(KaGdiDiagnostics::LiveGlobalBlocks(), 0u);
  }

  struct Widths {
    int result;
    int red = -7, green = -7, blue = -7;  // untouched unless set
  };
  static Widths Ask(HDC dc) {
    Widths w;
    w.result = GetRGBBitsPerPixel(dc, &w.red, &w.green, &w.blue);
    return w;
  }
};

TEST_F(PixelFormatsTest, ChannelWidthsOfEveryDisplayFormat) {
  struct Case {
    KaSurface::FORMAT format;
    int result, red, green, blue;
    std::size_t bitmaps;  // bitmaps made by the query
  };
  const Case cases[] = {
      {KaSurface::RGB_565, 1, 5, 6, 5, 1},         {KaSurface::RGB_555, 1, 5, 5, 5, 1},
      {KaSurface::RGB_32, 1, 8, 8, 8, 1},          {KaSurface::RGB_24, 1, 8, 8, 8, 0},
      {KaSurface::RGB_16_NO_MASKS, 1, 0, 0, 0, 1}, {KaSurface::RGB_32_NO_MASKS, 1, 0, 0, 0, 1},
      {KaSurface::PALETTE_8, 0, -7, -7, -7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    KaDeviceContext dc;
    ASSERT_TRUE(dc.CreateMemoryDC(4, 4, c.format));
    KaGdiDiagnostics::Reset();
    const Widths w = Ask(dc);
    EXPECT_EQ(w.result, c.result);
    EXPECT_EQ(w.red, c.red);
    EXPECT_EQ(w.green, c.green);
    EXPECT_EQ(w.blue, c.blue);
    EXPECT_EQ(KaGdiDiagnostics::Calls(CREATE_COMPATIBLE_BITMAP), c.bitmaps);
    EXPECT_EQ(KaGdiDiagnostics::Calls(GLOBAL_ALLOC), c.bitmaps);
  }
}

TEST_F(PixelFormatsTest, TheDeviceCapabilitiesDecideTheShortcuts) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::RGB_32));
  // Three planes of 8 bits make 24 bits per pixel: 8, 8, 8 at once.
  KaGdiDiagnostics::OverrideDeviceCaps(dc, PLANES, 3);
  KaGdiDiagnostics::OverrideDeviceCaps(dc, BITSPIXEL, 8);
  Widths w = Ask(dc);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.red, 8);
  EXPECT_EQ(KaGdiDiagnostics::Calls(CREATE_COMPATIBLE_BITMAP), 0u);
  // Only the palette bit of the raster capabilities counts.
  KaGdiDiagnostics::OverrideDeviceCaps(dc, RASTERCAPS, 0xFEFF);
  EXPECT_EQ(Ask(dc).result, 1);
  KaGdiDiagnostics::OverrideDeviceCaps(dc, RASTERCAPS, RC_PALETTE);
  w = Ask(dc);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.red, -7);
}

// Capabilities whose product leaves int: 2 x (12 - 2^31) wraps to 24 in
// 32 bits, but is no 24-bit display; the format is asked as for any other.
TEST_F(PixelFormatsTest, CapabilitiesWhoseProductOverflowsAreNoShortcut) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::RGB_565));
  KaGdiDiagnostics::OverrideDeviceCaps(dc, PLANES, 2);
  KaGdiDiagnostics::OverrideDeviceCaps(dc, BITSPIXEL, 12 - 2147483647 - 1);
  Widths w = Ask(dc);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.red, 5);
  EXPECT_EQ(w.green, 6);
  EXPECT_EQ(w.blue, 5);
  EXPECT_EQ(KaGdiDiagnostics::Calls(CREATE_COMPATIBLE_BITMAP), 1u);
  // The largest values: a product near 2^62, nowhere near 24.
  KaGdiDiagnostics::OverrideDeviceCaps(dc, PLANES, 2147483647);
  KaGdiDiagnostics::OverrideDeviceCaps(dc, BITSPIXEL, 2147483647);
  w = Ask(dc);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.green, 6);
}

TEST_F(PixelFormatsTest, EveryFailureAnswersZeroAndReleasesWhatItMade) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::RGB_565));
  struct Failure {
    KaGdiDiagnostics::CALL call;
    unsigned skip;
  };
  const Failure failures[] = {
      {GLOBAL_ALLOC, 0}, {CREATE_COMPATIBLE_BITMAP, 0}, {GET_DIBITS, 0}, {GET_DIBITS, 1}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(testing::Message() << "call " << f.call << " after " << f.skip);
    KaGdiDiagnostics::FailCall(f.call, f.skip);
    const Widths w = Ask(dc);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(w.red, -7);
    EXPECT_EQ(w.green, -7);
    EXPECT_EQ(w.blue, -7);
    EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
    EXPECT_EQ(KaGdiDiagnostics::LiveGlobalBlocks(), 0u);
    KaGdiDiagnostics::Reset();
  }
  EXPECT_EQ(GetRGBBitsPerPixel(nullptr, nullptr, nullptr, nullptr), 0);
  int red = -7, green = -7, blue = -7;
  EXPECT_EQ(GetRGBBitsPerPixel(nullptr, &red, &green, &blue), 0);
  EXPECT_EQ(GetRGBBitsPerPixel(dc, &red, nullptr, &blue), 0);
  EXPECT_EQ(red, -7);
}

// A header with room for a colour table behind it, filled with a marker.
struct Block {
  BITMAPINFOHEADER header;
  DWORD behind[256];
  Block() { std::memset(this, 0xAB, sizeof *this); }
};

TEST_F(PixelFormatsTest, TheOptimalFormatIsTheHeaderAndWhatFollows) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::RGB_565));
  Block b;
  EXPECT_NE(GetOptimalDIBFormat(dc, &b.header), 0);
  EXPECT_EQ(b.header.biSize, 40u);
  EXPECT_EQ(b.header.biWidth, 1);
  EXPECT_EQ(b.header.biHeight, 1);
  EXPECT_EQ(b.header.biBitCount, 16);
  EXPECT_EQ(b.header.biCompression, BI_BITFIELDS);
  EXPECT_EQ(b.behind[0], 0xF800u);
  EXPECT_EQ(b.behind[1], 0x07E0u);
  EXPECT_EQ(b.behind[2], 0x001Fu);
  EXPECT_EQ(b.behind[3], 0xABABABABu);  // nothing beyond the masks

  // A 24-bit device writes nothing behind the header; a palette one its table.
  KaDeviceContext rgb, palette;
  ASSERT_TRUE(rgb.CreateMemoryDC(4, 4, KaSurface::RGB_24));
  ASSERT_TRUE(palette.CreateMemoryDC(4, 4, KaSurface::PALETTE_8));
  Block plain, table;
  EXPECT_NE(GetOptimalDIBFormat(rgb, &plain.header), 0);
  EXPECT_EQ(plain.header.biBitCount, 24);
  EXPECT_EQ(plain.behind[0], 0xABABABABu);
  EXPECT_NE(GetOptimalDIBFormat(palette, &table.header), 0);
  EXPECT_EQ(table.header.biBitCount, 8);
  EXPECT_EQ(table.behind[0], 0u);
  EXPECT_EQ(table.behind[255], 0x00FFFFFFu);
}

TEST_F(PixelFormatsTest, TheOptimalFormatAnswersItsLastQuery) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::RGB_32));

  // No bitmap: the header is untouched.
  Block untouched;
  KaGdiDiagnostics::FailCall(CREATE_COMPATIBLE_BITMAP);
  EXPECT_EQ(GetOptimalDIBFormat(dc, &untouched.header), 0);
  EXPECT_EQ(untouched.header.biSize, 0xABABABABu);
  EXPECT_EQ(KaGdiDiagnostics::Calls(GET_DIBITS), 0u);

  // The first query fails: 0, no second query, the header zeroed but sized.
  Block first;
  KaGdiDiagnostics::FailCall(GET_DIBITS);
  EXPECT_EQ(GetOptimalDIBFormat(dc, &first.header), 0);
  EXPECT_EQ(KaGdiDiagnostics::Calls(GET_DIBITS), 1u);
  EXPECT_EQ(first.header.biSize, 40u);
  EXPECT_EQ(first.header.biBitCount, 0);
  EXPECT_EQ(first.behind[0], 0xABABABABu);

  // The second query fails: its 0 is the answer, over a filled header.
  Block second;
  KaGdiDiagnostics::FailCall(GET_DIBITS, 1);
  EXPECT_EQ(GetOptimalDIBFormat(dc, &second.header), 0);
  EXPECT_EQ(KaGdiDiagnostics::Calls(GET_DIBITS), 3u);
  EXPECT_EQ(second.header.biBitCount, 32);
  EXPECT_EQ(second.behind[0], 0xABABABABu);

  EXPECT_EQ(GetOptimalDIBFormat(dc, nullptr), 0);
  EXPECT_EQ(GetOptimalDIBFormat(nullptr, &untouched.header), 0);
  EXPECT_EQ(untouched.header.biSize, 0xABABABABu);
}

}  // namespace
