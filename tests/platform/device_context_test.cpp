/*
 * Tests GDI-style device contexts, bitmaps and global blocks that work on KaSurface pixels. A
 * typical test opens a device context on its own memory or on a surface it borrows, acts through
 * the handle functions, then checks the surface's bytes or the values returned. KaGdiDiagnostics
 * is state shared by the whole process: it counts live handles, counts calls and holds armed
 * failures, so the fixture resets it around each test and compares the live counts. Handles made
 * by the plain Create functions must be deleted by the test, while wrapper objects delete the ones
 * they hold.
 */
#include "kafx/platform/device_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "kafx/platform/device_bitmap.h"
#include "kafx/platform/detail/gdi_diagnostics.h"
#include "kafx/platform/gdi_object.h"
#include "kafx/platform/global_memory.h"

namespace {

// Every test starts with no armed failure and ends with nothing leaked.
class DeviceContextTest : public ::testing::Test {
 protected:
  // The live counts are taken after the reset and kept as a baseline for TearDown. Several tests
  // also expect absolute counts such as 1 or 0, so those additionally rely on nothing being live
  // when they start.
  void SetUp() override {
    KaGdiDiagnostics::Reset();
    dcs_ = KaGdiDiagnostics::LiveDeviceContexts();
    bitmaps_ = KaGdiDiagnostics::LiveBitmaps();
    blocks_ = KaGdiDiagnostics::LiveGlobalBlocks();
  }
  // Runs after the test body has returned, so wrappers that were local to the test have already
  // deleted their handles. What still exceeds the baseline is a handle that nobody released.
  void TearDown() override {
    KaGdiDiagnostics::Reset();
    EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), dcs_);
    EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), bitmaps_);
    EXPECT_EQ(KaGdiDiagnostics::LiveGlobalBlocks(), blocks_);
  }

 private:
  // Live counts at the start of the test, compared again at its end.
  std::size_t dcs_ = 0, bitmaps_ = 0, blocks_ = 0;
};

// One colour written on each format: the value stored and the colour read back.
struct PixelCase {
  KaSurface::FORMAT format;
  // Colours keep red in the lowest byte, then green, then blue: 0x00563412 is red 0x12, green
  // 0x34, blue 0x56.
  DWORD color;
  DWORD stored;
  // Differs from color where the format drops low bits. In 5-6-5, blue 0x56 is stored as 10 and
  // widens to (10 << 3) | (10 >> 2) = 82 = 0x52.
  DWORD readBack;
};

const PixelCase kPixelCases[] = {
    // Red 0x12 -> 2, green 0x34 -> 13 (6 bits) or 6, blue 0x56 -> 10; widening repeats top bits.
    {KaSurface::RGB_565, 0x00563412, (2u << 11) | (13u << 5) | 10u, 0x00523410},
    {KaSurface::RGB_555, 0x00563412, (2u << 10) | (6u << 5) | 10u, 0x00523110},
    {KaSurface::RGB_16_NO_MASKS, 0x00563412, (2u << 10) | (6u << 5) | 10u, 0x00523110},
    {KaSurface::RGB_565, 0x00FFFFFF, 0xFFFF, 0x00FFFFFF},
    {KaSurface::RGB_555, 0xFFFFFFFF, 0x7FFF, 0x00FFFFFF},  // the top byte is ignored
    {KaSurface::RGB_24, 0x00563412, 0x123456, 0x00563412},  // bytes 56 34 12: blue, green, red
    {KaSurface::RGB_32, 0xAB563412, 0x00123456, 0x00563412},
    {KaSurface::RGB_32_NO_MASKS, 0x00563412, 0x00123456, 0x00563412},
    // 3-3-2 palette: red 0x20 is nearest level 1 (36), green 0x3C level 2 (73), blue 0x50 level 1 (85).
    {KaSurface::PALETTE_8, 0x00503C20, (1u << 5) | (2u << 2) | 1u, 0x00554924},
    {KaSurface::PALETTE_8, 0x00FFFFFF, 0xFF, 0x00FFFFFF},
};

