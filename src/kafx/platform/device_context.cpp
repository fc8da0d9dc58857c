#include "kafx/platform/device_context.h"

#include <new>

#include "kafx/platform/detail/gdi_registry.h"
#include "kafx/platform/detail/gdi_diagnostics.h"

namespace kafx {

using kafx::detail::GdiKind;

struct KaGdiDevice {
  KaSurface* surface = nullptr;
  KaSurface ownSurface;  // what a memory device context draws on
  bool clipped = false;
  CRect clip;
  int stretchMode = BLACKONWHITE;
  KaGdiDiagnostics::PIXEL_TRACE trace = nullptr;
  void* traceContext = nullptr;
  // Overridden answers for BITSPIXEL, PLANES and RASTERCAPS, in that order.
  bool capsOverridden[3] = {};
  int caps[3] = {};
};

namespace {

HDC NewDevice() {
  if (kafx::detail::GdiCallFails(KaGdiDiagnostics::CREATE_DC)) return nullptr;
  HDC hdc = new (std::nothrow) KaGdiDevice;
  if (hdc && !kafx::detail::RegisterGdiObject(GdiKind::DEVICE_CONTEXT, hdc)) {
    delete hdc;
    return nullptr;
  }
  return hdc;
}

int OverrideSlot(int index) {
  switch (index) {
    case BITSPIXEL: return 0;
    case PLANES: return 1;
    case RASTERCAPS: return 2;
    default: return -1;
  }
}

}  // namespace

HDC CreateSurfaceDC(KaSurface* surface) {
  if (!surface) return nullptr;
  HDC hdc = NewDevice();
  // The surface is borrowed: DeleteDC leaves it alone, and it must outlive the device context's
  // use.
  if (hdc) hdc->surface = surface;
  return hdc;
}

HDC CreateMemoryDC(int width, int height, KaSurface::FORMAT format) {
  // Checked before NewDevice, so a bad size neither counts as a CREATE_DC call nor uses up an
  // armed failure.
  if (width <= 0 || height <= 0) return nullptr;
  HDC hdc = NewDevice();
  if (!hdc) return nullptr;
  if (!hdc->ownSurface.Allocate(width, height, format)) {
    // The device is already registered here, so it goes through DeleteDC; a bare delete would
    // leave its address in the live set.
    DeleteDC(hdc);
    return nullptr;
  }
  hdc->surface = &hdc->ownSurface;
  return hdc;
}

BOOL DeleteDC(HDC hdc) {
  // Tests and removes in one locked step, so null, a stale handle or a second deletion stops here
  // before the delete.
  if (!kafx::detail::UnregisterGdiObject(GdiKind::DEVICE_CONTEXT, hdc)) return false;
  delete hdc;
  return true;
}

KaSurface* GetDCSurface(HDC hdc) { return hdc ? hdc->surface : nullptr; }

BOOL SetClipRect(HDC hdc, const CRect* rect) {
  if (!hdc) return false;
  hdc->clipped = rect != nullptr;
  hdc->clip = rect ? *rect : CRect();
  return true;
}

int SetStretchBltMode(HDC hdc, int mode) {
  if (!hdc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int before = hdc->stretchMode;
  hdc->stretchMode = mode;
  return before;
}

int GetStretchBltMode(HDC hdc) { return hdc ? hdc->stretchMode : 0; }

BOOL GetClipRect(HDC hdc, CRect* rect) {
  CRect visible;
  if (hdc) {
    const KaSurface& s = *hdc->surface;
    const CRect bounds(0, 0, s.IsEmpty() ? 0 : s.Width(), s.IsEmpty() ? 0 : s.Height());
    if (!hdc->clipped) {
      if (!bounds.IsRectEmpty()) visible = bounds;
    } else {
      // On a 100 x 80 surface, a clip of (90, 70, 200, 200) leaves (90, 70, 100, 80).
      visible.IntersectRect(bounds, hdc->clip);
    }
  }
  if (rect) *rect = visible;
  return !visible.IsRectEmpty();
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  if (!hdc) return CLR_INVALID;
  if (hdc->clipped && !hdc->clip.PtInRect(CPoint(x, y))) return CLR_INVALID;
  return hdc->surface->GetColor(x, y);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  if (!hdc) return false;
  if (hdc->trace) hdc->trace(hdc->traceContext, x, y, color);
  if (hdc->clipped && !hdc->clip.PtInRect(CPoint(x, y))) return false;
  return hdc->surface->SetColor(x, y, color);
}

int GetDeviceCaps(HDC hdc, int index) {
  if (!hdc) return 0;
  const int slot = OverrideSlot(index);
  // Overrides win over the surface; for HORZRES and VERTRES the slot is -1 and the surface
  // answers.
  if (slot >= 0 && hdc->capsOverridden[slot]) return hdc->caps[slot];
  const KaSurface& s = *hdc->surface;
  switch (index) {
    case HORZRES: return s.Width();
    case VERTRES: return s.Height();
    case BITSPIXEL: return s.BitsPerPixel();
    case PLANES: return 1;
    case RASTERCAPS: return KaSurface::Layout(s.Format()).palette ? RC_PALETTE : 0;
    default: return 0;
  }
}

KaDeviceContext::~KaDeviceContext() { DeleteDC(); }

KaDeviceContext& KaDeviceContext::operator=(KaDeviceContext&& other) noexcept {
  if (this == &other) return *this;
  // Releases the handle held so far before taking the other's; without the test for
  // self-assignment this would delete the very handle being moved.
  DeleteDC();
  m_hDC = other.m_hDC;
  m_hAttribDC = other.m_hAttribDC;
  other.m_hDC = other.m_hAttribDC = nullptr;
  return *this;
}

bool KaDeviceContext::CreateSurfaceDC(KaSurface* surface) {
  if (m_hDC) return false;
  return Attach(kafx::CreateSurfaceDC(surface));
}

bool KaDeviceContext::CreateMemoryDC(int width, int height, KaSurface::FORMAT format) {
  if (m_hDC) return false;
  return Attach(kafx::CreateMemoryDC(width, height, format));
}

bool KaDeviceContext::Attach(HDC hdc) {
  // A null from a failed creation is not live, so it is refused here and the creating methods
  // answer false.
  if (m_hDC || !kafx::detail::IsLiveGdiObject(GdiKind::DEVICE_CONTEXT, hdc)) return false;
  m_hDC = m_hAttribDC = hdc;
  return true;
}

HDC KaDeviceContext::Detach() {
  HDC hdc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return hdc;
}

bool KaDeviceContext::DeleteDC() {
  HDC hdc = Detach();
  return hdc && kafx::DeleteDC(hdc);
}

namespace KaGdiDiagnostics {

bool TracePixelWrites(HDC hdc, PIXEL_TRACE trace, void* context) {
  if (!kafx::detail::IsLiveGdiObject(GdiKind::DEVICE_CONTEXT, hdc)) return false;
  hdc->trace = trace;
  hdc->traceContext = trace ? context : nullptr;
  return true;
}

bool OverrideDeviceCaps(HDC hdc, int index, int value) {
  const int slot = OverrideSlot(index);
  if (slot < 0 || !kafx::detail::IsLiveGdiObject(GdiKind::DEVICE_CONTEXT, hdc)) return false;
  hdc->capsOverridden[slot] = true;
  hdc->caps[slot] = value;
  return true;
}

}  // namespace KaGdiDiagnostics

}  // namespace kafx
