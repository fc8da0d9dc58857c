#include "kafx/platform/device_bitmap.h"

#include <cstring>
#include <new>

#include "kafx/platform/detail/gdi_registry.h"
#include "kafx/platform/detail/gdi_diagnostics.h"

namespace kafx {

using kafx::detail::GdiKind;

struct KaGdiBitmap {
  KaSurface surface;
};

namespace {

// The lookup precedes the cast, so a device context's handle or a deleted bitmap's gives null
// here.
KaGdiBitmap* LiveBitmap(const void* handle) {
  if (!kafx::detail::IsLiveGdiObject(GdiKind::BITMAP, handle)) return nullptr;
  return static_cast<KaGdiBitmap*>(const_cast<void*>(handle));
}

std::int64_t ByteCount(const KaSurface& s) { return std::int64_t(s.Pitch()) * s.Height(); }

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  // Comes before the check of hdc, so a call with a dead hdc is counted too.
  if (kafx::detail::GdiCallFails(KaGdiDiagnostics::CREATE_COMPATIBLE_BITMAP)) return nullptr;
  if (!kafx::detail::IsLiveGdiObject(GdiKind::DEVICE_CONTEXT, hdc)) return nullptr;
  const KaSurface* model = GetDCSurface(hdc);
  KaGdiBitmap* bitmap = new (std::nothrow) KaGdiBitmap;
  if (!bitmap) return nullptr;
  // Registration is last: whichever step fails, the bitmap is not in the live set and a plain
  // delete suffices.
  if (!bitmap->surface.Allocate(width, height, model->Format()) ||
      !kafx::detail::RegisterGdiObject(GdiKind::BITMAP, bitmap)) {
    delete bitmap;
    return nullptr;
  }
  bitmap->surface.SetPalette(model->Palette(), 256);
  return bitmap;
}

BOOL DeleteObject(HGDIOBJ object) {
  KaGdiBitmap* bitmap = LiveBitmap(object);
  if (!bitmap) return false;
  // Leaves the live set before the memory is freed; otherwise a new object could receive the
  // address while the old entry still stood.
  kafx::detail::UnregisterGdiObject(GdiKind::BITMAP, bitmap);
  delete bitmap;
  return true;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  KaGdiBitmap* b = LiveBitmap(bitmap);
  if (!b || !bits) return 0;
  // Compared in 64 bits. For a 24-bit bitmap of 10 x 2, ByteCount is 60, so a size of 100 copies
  // 60.
  const std::int64_t count = std::int64_t(size) < ByteCount(b->surface) ? size : ByteCount(b->surface);
  std::memcpy(b->surface.Bits(), bits, static_cast<std::size_t>(count));
  return static_cast<LONG>(count);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  const KaGdiBitmap* b = LiveBitmap(bitmap);
  if (!b || size < 0) return 0;
  const std::int64_t total = ByteCount(b->surface);
  if (!bits) return static_cast<LONG>(total);
  const std::int64_t count = size < total ? size : total;
  std::memcpy(bits, b->surface.Bits(), static_cast<std::size_t>(count));
  return static_cast<LONG>(count);
}

KaSurface* GetBitmapSurface(HBITMAP bitmap) {
  KaGdiBitmap* b = LiveBitmap(bitmap);
  return b ? &b->surface : nullptr;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT, UINT, void* bits, BITMAPINFO* info, UINT usage) {
  if (kafx::detail::GdiCallFails(KaGdiDiagnostics::GET_DIBITS)) return 0;
  const KaGdiBitmap* b = LiveBitmap(bitmap);
  if (!b || !info || bits || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize != sizeof(BITMAPINFOHEADER)) return 0;

  const KaSurface& s = b->surface;
  const KaPixelLayout& layout = KaSurface::Layout(s.Format());
  if (header.biBitCount == 0) {
    // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
    // 4, times 4 gives 16 bytes, against 15 in the bitmap itself.
    const std::int64_t stride = (std::int64_t(s.Width()) * layout.bitsPerPixel + 31) / 32 * 4;
    header.biWidth = s.Width();
    header.biHeight = s.Height();
    header.biPlanes = 1;
    header.biBitCount = WORD(layout.bitsPerPixel);
    header.biCompression = layout.masksReported ? BI_BITFIELDS : BI_RGB;
    header.biSizeImage = DWORD(stride * s.Height());
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    return 1;
  }

  if (header.biBitCount != layout.bitsPerPixel) return 0;
  // The colour table or masks start right behind the 40-byte header.
  BYTE* behind = reinterpret_cast<BYTE*>(info) + sizeof(BITMAPINFOHEADER);
  if (layout.palette) {
    const DWORD entries = header.biClrUsed == 0 || header.biClrUsed > 256 ? 256 : header.biClrUsed;
    for (DWORD i = 0; i < entries; ++i) {
      const DWORD color = s.Palette()[i];
      // Palette entries hold red in the low byte, the table blue first: 0x00102030 becomes blue
      // 0x10, green 0x20, red 0x30.
      const RGBQUAD quad = {BYTE(color >> 16), BYTE(color >> 8), BYTE(color), 0};
      std::memcpy(behind + 4 * i, &quad, sizeof quad);
    }
    return 1;
  }
  if (header.biCompression == BI_RGB) return 1;
  // Goes by the compression asked for, not by masksReported, so a 16- or 32-bit format reported as
  // BI_RGB still yields its masks to a BI_BITFIELDS request.
  if (header.biCompression != BI_BITFIELDS || layout.bitsPerPixel == 24) return 0;
  const DWORD masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
  std::memcpy(behind, masks, sizeof masks);
  return 1;
}

}  // namespace kafx