TEST_F(DeviceContextTest, PixelsConvertBetweenColoursAndEveryFormat) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " colour " << std::hex << c.color);
    // A new device context for each case gives zeroed pixels, which the neighbour check below
    // depends on.
    KaDeviceContext dc;
    ASSERT_TRUE(dc.CreateMemoryDC(3, 2, c.format));
    EXPECT_TRUE(SetPixelV(dc, 1, 1, c.color));
    const KaSurface& s = *dc.GetSurface();
    EXPECT_EQ(s.GetValue(1, 1), c.stored);
    EXPECT_EQ(GetPixel(dc, 1, 1), c.readBack);
    // Writing back what was read leaves the pixel as it was.
    EXPECT_TRUE(SetPixelV(dc, 1, 1, c.readBack));
    // Narrowing must undo widening exactly. For 0x00523410 in 5-6-5: 0x10 >> 3 = 2, 0x34 >> 2 = 13
    // and 0x52 >> 3 = 10, the same fields as before.
    EXPECT_EQ(s.GetValue(1, 1), c.stored);
    // Neighbours are untouched: the pixel sits at 1 * BytesPerPixel in row 1.
    const int bytes = s.BytesPerPixel();
    // Walks Pitch * Height bytes rather than Width * BytesPerPixel per row, so a write into row
    // padding would be caught too.
    for (int i = 0; i < s.Pitch() * s.Height(); ++i) {
      const bool inPixel = i >= s.Pitch() + bytes && i < s.Pitch() + 2 * bytes;
      if (!inPixel) {
        EXPECT_EQ(s.Bits()[i], 0) << "byte " << i;
      }
    }
  }
}

TEST_F(DeviceContextTest, WrappedMemoryIsDrawnInPlaceAndPaddingIsKept) {
  // 2 x 2 pixels of 24 bits with rows padded to 8 bytes, as an SDL surface might be.
  BYTE memory[16];
  // The filler is neither zero nor part of the colour written, so a stray write or a cleared
  // buffer shows up in the comparison.
  std::memset(memory, 0xEE, sizeof memory);
  KaSurface surface;
  ASSERT_TRUE(surface.Wrap(memory, 2, 2, 8, KaSurface::RGB_24));
  EXPECT_FALSE(surface.OwnsBits());
  KaDeviceContext dc;
  // The device context draws on the caller's surface, so the surface is declared first and
  // outlives it.
  ASSERT_TRUE(dc.CreateSurfaceDC(&surface));
  EXPECT_TRUE(SetPixelV(dc, 1, 1, 0x00030201));
  // Pixel (1, 1) starts at 1 * 8 + 1 * 3 = byte 11. Colour 0x00030201 is stored blue first, giving
  // 03 02 01; bytes 6, 7, 14 and 15 are the row padding.
  const BYTE expected[16] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                             0xEE, 0xEE, 0xEE, 0x03, 0x02, 0x01, 0xEE, 0xEE};
  EXPECT_EQ(0, std::memcmp(memory, expected, sizeof memory));
  EXPECT_EQ(GetPixel(dc, 0, 0), 0x00EEEEEEu);

  // A pitch shorter than a row, null memory or an empty size is refused.
  KaSurface other;
  // Three pixels of 3 bytes need 9 bytes, one more than the pitch of 8.
  EXPECT_FALSE(other.Wrap(memory, 3, 2, 8, KaSurface::RGB_24));
  EXPECT_FALSE(other.Wrap(nullptr, 2, 2, 8, KaSurface::RGB_24));
  EXPECT_FALSE(other.Wrap(memory, 0, 2, 8, KaSurface::RGB_24));
  EXPECT_TRUE(other.IsEmpty());
}

