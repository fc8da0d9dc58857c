#pragma once

// Device contexts: what the drawing tools and device bitmaps draw on and ask.
// A device context (HDC) is a view of a KaSurface, the pixel memory with its
// format, plus a clipping rectangle. Coordinates are the surface's pixels,
// (0, 0) at the top-left corner; there is no mapping mode or origin.
//
//   KaSurface screen;                       // an SDL surface's pixels, say
//   screen.Wrap(sdl->pixels, sdl->w, sdl->h, sdl->pitch, KaSurface::RGB_565);
//   KaDeviceContext dc;
//   dc.CreateSurfaceDC(&screen);
//   SetPixelV(dc, 3, 4, 0x000000FF);        // red, stored as 0xF800
//
// Handles are checked when a device context is deleted or attached; the
// pixel functions only check for null, so an HDC must be live when used.
// One thread at a time may use a device context.

#include "kafx/platform/export.h"
#include "kafx/platform/surface.h"
#include "kafx/platform/types.h"

namespace kafx {

// What an HDC names; opaque outside the layer.
struct KaGdiDevice;
using HDC = KaGdiDevice*;
using BOOL = int;
using COLORREF = DWORD;

// GetPixel's answer where there is no pixel to read.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Indexes of GetDeviceCaps.
constexpr int HORZRES = 8;      // surface width in pixels
constexpr int VERTRES = 10;     // surface height in pixels
constexpr int BITSPIXEL = 12;   // bits per pixel of the surface's format
constexpr int PLANES = 14;      // always 1
constexpr int RASTERCAPS = 38;  // RC_PALETTE for a palette surface, else 0

constexpr int RC_PALETTE = 0x0100;

// A device context drawing on surface, which the caller keeps alive (and in
// place) for the device context's lifetime. The clipping rectangle starts as
// the whole surface. Null when surface is null or the device context cannot
// be made. Release with DeleteDC.
KAFX_API HDC CreateSurfaceDC(KaSurface* surface);

// A device context on a new zero-filled surface of its own (KaSurface::
// Allocate), freed by DeleteDC. Null when the surface cannot be allocated.
KAFX_API HDC CreateMemoryDC(int width, int height, KaSurface::FORMAT format);

// Releases a device context; FALSE for null or a handle that is not live.
KAFX_API BOOL DeleteDC(HDC hdc);

// The surface hdc draws on, for painters that move pixels in bulk; null for
// a null hdc.
KAFX_API KaSurface* GetDCSurface(HDC hdc);

// Limits drawing to rect (intersected with the surface, always); null lifts
// the limit. FALSE for a null hdc.
KAFX_API BOOL SetClipRect(HDC hdc, const CRect* rect);

// The pixels drawing may reach: the clipping rectangle within the surface.
// Answers FALSE (and an empty rectangle) when that is empty or hdc is null.
KAFX_API BOOL GetClipRect(HDC hdc, CRect* rect);

// The colour 0x00BBGGRR of the pixel at (x, y), or CLR_INVALID outside the
// clipping rectangle or the surface.
KAFX_API COLORREF GetPixel(HDC hdc, int x, int y);

// Writes the pixel at (x, y) in the surface's format (bits 24 to 31 of color
// are ignored). A write outside the clipping rectangle or the surface is
// ignored and answers FALSE.
KAFX_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);

// How StretchBlt samples when it shrinks or enlarges (tools/device_blits.h):
// HALFTONE blends the source pixels bilinearly, every other mode takes the
// nearest pixel. A new device context has BLACKONWHITE.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Sets the stretching mode and answers the one before; 0 (nothing changed)
// for a null hdc or a mode other than the four above.
KAFX_API int SetStretchBltMode(HDC hdc, int mode);
// The stretching mode; 0 for a null hdc.
KAFX_API int GetStretchBltMode(HDC hdc);

// The capability index asks for (BITSPIXEL, PLANES, RASTERCAPS, HORZRES,
// VERTRES); 0 for other indexes or a null hdc.
KAFX_API int GetDeviceCaps(HDC hdc, int index);

// The class-library object for a device context: it owns the output handle
// it holds and deletes it when destroyed. Drawing goes to m_hDC; capability
// queries ask m_hAttribDC, which is the same handle unless SetAttribDC gave
// another (borrowed, never deleted by this object).
class KAFX_API KaDeviceContext {
 public:
  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

  KaDeviceContext() = default;
  KaDeviceContext(const KaDeviceContext&) = delete;
  KaDeviceContext& operator=(const KaDeviceContext&) = delete;
  // Moves hand both handles over, leaving the old object empty; assignment
  // first deletes the handle this object held. The handle itself, and the
  // surface it draws on, do not move.
  KaDeviceContext(KaDeviceContext&& other) noexcept : m_hDC(other.m_hDC), m_hAttribDC(other.m_hAttribDC) {
    other.m_hDC = other.m_hAttribDC = nullptr;
  }
  KaDeviceContext& operator=(KaDeviceContext&& other) noexcept;
  virtual ~KaDeviceContext();

  // Make and hold a new device context (see the free functions). False, with
  // nothing made, when this object already holds one or creation fails.
  bool CreateSurfaceDC(KaSurface* surface);
  bool CreateMemoryDC(int width, int height, KaSurface::FORMAT format);

  // Takes ownership of a live handle as both output and attribute handle.
  // False when this object already holds one or hdc is not live.
  bool Attach(HDC hdc);
  // Gives up the output handle without deleting it; both handles become null.
  HDC Detach();
  // Deletes the output handle (if any); both handles become null.
  bool DeleteDC();
  void SetAttribDC(HDC hdc) { m_hAttribDC = hdc; }

  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }  // NOLINT: used where an HDC is expected

  KaSurface* GetSurface() const { return GetDCSurface(m_hDC); }
  int GetDeviceCaps(int index) const { return kafx::GetDeviceCaps(m_hAttribDC, index); }
};

}  // namespace kafx
