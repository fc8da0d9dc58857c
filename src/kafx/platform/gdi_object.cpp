#include "kafx/platform/gdi_object.h"

#include "kafx/platform/detail/gdi_registry.h"

namespace kafx {

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject& CGdiObject::operator=(CGdiObject&& other) noexcept {
  if (this == &other) return *this;
  DeleteObject();
  m_hObject = other.m_hObject;
  other.m_hObject = nullptr;
  return *this;
}

bool CGdiObject::Attach(HGDIOBJ object) {
  if (m_hObject || !kafx::detail::IsLiveGdiObject(kafx::detail::GdiKind::BITMAP, object)) return false;
  m_hObject = object;
  return true;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

bool CGdiObject::DeleteObject() {
  HGDIOBJ object = Detach();
  return object && kafx::DeleteObject(object);
}

bool KaBitmap::CreateCompatibleBitmap(KaDeviceContext* dc, int width, int height) {
  if (m_hObject || !dc) return false;
  HBITMAP bitmap = kafx::CreateCompatibleBitmap(dc->m_hDC, width, height);
  if (!bitmap) return false;
  if (!Attach(bitmap)) {
    kafx::DeleteObject(bitmap);
    return false;
  }
  return true;
}

}  // namespace kafx