TEST_F(DeviceContextTest, ClippingAndTheSurfaceEdgeLimitReadsAndWrites) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 3, KaSurface::RGB_32));
  CRect clip;
  EXPECT_TRUE(GetClipRect(dc, &clip));
  EXPECT_EQ(clip, CRect(0, 0, 4, 3));

  // The limit is cut to the 4 x 3 surface, so bottom 5 becomes 3 and GetClipRect reports (1, 1, 3,
  // 3).
  const CRect limit(1, 1, 3, 5);  // reaches past the bottom edge
  EXPECT_TRUE(SetClipRect(dc, &limit));
  EXPECT_TRUE(GetClipRect(dc, &clip));
  EXPECT_EQ(clip, CRect(1, 1, 3, 3));
  // Scans one pixel beyond the left and top edges and past the right and bottom ones. Right and
  // bottom are exclusive, so only x 1 to 2 and y 1 to 2 accept the write, and the read that
  // follows must agree with it.
  for (int y = -1; y <= 5; ++y) {
    for (int x = -1; x <= 5; ++x) {
      const bool inside = clip.PtInRect(CPoint(x, y));
      EXPECT_EQ(SetPixelV(dc, x, y, 0x00112233) != 0, inside) << x << "," << y;
      EXPECT_EQ(GetPixel(dc, x, y), inside ? 0x00112233u : CLR_INVALID) << x << "," << y;
    }
  }
  // Writes outside the clip left the surface untouched there.
  EXPECT_EQ(dc.GetSurface()->GetColor(0, 0), 0u);

  // A null rectangle lifts the limit: pixel (0, 0), refused inside the loop, can be read again and
  // is still black.
  EXPECT_TRUE(SetClipRect(dc, nullptr));
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
  const CRect away(10, 10, 20, 20);
  SetClipRect(dc, &away);
  // An empty clip answers false but still fills in the rectangle. The variable held (1, 1, 3, 3)
  // before, so the emptiness check proves it was overwritten.
  EXPECT_FALSE(GetClipRect(dc, &clip));
  EXPECT_TRUE(clip.IsRectEmpty());

  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
  EXPECT_FALSE(SetPixelV(nullptr, 0, 0, 0));
}

TEST_F(DeviceContextTest, DeviceCapsDescribeEachFormat) {
  struct Caps {
    KaSurface::FORMAT format;
    int bits;
    int raster;
  };
  const Caps cases[] = {{KaSurface::PALETTE_8, 8, RC_PALETTE}, {KaSurface::RGB_565, 16, 0},
                        {KaSurface::RGB_555, 16, 0},           {KaSurface::RGB_16_NO_MASKS, 16, 0},
                        {KaSurface::RGB_24, 24, 0},            {KaSurface::RGB_32, 32, 0},
                        {KaSurface::RGB_32_NO_MASKS, 32, 0}};
  for (const Caps& c : cases) {
    KaDeviceContext dc;
    // Width and height differ so that swapping HORZRES and VERTRES would fail.
    ASSERT_TRUE(dc.CreateMemoryDC(5, 7, c.format));
    EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), c.bits);
    EXPECT_EQ(dc.GetDeviceCaps(PLANES), 1);
    EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS), c.raster);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 5);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 7);
    EXPECT_EQ(dc.GetDeviceCaps(9999), 0);
  }
  EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
}

TEST_F(DeviceContextTest, BitmapsTakeTheDeviceFormatAndTransferRowsBackToBack) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(8, 8, KaSurface::RGB_24));
  // An odd width: a 24-bit row is 9 bytes, rows are not padded.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 1u);
  const KaSurface* s = GetBitmapSurface(bitmap);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Format(), KaSurface::RGB_24);
  EXPECT_EQ(s->Pitch(), 9);
  // A null buffer asks for the size: 2 rows of 9 bytes.
  EXPECT_EQ(GetBitmapBits(bitmap, 0, nullptr), 18);

  // Two bytes more than the bitmap holds, numbered from 1, so a value tells its offset. Row 1
  // starts at offset 9 and therefore holds 10, 11, 12 in its first pixel.
  BYTE data[20];
  for (int i = 0; i < 20; ++i) data[i] = BYTE(i + 1);
  EXPECT_EQ(SetBitmapBits(bitmap, sizeof data, data), 18);  // clamped to the bitmap
  EXPECT_EQ(s->GetColor(0, 1), 0x000A0B0Cu);                // bytes 10, 11, 12 = b, g, r
  BYTE back[18] = {};
  EXPECT_EQ(GetBitmapBits(bitmap, sizeof back, back), 18);
  EXPECT_EQ(0, std::memcmp(back, data, sizeof back));
  // A short write replaces only the leading bytes: the third byte read back is still 3 from the
  // transfer before.
  EXPECT_EQ(SetBitmapBits(bitmap, 2, "\xFF\xFF"), 2);
  EXPECT_EQ(GetBitmapBits(bitmap, 3, back), 3);
  EXPECT_EQ(back[0], 0xFF);
  EXPECT_EQ(back[2], 3);

  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
  // A stale handle is refused everywhere.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetBitmapSurface(bitmap), nullptr);
  EXPECT_EQ(SetBitmapBits(bitmap, 2, data), 0);
  EXPECT_EQ(GetBitmapBits(bitmap, 2, back), 0);
  EXPECT_FALSE(DeleteObject(nullptr));

  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 4), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 4, -1), nullptr);
  // 65536 * 65536 is 2^32, which wraps to 0 in 32-bit arithmetic, so the size has to be checked
  // without that wrap.
  EXPECT_EQ(CreateCompatibleBitmap(dc, 65536, 65536), nullptr);  // beyond the size limit
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
}

TEST_F(DeviceContextTest, PaletteBitmapsCopyThePalette) {
  KaSurface screen;
  ASSERT_TRUE(screen.Allocate(2, 2, KaSurface::PALETTE_8));
  const DWORD gray[2] = {0x00101010, 0x00202020};
  // Only entries 0 and 1 are given here. The bitmap must take entry 1 from them and agree with the
  // screen on entry 2, which lies beyond them.
  screen.SetPalette(gray, 2);
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateSurfaceDC(&screen));
  KaBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 1, 1));
  EXPECT_EQ(bitmap.GetSurface()->Palette()[1], 0x00202020u);
  EXPECT_EQ(bitmap.GetSurface()->Palette()[2], screen.Palette()[2]);
}

// The header and what follows it, as two format queries fill them.
struct Query {
  BITMAPINFOHEADER header;
  // Room for the largest answer, 256 colour entries of 4 bytes. It follows the 40-byte header
  // directly, which is where BITMAPINFO keeps its masks or colour table.
  DWORD behind[256];
};

TEST_F(DeviceContextTest, FormatQueriesFillTheHeaderThenMasksOrTable) {
  struct Expected {
    KaSurface::FORMAT format;
    WORD bits;
    DWORD compression;
    DWORD masks[3];
  };
  const Expected cases[] = {
      {KaSurface::RGB_565, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
      {KaSurface::RGB_555, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
      {KaSurface::RGB_16_NO_MASKS, 16, BI_RGB, {0, 0, 0}},
      {KaSurface::RGB_24, 24, BI_RGB, {0, 0, 0}},
      {KaSurface::RGB_32, 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}},
      {KaSurface::RGB_32_NO_MASKS, 32, BI_RGB, {0, 0, 0}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    KaDeviceContext dc;
    ASSERT_TRUE(dc.CreateMemoryDC(4, 4, c.format));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 5);
    // biBitCount starts at 0, which makes the first GetDIBits call describe the bitmap in the
    // header. That call sets the bit count, and the second call with the same structure then
    // delivers the masks.
    Query q = {};
    q.header.biSize = 40;
    BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(&q);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(q.header.biWidth, 3);
    EXPECT_EQ(q.header.biHeight, 5);
    EXPECT_EQ(q.header.biPlanes, 1);
    EXPECT_EQ(q.header.biBitCount, c.bits);
    EXPECT_EQ(q.header.biCompression, c.compression);
    // DIB rows are rounded up to 4 bytes, unlike the packed rows of GetBitmapBits. For 24 bits:
    // (72 + 31) / 32 * 4 = 12 bytes a row, 60 for 5 rows.
    EXPECT_EQ(q.header.biSizeImage, DWORD((3 * c.bits + 31) / 32 * 4 * 5));
    EXPECT_EQ(q.behind[0], 0u);  // the first query writes nothing behind the header
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(q.behind[0], c.masks[0]);
    EXPECT_EQ(q.behind[1], c.masks[1]);
    EXPECT_EQ(q.behind[2], c.masks[2]);
    // Three masks are written at most; the word after them stays zero.
    EXPECT_EQ(q.behind[3], 0u);
    DeleteObject(bitmap);
  }
}

TEST_F(DeviceContextTest, PaletteQueryWritesTheColourTable) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::PALETTE_8));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
  Query q = {};
  q.header.biSize = 40;
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(&q);
  ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(q.header.biBitCount, 8);
  EXPECT_EQ(q.header.biCompression, BI_RGB);
  // The bit count is now 8, so this call fills the table behind the header.
  ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 1);
  // Entry 0x1D = red level 0, green 7, blue 1: RGBQUAD bytes 85, 255, 0, 0.
  RGBQUAD entry;
  // RGBQUAD stores blue first, whereas the colours passed to SetPixelV hold red in the lowest
  // byte, so the entry is checked by its named members.
  std::memcpy(&entry, &q.behind[0x1D], sizeof entry);
  EXPECT_EQ(entry.rgbBlue, 85);
  EXPECT_EQ(entry.rgbGreen, 255);
  EXPECT_EQ(entry.rgbRed, 0);
  EXPECT_EQ(entry.rgbReserved, 0);
  EXPECT_EQ(q.behind[255], 0x00FFFFFFu);
  DeleteObject(bitmap);
}

TEST_F(DeviceContextTest, MalformedQueriesAnswerZero) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(4, 4, KaSurface::RGB_565));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  Query q = {};
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(&q);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 0);  // size 0
  // From here on the size is valid, so each refusal below has one cause of its own.
  q.header.biSize = 40;
  char pixels[64];
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, pixels, info, DIB_RGB_COLORS), 0);  // pixel reads
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, 1), 0);              // palette indexes
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, nullptr, DIB_RGB_COLORS), 0);
  q.header.biBitCount = 24;  // a conversion
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 0);
  DeleteObject(bitmap);
  // Back to a plain header query, leaving the deleted bitmap as the only reason to refuse.
  q.header.biBitCount = 0;
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, info, DIB_RGB_COLORS), 0);  // stale bitmap
}

TEST_F(DeviceContextTest, ObjectsOwnTheirHandles) {
  HDC raw = CreateMemoryDC(2, 2, KaSurface::RGB_32);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), 1u);
  {
    KaDeviceContext dc;
    // Attach hands ownership to the object, which fills both handle members. A refused Attach or
    // Create leaves the held handle in place.
    EXPECT_TRUE(dc.Attach(raw));
    EXPECT_EQ(dc.m_hDC, raw);
    EXPECT_EQ(dc.m_hAttribDC, raw);
    EXPECT_FALSE(dc.Attach(raw));  // already holds one
    EXPECT_FALSE(dc.CreateMemoryDC(2, 2, KaSurface::RGB_32));

    KaBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 2, 2));
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&dc, 2, 2));
    EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 1u);
    HBITMAP other = CreateCompatibleBitmap(dc, 1, 1);
    EXPECT_FALSE(bitmap.Attach(other));  // the caller keeps it
    EXPECT_TRUE(DeleteObject(other));
    EXPECT_FALSE(KaBitmap().CreateCompatibleBitmap(nullptr, 1, 1));

    CGdiObject holder;
    EXPECT_FALSE(holder.Attach(nullptr));
    EXPECT_FALSE(holder.Attach(raw));  // not a graphics object
    // Ownership passes from bitmap to holder without a deletion: bitmap ends up empty and the live
    // count stays 1.
    EXPECT_TRUE(holder.Attach(bitmap.Detach()));
    EXPECT_EQ(static_cast<HBITMAP>(bitmap), nullptr);
    EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 1u);
  }  // the holder deletes the bitmap, the device-context object the device context
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);
  EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), 0u);
  EXPECT_FALSE(DeleteDC(raw));

  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(1, 1, KaSurface::RGB_32));
  // Detach makes the caller responsible again; the object has nothing left to delete, so its
  // DeleteDC answers false.
  HDC kept = dc.Detach();
  EXPECT_EQ(dc.m_hDC, nullptr);
  EXPECT_FALSE(dc.DeleteDC());
  EXPECT_TRUE(DeleteDC(kept));
}

// Device contexts and bitmaps move their handles; nothing is deleted twice
// or leaked (the fixture counts).
TEST_F(DeviceContextTest, ObjectsMoveTheirHandles) {
  KaSurface screen;
  ASSERT_TRUE(screen.Allocate(4, 4, KaSurface::RGB_565));
  KaDeviceContext a;
  ASSERT_TRUE(a.CreateSurfaceDC(&screen));
  const HDC hdc = a;
  KaDeviceContext b(std::move(a));
  EXPECT_EQ(a.m_hDC, nullptr);
  EXPECT_EQ(a.m_hAttribDC, nullptr);
  EXPECT_EQ(b.m_hDC, hdc);
  // The moved handle still draws on the same screen: red 255 becomes 31 in 5-6-5, and 31 << 11 is
  // 0xF800.
  EXPECT_TRUE(SetPixelV(b, 1, 1, 0x000000FF));
  EXPECT_EQ(screen.GetValue(1, 1), 0xF800u);

  KaDeviceContext c;
  ASSERT_TRUE(c.CreateMemoryDC(2, 2, KaSurface::RGB_32));
  EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), 2u);
  c = std::move(b);  // c's memory device context is deleted
  EXPECT_EQ(c.m_hDC, hdc);
  EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), 1u);

  std::vector<KaBitmap> bitmaps;
  for (int i = 0; i < 5; ++i) {
    KaBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&c, 2 + i, 2));
    // The vector may move its elements as it grows. Distinct widths and a live count of 5 show
    // that no handle is lost, doubled or swapped on the way.
    bitmaps.push_back(std::move(bitmap));
    EXPECT_EQ(static_cast<HBITMAP>(bitmap), nullptr);
  }
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bitmaps[i].GetSurface()->Width(), 2 + i);
  // The bitmap element 0 held is deleted, which takes the count from 5 to 4; element 4 stays in
  // the vector but is empty.
  bitmaps[0] = std::move(bitmaps[4]);
  EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 4u);
}

TEST_F(DeviceContextTest, TheAttributeHandleAnswersCapabilityQueries) {
  KaDeviceContext output, attributes;
  ASSERT_TRUE(output.CreateMemoryDC(2, 2, KaSurface::RGB_32));
  ASSERT_TRUE(attributes.CreateMemoryDC(2, 2, KaSurface::RGB_565));
  // The member GetDeviceCaps asks the attribute handle and sees 16 bits, while the free function
  // gets the output handle and sees 32.
  output.SetAttribDC(attributes);
  EXPECT_EQ(output.GetDeviceCaps(BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(output, BITSPIXEL), 32);
  output.DeleteDC();  // the borrowed attribute handle survives
  EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), 1u);
}

TEST_F(DeviceContextTest, ArmedFailuresHitTheChosenCall) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(2, 2, KaSurface::RGB_32));
  KaGdiDiagnostics::Reset();

  // The second argument is the number of calls to let through first: call one succeeds, call two
  // fails.
  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::CREATE_COMPATIBLE_BITMAP, 1);
  HBITMAP first = CreateCompatibleBitmap(dc, 1, 1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 1, 1), nullptr);
  HBITMAP third = CreateCompatibleBitmap(dc, 1, 1);  // a failure fires once
  EXPECT_NE(third, nullptr);
  // The failed call counts as well.
  EXPECT_EQ(KaGdiDiagnostics::Calls(KaGdiDiagnostics::CREATE_COMPATIBLE_BITMAP), 3u);
  DeleteObject(first);
  DeleteObject(third);

  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::CREATE_DC);
  KaDeviceContext failed;
  EXPECT_FALSE(failed.CreateMemoryDC(2, 2, KaSurface::RGB_32));

  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::GLOBAL_ALLOC);
  EXPECT_EQ(GlobalAlloc(GPTR, 8), nullptr);

  // Failures are armed per function, so creating the bitmap next neither fails nor uses this one
  // up.
  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::GET_DIBITS);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
  Query q = {};
  q.header.biSize = 40;
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&q), DIB_RGB_COLORS), 0);
  // A failed query leaves the header as it was.
  EXPECT_EQ(q.header.biBitCount, 0);
  DeleteObject(bitmap);

  KaGdiDiagnostics::FailCall(KaGdiDiagnostics::CREATE_COMPATIBLE_BITMAP);
  KaGdiDiagnostics::Reset();  // disarms
  bitmap = CreateCompatibleBitmap(dc, 1, 1);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
}

TEST_F(DeviceContextTest, OverriddenCapsAndPixelTraces) {
  KaDeviceContext dc;
  ASSERT_TRUE(dc.CreateMemoryDC(2, 2, KaSurface::RGB_32));
  EXPECT_TRUE(KaGdiDiagnostics::OverrideDeviceCaps(dc, BITSPIXEL, 8));
  EXPECT_TRUE(KaGdiDiagnostics::OverrideDeviceCaps(dc, PLANES, 3));
  EXPECT_FALSE(KaGdiDiagnostics::OverrideDeviceCaps(dc, HORZRES, 3));
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 3);
  // Overriding the depth to 8 changes just that answer; the raster capabilities do not start to
  // report a palette.
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), 0);

  std::vector<CPoint> writes;
  // The lambda captures nothing so that it can serve as a plain callback; the vector reaches it
  // through the context pointer.
  auto record = [](void* context, int x, int y, DWORD) {
    static_cast<std::vector<CPoint>*>(context)->push_back(CPoint(x, y));
  };
  EXPECT_TRUE(KaGdiDiagnostics::TracePixelWrites(dc, record, &writes));
  SetPixelV(dc, 1, 0, 0);
  SetPixelV(dc, -5, 7, 0);  // traced though ignored
  // A null callback ends the trace, so the next write is not recorded. It also drops the pointer
  // to the vector, which is destroyed before the device context.
  EXPECT_TRUE(KaGdiDiagnostics::TracePixelWrites(dc, nullptr, nullptr));
  SetPixelV(dc, 0, 0, 0);
  EXPECT_EQ(writes, (std::vector<CPoint>{CPoint(1, 0), CPoint(-5, 7)}));
  EXPECT_FALSE(KaGdiDiagnostics::TracePixelWrites(nullptr, record, &writes));
}

TEST_F(DeviceContextTest, GlobalBlocksAreZeroFilledAndRecorded) {
  HGLOBAL block = GlobalAlloc(GPTR, 1064);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(KaGdiDiagnostics::LiveGlobalBlocks(), 1u);
  const BYTE* bytes = static_cast<const BYTE*>(block);
  for (int i = 0; i < 1064; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // GlobalFree returns null on success and the handle itself on failure, so the second call on the
  // same block gives the block back.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalFree(block), block);  // no longer live
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalAlloc(0x0002, 8), nullptr);  // movable blocks are not offered
  // An empty block still gets a handle of its own, which counts as live until it is freed.
  HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
  EXPECT_NE(empty, nullptr);
  GlobalFree(empty);
}

}  // namespace
